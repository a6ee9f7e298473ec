"""scripts/use-model.sh on a model of each kind a user brings (glTF binary with an embedded texture, glTF with
external textures, Collada, FBX with an embedded texture, an OBJ naming its textures with backslashes and in
another case, a PLY without materials): the command writes models/, the viewer loads every texture it names and
shows the model in front of the eye, upright, with contact shadows on its floor; --z-up turns a model that stands
on +z upright; then --sponza brings the atrium back as the set-up makes it. On the way, the set-up's atrium itself
goes through --scene and comes out as it was, textures and all."""
import os
import subprocess
import sys
import time

import rig
import use_model
import viewer
from viewer import Check

MODELS = "/usr/share/assimp/models"
# The floor's material is warm grey (0.6, 0.55, 0.5), and light only scales it: a pixel in that ratio, within the
# rounding of a channel of 50 levels or more and a little blur, is floor. Grey, the nearest a model comes, is 0.09
# off. The background is black.
FLOOR_RATIO = (0.6 / 0.55, 0.5 / 0.55)
FLOOR_TOLERANCE = 0.04
BACKGROUND = 20
BELOW_OVERLAY = 100
# The model's front fills a frame 20 world units high or 32 wide, 32 units ahead: it takes more than this share of
# the window (a tenth; the thinnest case, a standing bull seen from the side, takes twice that), the floor and
# background the rest.
MODEL_SHARE = 0.1
# A contact shadow: the floor within CONTACT_ROWS pixels below the model's outline is this many grey levels darker
# in the occlusion view than the open floor at the window's sides (noise and blur leave a few); at 32 units
# ahead the radius of 0.9 spans some 10 rows of the floor seen at a slant. It shows below this share of the
# model's columns at least: a box stands on all of its width, a bull on four hooves.
CONTACT_DARKENING = 40
CONTACT_ROWS = 14
CONTACT_SHARE = 0.05
# Where the front face of a box-like model (20 world units, near face 32.2 units ahead) shows: its upper part and
# its lower part, in window pixels; the face spans x 383..1057 and y 112..788.
UPPER, LOWER, UPPER_LEFT = (900, 250), (720, 650), (560, 300)


def IsFloor(p):
    r, g, b = p
    return (g > BACKGROUND and abs(r / g - FLOOR_RATIO[0]) <= FLOOR_TOLERANCE
            and abs(b / g - FLOOR_RATIO[1]) <= FLOOR_TOLERANCE)


def IsModel(p):
    return max(p) > BACKGROUND and not IsFloor(p)


def Hue(image, point):
    """The dominant channel ('r', 'g' or 'b') of a 20-pixel square, when it leads the others by 30 levels."""
    mean = image.Mean(point[0] - 10, point[1] - 10, 20, 20)
    order = sorted(range(3), key=lambda c: mean[c], reverse=True)
    return "rgb"[order[0]] if mean[order[0]] - mean[order[1]] > 30 else "none %s" % [round(c) for c in mean]


