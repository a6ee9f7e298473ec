"""A normal run from the project root: the atrium with the overlay, Escape ends it with 0, the log in order."""
import sys

import viewer
from viewer import Check


def Case(session):
    window = session.WaitWindow(viewer.TITLE, timeout=viewer.START_TIMEOUT)
    Check(session.Geometry(window)[2:] == (viewer.WIDTH, viewer.HEIGHT), "the window is not 1440 x 900")
    image = viewer.WaitFrame(session, window)
    scene = viewer.Pixels(image, viewer.SCENE_BOX)
    # Textured stone: hundreds of distinct colours where a flat or missing texture gives a handful; lit, so the
    # mean is neither near black nor washed out.
    Check(len(set(scene)) > 500, "the scene has only %d colours" % len(set(scene)))
    Check(40 < viewer.Brightness(scene) < 230, "the scene is %g bright" % viewer.Brightness(scene))
    Check(viewer.Count(viewer.LinePixels(image, 0), viewer.IsWhite) > viewer.GLYPHS, "no white frame-rate line")
    for line in range(1, 6):
        green = viewer.Count(viewer.LinePixels(image, line), viewer.IsGreen)
        Check(green > viewer.GLYPHS, "line %d has %d green pixels" % (line + 1, green))
    session.Key("Escape", window=window)
    code = session.Wait(timeout=viewer.EXIT_TIMEOUT)
    Check(code == 0, "Escape ended the viewer with %d" % code)
    lines = viewer.LogLines(session)
    # The engine's steps in their order, the renderer's only once and last: the engine's own rendering step does
    # not run, the application brings its renderer up after the input driver.
    rule = "[I]  [Game] " + "-" * 80
    steps = [line for line in lines if line.startswith("[I]  [Game] ")]
    Check(steps == [
        rule,
        "[I]  [Game] Engine starting up...",
        rule,
        "[I]  [Game] Initialising memory allocation subsystem",
        "[I]  [Game] Initialising event bus subsystem",
        "[I]  [Game] Initialising window subsystem",
        "[I]  [Game] Initialising input subsystem",
        "[I]  [Game] Initialising rendering subsystem",
    ], "the engine's steps: %s" % steps)
    expected = [
        "[I]  [ZoneAllocator] Allocated a 512 megabyte heap",
        "[I]  [Game] Initialising event bus subsystem",
        "[I]  [Window] Opening window of size: 1440 x 900",
        "[I]  [Game] Initialising input subsystem",
        "[I]  [InputDriver] Found 0 game controller(s)",
        "[I]  [Game] Initialising rendering subsystem",
        "[I]  [Renderer] OpenGL context initialized",
        "[I]  [Renderer] Blur framebuffer created",
        "[I]  [Shader] Vertex shader \"shaders/Scene.vert\" successfully compiled",
        "[I]  [Mesh] models/sponza.obj loaded: contains ",
    ]
    at = [next((i for i, line in enumerate(lines) if line.startswith(e)), -1) for e in expected]
    Check(-1 not in at, "missing start-up lines: %s" % [e for e, i in zip(expected, at) if i < 0])
    Check(at == sorted(at), "start-up lines out of order: %s" % at)
    Check(not any(line.startswith("[E]") for line in lines), "errors in the log")


if __name__ == "__main__":
    sys.exit(viewer.Run(Case))
