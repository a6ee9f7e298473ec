"""Without the model: the error box appears; closing it ends the viewer with 1 before any frame."""
import sys

import viewer
from viewer import Check

BOX = "Error loading model"


def Case(session):
    box = session.WaitWindow(BOX, timeout=viewer.START_TIMEOUT)
    image = session.Capture(box)
    pixels = viewer.Pixels(image, (0, 0, image.width, image.height), step=1)
    # A box with its text on a plain background: mostly one colour, with glyph pixels that stand out from it.
    background = max(set(pixels), key=pixels.count)
    Check(pixels.count(background) > len(pixels) / 2, "the box has no plain background")
    Check(viewer.Count(pixels, lambda p: abs(sum(background) - sum(p)) > 200) > 50, "the box shows no text")
    Check(session.Running(), "the viewer did not wait for the box")
    session.CloseWindow(box)
    code = session.Wait(timeout=viewer.EXIT_TIMEOUT)
    Check(code == 1, "closing the box ended the viewer with %d" % code)
    lines = [line for line in viewer.LogLines(session) if line[:3] in ("[E]", "[W]", "[I]")]
    Check(lines and lines[-1].startswith("[E]  [Mesh]"), "the log does not end with the model's error: %s"
          % lines[-1:])


if __name__ == "__main__":
    with viewer.Workspace(without=("models",)) as workspace:
        sys.exit(viewer.Run(Case, cwd=workspace.path))
