"""Without the font the scene renders with no overlay, and the viewer runs on until Escape."""
import sys

import viewer
from viewer import Check


def Case(session):
    window = session.WaitWindow(viewer.TITLE, timeout=viewer.START_TIMEOUT)
    # No overlay line will tell when the first frame is there: wait until the picture is textured. The overlay is
    # drawn in the same frame as the scene, so that capture would already show it.
    image = viewer.WaitCapture(session, window, lambda image: len(set(viewer.Pixels(image, viewer.SCENE_BOX))) > 500,
                               "the textured scene", timeout=viewer.START_TIMEOUT)
    for line in range(6):
        text = viewer.Count(viewer.LinePixels(image, line), lambda p: viewer.IsGreen(p) or viewer.IsRed(p))
        Check(text == 0, "line %d shows %d overlay pixels" % (line + 1, text))
    Check(viewer.Count(viewer.LinePixels(image, 0), viewer.IsWhite) < 5, "the frame-rate line shows")
    session.Key("Escape", window=window)
    code = session.Wait(timeout=viewer.EXIT_TIMEOUT)
    Check(code == 0, "Escape ended the viewer with %d" % code)
    Check(any(line.startswith("[E]  [FontAtlas]") for line in viewer.LogLines(session)), "no font error logged")


if __name__ == "__main__":
    with viewer.Workspace(without=("fonts",)) as workspace:
        sys.exit(viewer.Run(Case, cwd=workspace.path))
