"""Holding W moves the view forward; mouse motion turns it."""
import sys
import time

import viewer
from viewer import Check


def Case(session):
    window = session.WaitWindow(viewer.TITLE, timeout=viewer.START_TIMEOUT)
    viewer.WaitFrame(session, window)
    viewer.Settle(session, 1)
    start = viewer.Pixels(session.Capture(window), viewer.SCENE_BOX)
    still = viewer.Pixels(session.Capture(window), viewer.SCENE_BOX)
    # Two frames of a still view differ by the frames' noise, a level or two; a move or a turn shifts the stone
    # patterns across the picture, tens of levels.
    Check(viewer.Difference(start, still) < 3, "the view changes on its own")

    session.KeyDown("w", window=window)
    time.sleep(1.5)
    session.KeyUp("w", window=window)
    viewer.Settle(session, 1.5)  # the glide comes to rest
    forward = viewer.Pixels(session.Capture(window), viewer.SCENE_BOX)
    Check(viewer.Difference(start, forward) > 5, "W did not move the view (%g)" % viewer.Difference(start, forward))

    for _ in range(5):
        session.MoveMouse(60, 0)
        time.sleep(0.1)
    viewer.Settle(session, 1.5)
    turned = viewer.Pixels(session.Capture(window), viewer.SCENE_BOX)
    Check(viewer.Difference(forward, turned) > 5, "the mouse did not turn the view")

    session.Key("Escape", window=window)
    Check(session.Wait(timeout=viewer.EXIT_TIMEOUT) == 0, "Escape did not end the viewer with 0")


if __name__ == "__main__":
    sys.exit(viewer.Run(Case))
