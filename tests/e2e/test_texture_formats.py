"""A wall of tiles in front of the start position, each textured with one image format: every tile shows its own
colour, not the white that a texture which failed to load leaves, and every texture is logged as loaded."""
import colorsys
import math
import os
import shutil
import sys

import rig
import viewer
from viewer import Check

TEXTURES = os.path.join(rig.ROOT, "tests", "fixtures", "models", "formats")
COLOURS = {
    "red": (230, 30, 30), "yellow": (230, 210, 30), "green": (30, 200, 40),
    "cyan": (30, 200, 210), "blue": (40, 60, 230), "magenta": (210, 40, 200),
}
# Rows from the top, columns from the left, as the camera sees the wall.
TILES = (
    (("tile-bc1.dds", "red"), ("tile-bc3.dds", "yellow"), ("tile.psd", "green"), ("tile.hdr", "cyan")),
    (("tile.gif", "blue"), ("tile.qoi", "magenta"), ("tile-pvrtc4.pvr", "red"), ("tile.pic", "yellow")),
    (("tile.pkm", "green"), ("tile.tif", "cyan"), ("tile.webp", "blue"), ("tile-565.pvr", "magenta")),
)
# The wall in model units: the viewer scales by 0.075 and starts at (0, 10, 0) in the world, looking along +x.
WALL_X, LEFT_Z, TOP_Y, TILE_W, TILE_H = 400.0, -240.0, 283.0, 120.0, 100.0
SCALE, EYE_Y, FOV_Y = 0.075, 10.0, math.radians(45.0)
# A tile's colour is lit and darkened by occlusion, which keeps its hue; a white fallback has none.
HUE_TOLERANCE, MIN_SATURATION = 25.0, 0.35


def WriteModel(models):
    obj = ["mtllib sponza.mtl", "vn -1 0 0", "vt 0 0", "vt 1 0", "vt 1 1", "vt 0 1"]
    mtl = []
    for row, tiles in enumerate(TILES):
        for column, (texture, _) in enumerate(tiles):
            z0, y0 = LEFT_Z + column * TILE_W, TOP_Y - row * TILE_H
            obj += ["v %g %g %g" % (WALL_X, y, z) for y, z in
                    ((y0 - TILE_H, z0), (y0 - TILE_H, z0 + TILE_W), (y0, z0 + TILE_W), (y0, z0))]
            first = 4 * (row * len(tiles) + column) + 1
            obj += ["usemtl tile%d%d" % (row, column),
                    "f %d/1/1 %d/2/1 %d/3/1" % (first, first + 1, first + 2),
                    "f %d/1/1 %d/3/1 %d/4/1" % (first, first + 2, first + 3)]
            mtl += ["newmtl tile%d%d" % (row, column), "Kd 1 1 1", "map_Kd models/" + texture]
    with open(os.path.join(models, "sponza.obj"), "w") as out:
        out.write("\n".join(obj) + "\n")
    with open(os.path.join(models, "sponza.mtl"), "w") as out:
        out.write("\n".join(mtl) + "\n")


def CopyTextures(models):
    for tiles in TILES:
        for texture, _ in tiles:
            shutil.copy(os.path.join(TEXTURES, texture), models)


def ScreenPoint(y, z):
    """Where a point of the wall shows in the window."""
    distance = WALL_X * SCALE
    scale = 1.0 / math.tan(FOV_Y / 2)
    aspect = viewer.WIDTH / viewer.HEIGHT
    x = viewer.WIDTH / 2 * (1 + z * SCALE / distance * scale / aspect)
    y = viewer.HEIGHT / 2 * (1 - (y * SCALE - EYE_Y) / distance * scale)
    return int(x), int(y)


def Hue(colour):
    h, s, _ = colorsys.rgb_to_hsv(*(c / 255.0 for c in colour))
    return h * 360.0, s


def HueDistance(a, b):
    return min(abs(a - b), 360.0 - abs(a - b))


def Case(session):
    window = session.WaitWindow(viewer.TITLE, timeout=viewer.START_TIMEOUT)
    image = viewer.WaitFrame(session, window)
    wrong = []
    for row, tiles in enumerate(TILES):
        for column, (texture, colour) in enumerate(tiles):
            x, y = ScreenPoint(TOP_Y - (row + 0.5) * TILE_H, LEFT_Z + (column + 0.5) * TILE_W)
            seen = image.Mean(x - 20, y - 20, 40, 40)
            hue, saturation = Hue(seen)
            expected, _ = Hue(COLOURS[colour])
            if saturation < MIN_SATURATION or HueDistance(hue, expected) > HUE_TOLERANCE:
                wrong.append("%s at (%d, %d) shows %s, not %s" % (texture, x, y, [round(c) for c in seen], colour))
    Check(not wrong, "tiles without their texture: %s" % wrong)
    session.Key("Escape", window=window)
    Check(session.Wait(timeout=viewer.EXIT_TIMEOUT) == 0, "Escape did not end the viewer with 0")
    lines = viewer.LogLines(session)
    loaded = ['[I]  [Texture] "models/%s" successfully loaded; mipmaps generated' % texture
              for tiles in TILES for texture, _ in tiles]
    Check([line for line in loaded if line not in lines] == [], "textures not loaded: %s" %
          [line for line in loaded if line not in lines])
    Check(not any(line.startswith("[E]") for line in lines), "errors in the log")


if __name__ == "__main__":
    with viewer.Workspace(without=("models",)) as workspace:
        models = os.path.join(workspace.path, "models")
        WriteModel(models)
        CopyTextures(models)
        sys.exit(viewer.Run(Case, cwd=workspace.path))
