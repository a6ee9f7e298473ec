"""T cycles the view: the occlusion buffer in grey, then the four buffers in quadrants, then the lit image."""
import sys

import viewer
from viewer import Check

# The quadrants of the buffer view, as (x, y, width, height) boxes clear of the overlay and the edges.
TOP_LEFT = (240, 120, 440, 300)     # positions
BOTTOM_LEFT = (40, 500, 640, 360)   # albedo
BOTTOM_RIGHT = (760, 500, 640, 360) # occlusion
BELOW_OVERLAY = (0, 100, viewer.WIDTH, viewer.HEIGHT - 100)


def Grey(image, box):
    # One channel shown as grey: under one level of colour on average, where lit stone has tens.
    return viewer.Colourfulness(viewer.Pixels(image, box)) < 1


def NextView(session, window, ready, what):
    session.Key("t", window=window)
    return viewer.WaitCapture(session, window, ready, what)


def Case(session):
    window = session.WaitWindow(viewer.TITLE, timeout=viewer.START_TIMEOUT)
    lit = viewer.Pixels(viewer.WaitFrame(session, window), viewer.SCENE_BOX)
    Check(viewer.Colourfulness(lit) > 5, "the lit image has no colour")

    occlusion = viewer.Pixels(NextView(session, window, lambda image: Grey(image, BELOW_OVERLAY),
                                       "the grey occlusion view"), BELOW_OVERLAY)
    # Open walls are barely occluded, so the grey is light; creases give it many levels.
    Check(viewer.Brightness(occlusion) > 60, "occlusion view is %g dark" % viewer.Brightness(occlusion))
    Check(len(set(occlusion)) > 20, "the occlusion view is flat")

    quadrants = NextView(session, window, lambda image: not Grey(image, BELOW_OVERLAY), "the four-quadrant view")
    albedo = viewer.Pixels(quadrants, BOTTOM_LEFT)
    grey = viewer.Pixels(quadrants, BOTTOM_RIGHT)
    positions = viewer.Pixels(quadrants, TOP_LEFT)
    # The buffers look nothing alike: a mean channel difference of 10 levels is far above the frames' noise.
    Check(viewer.Colourfulness(albedo) > 5, "albedo quadrant without colour")
    Check(viewer.Colourfulness(grey) < 1, "occlusion quadrant has colour %g" % viewer.Colourfulness(grey))
    Check(viewer.Difference(albedo[:len(grey)], grey) > 10, "albedo and occlusion quadrants look alike")
    Check(viewer.Difference(positions[:len(grey)], grey) > 10, "position and occlusion quadrants look alike")

    # The eye has not moved: the lit image comes back as it was, but for the frames' noise (a level or two).
    again = NextView(session, window, lambda image: viewer.Difference(lit, viewer.Pixels(image, viewer.SCENE_BOX)) < 3,
                     "the lit image as it was")
    Check(not Grey(again, BOTTOM_RIGHT), "the lit image came back with a grey quadrant")

    session.Key("Escape", window=window)
    Check(session.Wait(timeout=viewer.EXIT_TIMEOUT) == 0, "Escape did not end the viewer with 0")


if __name__ == "__main__":
    sys.exit(viewer.Run(Case))
