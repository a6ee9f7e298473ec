"""'=' doubles the samples (line 4 turns towards red); O turns SSAO off: red lines, lighter creases."""
import sys

import viewer
from viewer import Check


def Greenish(p):
    # 8 samples: (0.4, 1.6, 0) clamps to (102, 255, 0).
    return 80 <= p[0] <= 125 and p[1] >= 240 and p[2] <= 30


def Shows(image, line, test):
    return viewer.Count(viewer.LinePixels(image, line), test) > viewer.GLYPHS


def Case(session):
    window = session.WaitWindow(viewer.TITLE, timeout=viewer.START_TIMEOUT)
    before = viewer.WaitFrame(session, window)
    Check(Shows(before, 3, viewer.IsGreen), "line 4 is not green at start")
    Check(viewer.Count(viewer.LinePixels(before, 3), Greenish) == 0, "line 4 is not plain green at start")

    session.Key("equal", window=window)
    eight = viewer.WaitCapture(session, window, lambda image: Shows(image, 3, Greenish), "line 4 in 8 samples' colour")
    Check(viewer.LinePixels(eight, 3) != viewer.LinePixels(before, 3), "line 4 did not change")

    session.Key("o", window=window)
    off = viewer.WaitCapture(session, window,
                             lambda image: Shows(image, 1, viewer.IsRed) and Shows(image, 2, viewer.IsRed),
                             "lines 2 and 3 in red")
    for line in (1, 2):
        Check(viewer.Count(viewer.LinePixels(off, line), viewer.IsGreen) == 0, "line %d is green" % (line + 1))
    # "Disabled" is longer than "Enabled": line 2 reaches further right.
    Check(viewer.LinePixels(off, 1) != viewer.LinePixels(eight, 1), "line 2 did not change")
    # Without occlusion the creases (column feet, arch corners: a few per cent of the picture) get lighter and
    # nothing gets darker. 4 levels is above the frames' noise; the shares leave room for the random kernel.
    # A handler's change reaches the frame it is dispatched in: the frame with the red lines has no occlusion.
    on = viewer.Pixels(eight, viewer.SCENE_BOX, step=2)
    changes = [sum(q) / 3.0 - sum(p) / 3.0 for p, q in zip(on, viewer.Pixels(off, viewer.SCENE_BOX, step=2))]
    lighter = sum(1 for d in changes if d >= 4) / float(len(changes))
    darker = sum(1 for d in changes if d <= -4) / float(len(changes))
    Check(lighter > 0.005, "only %.4f of the picture got lighter" % lighter)
    Check(darker < 0.001, "%.4f of the picture got darker" % darker)

    session.Key("Escape", window=window)
    Check(session.Wait(timeout=viewer.EXIT_TIMEOUT) == 0, "Escape did not end the viewer with 0")


if __name__ == "__main__":
    sys.exit(viewer.Run(Case))