def WriteWindowsObj(folder):
    """A square facing the eye whose library names its texture as on Windows, with a backslash and in other case,
    in a format the viewer does not read (PCX). The picture is red above and blue below, its upper left quarter
    green."""
    os.makedirs(os.path.join(folder, "textures"))
    subprocess.run(["convert", "-size", "64x64", "xc:#e61e1e", "-fill", "#1e3ce6", "-draw", "rectangle 0,32 63,63",
                    "-fill", "#1ec828", "-draw", "rectangle 0,0 31,31",
                    "pcx:" + os.path.join(folder, "textures", "picture.pcx")], check=True)
    with open(os.path.join(folder, "Sign.mtl"), "w") as out:
        out.write("newmtl sign\nKd 1 1 1\nmap_Kd Textures\\Picture.PCX\n")
    # OBJ's v counts from the bottom of the picture; seen from the eye, +z is to the right.
    with open(os.path.join(folder, "sign.obj"), "w") as out:
        out.write("mtllib sign.mtl\nv 0 0 -1\nv 0 0 1\nv 0 2 1\nv 0 2 -1\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                  "vn -1 0 0\nusemtl sign\nf 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n")
    return os.path.join(folder, "sign.obj")


# (what, model file, number of textures, colours expected at (upper, lower, upper left) or None, a line the
# command must say)
CASES = (
    ("glTF binary, embedded texture", MODELS + "/glTF2/BoxTextured-glTF-Binary/BoxTextured.glb", 1, ("b", "g", "b"),
     "1 embedded written out"),
    ("glTF, external texture", MODELS + "/glTF2/BoxTextured-glTF/BoxTextured.gltf", 1, ("b", "g", "b"),
     "1 found beside the model"),
    ("Collada, external TGA", MODELS + "/Collada/duck.dae", 1, None, "1 found beside the model"),
    ("FBX, embedded texture", MODELS + "/FBX/box_orphant_embedded_texture.fbx", 1, None,
     "1 embedded written out"),
    ("OBJ, backslash, other case, PCX", None, 1, ("r", "b", "g"), "picture.pcx converted to PNG with ImageMagick"),
    ("PLY without materials", MODELS + "/PLY/Wuson.ply", 0, None, "textures: 0 found"),
)


def ContactColumns(final, occlusion):
    """(columns of the model, of them those whose floor just below shows a contact shadow), every fourth column."""
    columns, shadowed = 0, 0
    sides = list(range(0, 150, 4)) + list(range(viewer.WIDTH - 150, viewer.WIDTH, 4))
    open_floor = [occlusion.Pixel(x, y)[0] for x in sides for y in range(800, viewer.HEIGHT, 4)
                  if IsFloor(final.Pixel(x, y))]
    Check(open_floor, "no open floor at the sides of the window")
    open_level = sorted(open_floor)[len(open_floor) // 2]
    for x in range(0, viewer.WIDTH, 4):
        rows = [y for y in range(BELOW_OVERLAY, viewer.HEIGHT) if IsModel(final.Pixel(x, y))]
        if not rows:
            continue
        columns += 1
        # The outline's last row blends model and floor, so the occlusion is read just below it whatever the colour.
        below = [occlusion.Pixel(x, y)[0] for y in range(rows[-1] + 1, min(rows[-1] + CONTACT_ROWS, viewer.HEIGHT))]
        if below and open_level - min(below) >= CONTACT_DARKENING:
            shadowed += 1
    return columns, shadowed


def ViewerCase(session, colours, failures, what):
    window = session.WaitWindow(viewer.TITLE, timeout=viewer.START_TIMEOUT)
    final = viewer.WaitFrame(session, window)
    below = viewer.Pixels(final, (0, BELOW_OVERLAY, viewer.WIDTH, viewer.HEIGHT - BELOW_OVERLAY))
    share = viewer.Count(below, IsModel) / float(len(below))
    if share < MODEL_SHARE:
        failures.append("%s: the model covers %.1f%% of the view" % (what, 100 * share))
    if colours:
        seen = tuple(Hue(final, point) for point in (UPPER, LOWER, UPPER_LEFT))
        if seen != colours:
            failures.append("%s: upper, lower, upper left show %s, not %s" % (what, seen, colours))
    session.Key("t", window=window)
    occlusion = viewer.WaitCapture(session, window, lambda image: viewer.Colourfulness(
        viewer.Pixels(image, (0, BELOW_OVERLAY, viewer.WIDTH, viewer.HEIGHT - BELOW_OVERLAY), step=16)) < 1,
        "the occlusion view")
    columns, shadowed = ContactColumns(final, occlusion)
    print("%s: the model covers %.1f%% of the view; %d of its %d columns cast contact shadows" %
          (what, 100 * share, shadowed, columns))
    if shadowed < CONTACT_SHARE * columns:
        failures.append("%s: only %d of the model's %d columns cast a contact shadow" % (what, shadowed, columns))
    session.Key("Escape", window=window)
    Check(session.Wait(timeout=viewer.EXIT_TIMEOUT) == 0, "Escape did not end the viewer with 0")
    return viewer.LogLines(session)


def SceneCase(session, failures):
    """The atrium read back as a walk-in scene: the eye inside it, the textured stone around."""
    window = session.WaitWindow(viewer.TITLE, timeout=viewer.START_TIMEOUT)
    scene = viewer.Pixels(viewer.WaitFrame(session, window), viewer.SCENE_BOX)
    # As in the normal run: hundreds of colours where a flat or missing texture gives a handful.
    if len(set(scene)) <= 500 or not 40 < viewer.Brightness(scene) < 230:
        failures.append("--scene: the atrium shows %d colours, %g bright" % (len(set(scene)), viewer.Brightness(scene)))
    session.Key("Escape", window=window)
    Check(session.Wait(timeout=viewer.EXIT_TIMEOUT) == 0, "Escape did not end the viewer with 0")
    return viewer.LogLines(session)


def CheckTexturesLoaded(models, lines, what, failures):
    """Every texture the written library names is logged as loaded, and none as failed."""
    errors = [line for line in lines if "Error while loading texture" in line]
    loaded = ['[I]  [Texture] "%s" successfully loaded; mipmaps generated' % path for path in LibraryTextures(models)]
    missing = [line for line in loaded if line not in lines]
    if errors or missing:
        failures.append("%s: %s, not loaded: %s" % (what, errors, missing))


def LibraryTextures(models):
    with open(os.path.join(models, "sponza.mtl")) as f:
        return [line.split(None, 1)[1].strip() for line in f if line.startswith("map_Kd ")]


def WalkIn(workspace, atrium, failures):
    """The set-up's atrium through --scene: its map_Kd paths, relative to the project root, are found by name."""
    code, out, err = use_model.UseModel(workspace, "--scene", atrium)
    if code != 0 or "placed as a walk-in scene: scale 1," not in out:
        failures.append("--scene: the command ended with %d: %s%s" % (code, out, err))
        return
    lines = []
    if viewer.Run(lambda session: lines.extend(SceneCase(session, failures)), cwd=workspace.path) != 0:
        failures.append("--scene: the viewer run failed")
    CheckTexturesLoaded(workspace.Models(), lines, "--scene", failures)


def PlacedSize(out):
    """The world size that the command reports for the placed model."""
    line = [line for line in out.splitlines() if "placed as an object" in line][0]
    return line.split(" in the world")[0].rsplit(", ", 1)[1]


def ZUp(workspace, failures):
    """--z-up turns the spider of the binary STL, which stands on +z, upright: it is then placed as the same spider
    of the OBJ file, which stands on +y, is."""
    reference = use_model.UseModel(workspace, MODELS + "/OBJ/spider.obj")
    turned = use_model.UseModel(workspace, "--z-up", MODELS + "/STL/Spider_binary.stl")
    if reference[0] != 0 or turned[0] != 0 or PlacedSize(turned[1]) != PlacedSize(reference[1]):
        failures.append("--z-up: the STL spider is placed as %s, not as the OBJ spider: %s" % (turned, reference))


def Main():
    failures = []
    with use_model.Workspace() as workspace:
        ZUp(workspace, failures)
        for what, model, textures, colours, said in CASES:
            started = time.monotonic()
            model = model or WriteWindowsObj(os.path.join(workspace.path, "download"))
            code, out, err = use_model.UseModel(workspace, model)
            if code != 0 or err or not out.rstrip().endswith("bash scripts/run.sh"):
                failures.append("%s: the command ended with %d: %s%s" % (what, code, out, err))
                continue
            if said not in out:
                failures.append("%s: the command did not say \"%s\": %s" % (what, said, out))
            named = LibraryTextures(workspace.Models())
            if len(named) != textures:
                failures.append("%s: the library names %s, not %d textures" % (what, named, textures))
            lines = []
            outcome = viewer.Run(lambda session: lines.extend(ViewerCase(session, colours, failures, what)),
                                 cwd=workspace.path)
            if outcome != 0:
                failures.append("%s: the viewer run failed" % what)
            CheckTexturesLoaded(workspace.Models(), lines, what, failures)
            print("%s: %.1f s" % (what, time.monotonic() - started))
        atrium = os.path.join(rig.ROOT, "models")
        if os.path.isfile(os.path.join(atrium, "ORIGIN.txt")):
            WalkIn(workspace, os.path.join(atrium, "sponza.obj"), failures)
        code, out, err = use_model.UseModel(workspace, "--sponza")
        if code != 0:
            failures.append("--sponza ended with %d: %s%s" % (code, out, err))
        elif os.path.isfile(os.path.join(atrium, "ORIGIN.txt")):
            # The project's own models/ is the set-up's atrium: the one brought back is the same, byte for byte.
            if use_model.Snapshot(workspace.Models()) != use_model.Snapshot(atrium):
                failures.append("--sponza: models/ differs from the set-up's atrium")
    return use_model.Report(failures)


if __name__ == "__main__":
    sys.exit(Main())
