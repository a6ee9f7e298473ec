"""Mouse motion turns the view, which then stays put; holding W moves it forward."""
import sys

import viewer
from viewer import Check

# Two frames of a still view differ by the frames' noise, a level or two; a move or a turn shifts the stone
# patterns across the picture, tens of levels.
STILL = 3
CHANGED = 5


def Scene(image):
    return viewer.Pixels(image, viewer.SCENE_BOX)


def Changed(reference):
    return lambda image: viewer.Difference(reference, Scene(image)) > CHANGED


def WaitStill(session, window, what):
    """The view once two captures in a row agree."""
    last = [None]

    def Still(image):
        scene, previous = Scene(image), last[0]
        last[0] = scene
        return previous is not None and viewer.Difference(previous, scene) < STILL

    viewer.WaitCapture(session, window, Still, what)
    return last[0]


def Case(session):
    window = session.WaitWindow(viewer.TITLE, timeout=viewer.START_TIMEOUT)
    start = Scene(viewer.WaitFrame(session, window))
    still = Scene(session.Capture(window))
    Check(viewer.Difference(start, still) < STILL, "the view changes on its own")

    # The motion comes in small steps, as a hand moves a mouse. The turn goes straight to the camera, without a
    # glide, so the view comes to rest as soon as the last step has reached it.
    for _ in range(5):
        session.MoveMouse(60, 0)
    viewer.WaitCapture(session, window, Changed(start), "the view turned by the mouse")
    after = WaitStill(session, window, "the view at rest after the turn")

    session.KeyDown("w", window=window)
    try:
        viewer.WaitCapture(session, window, Changed(after), "the view moving while W is held")
    finally:
        session.KeyUp("w", window=window)

    session.Key("Escape", window=window)
    Check(session.Wait(timeout=viewer.EXIT_TIMEOUT) == 0, "Escape did not end the viewer with 0")


if __name__ == "__main__":
    sys.exit(viewer.Run(Case))
