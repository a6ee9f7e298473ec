"""Closing the window through the window manager's close request ends the viewer with 0."""
import sys

import viewer
from viewer import Check


def Case(session):
    window = session.WaitWindow(viewer.TITLE, timeout=viewer.START_TIMEOUT)
    viewer.WaitFrame(session, window)
    session.CloseWindow(window)
    code = session.Wait(timeout=viewer.EXIT_TIMEOUT)
    Check(code == 0, "the close request ended the viewer with %d" % code)


if __name__ == "__main__":
    sys.exit(viewer.Run(Case))
