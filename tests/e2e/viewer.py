"""What the viewer's end-to-end cases share: the program under test, a working folder laid out like the project
root, and how the scene and the overlay are told apart on a capture of the 1440 x 900 window.

Each case script is run as `python3 test_<case>.py PROGRAM` from the project root (ctest does so).
"""
import os
import shutil
import sys
import tempfile
import time
import traceback

import rig

PROGRAM = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.join(rig.ROOT, "build", "Ombrelux")
TITLE = "Vesperine"
WIDTH, HEIGHT = 1440, 900
# Start-up reads the atrium and its textures; on a loaded machine under llvmpipe that takes a while.
START_TIMEOUT = 120
EXIT_TIMEOUT = 60
# A key's effect shows in the next frame; llvmpipe on a loaded machine may take seconds per frame.
CHANGE_TIMEOUT = 60
# Top of each overlay line in window pixels; a line is 13 pixels high at 96 DPI.
LINE_TOPS = (1, 15, 30, 45, 60, 75)
LINE_BOX = (1, 200, 13)  # left, width, height of a line's box
# Right of the overlay: where the scene alone is measured.
SCENE_BOX = (240, 100, 1180, 780)


class Workspace:
    """A temporary project root holding the shaders, the font and the model, less the paths a case removes."""

    def __init__(self, without=()):
        self.path = tempfile.mkdtemp(prefix="ombrelux-e2e-")
        for folder in ("shaders", "fonts", "models"):
            os.mkdir(os.path.join(self.path, folder))
            for name in os.listdir(os.path.join(rig.ROOT, folder)):
                relative = os.path.join(folder, name)
                if relative not in without and folder not in without:
                    os.symlink(os.path.join(rig.ROOT, relative), os.path.join(self.path, relative))

    def __enter__(self):
        return self

    def __exit__(self, *unused):
        shutil.rmtree(self.path, ignore_errors=True)


def Pixels(image, box, step=4):
    x, y, w, h = box
    return [image.Pixel(i, j) for j in range(y, y + h, step) for i in range(x, x + w, step)]


def Brightness(pixels):
    return sum(sum(p) for p in pixels) / (3.0 * len(pixels))


def Colourfulness(pixels):
    return sum(max(p) - min(p) for p in pixels) / float(len(pixels))


def Difference(a, b):
    """Mean absolute channel difference of two equally sampled pixel lists."""
    return sum(abs(x - y) for p, q in zip(a, b) for x, y in zip(p, q)) / (3.0 * len(a))


def LinePixels(image, line):
    left, width, height = LINE_BOX
    return Pixels(image, (left, LINE_TOPS[line], width, height), step=1)


# Glyph pixels: text drawn at full coverage has its colour exactly, clamped to 0..255. A line at 96 DPI has a hundred
# or more of them, while the atrium never shows these pure colours: more than GLYPHS of them is the line.
GLYPHS = 20


def IsWhite(p):
    return min(p) >= 240


def IsGreen(p):
    return p[1] >= 240 and p[0] <= 30 and p[2] <= 30


def IsRed(p):
    return p[0] >= 240 and p[1] <= 30 and p[2] <= 30


def Count(pixels, test):
    return sum(1 for p in pixels if test(p))


def WaitCapture(session, window, ready, what, timeout=CHANGE_TIMEOUT):
    """Captures the window until ready(capture) holds; returns that capture."""
    deadline = time.monotonic() + timeout
    while True:
        image = session.Capture(window)
        if ready(image):
            return image
        if not session.Running():
            raise rig.RigError("the viewer exited with %d before %s showed" % (session.Poll(), what))
        if time.monotonic() >= deadline:
            raise rig.RigTimeout("%s did not show within %g s" % (what, timeout))
        time.sleep(0.2)


def WaitFrame(session, window, timeout=START_TIMEOUT):
    """Captures the window until a frame with the overlay's first line shows; returns that capture."""
    return WaitCapture(session, window, lambda image: Count(LinePixels(image, 0), IsWhite) > GLYPHS,
                       "a frame with the overlay", timeout)


def LogLines(session):
    """The log without the time stamps."""
    return [line.split(" ", 1)[1] if " " in line else line for line in session.Stdout().splitlines()]


def Check(condition, message):
    if not condition:
        raise AssertionError(message)


def WindowTree(session):
    try:
        return session.Tool(["xwininfo", "-root", "-tree"])[-3000:]
    except rig.RigError as error:
        return str(error)


def Run(case, cwd=rig.ROOT):
    """Runs one case on a viewer session of its own in cwd; the exit code tells ctest the outcome."""
    with rig.Session([PROGRAM], cwd=cwd) as session:
        try:
            case(session)
        except Exception:  # a failed check, a rig step that failed or timed out
            traceback.print_exc()
            print("--- the viewer's log:\n" + session.Stdout()[-4000:] + session.Stderr()[-2000:])
            print("--- the windows on %s:\n%s" % (session.display, WindowTree(session)))
            return 1
    print("passed")
    return 0
