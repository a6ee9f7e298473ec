#!/usr/bin/env python3
"""End-to-end rig: runs a program in its own Xvfb and drives it like a user. Standard library only.

Needs Xvfb, xauth, xdotool, xwininfo, xwd and ImageMagick's convert (scripts/setup-packages.sh).

    import rig
    with rig.Session(["build/Ombrelux"], cwd=rig.ROOT) as s:   # Xvfb 1920x1080x24, then the program
        wid = s.WaitWindow("Vesperine", timeout=60)          # window id once it is mapped
        s.Key("equal", window=wid)                           # X keysyms, pressed and released
        s.KeyDown("w"); s.KeyUp("w")
        s.MoveMouse(40, -10)                                  # relative motion
        image = s.Capture(wid)                                # rig.Image; s.Capture() takes the screen
        r, g, b = image.Pixel(10, 20)
        s.CloseWindow(wid)                                    # WM_DELETE_WINDOW, as a window manager sends
        code = s.Wait(timeout=30)                             # exit code
        print(s.Stdout(), s.Stderr())

Session(argv, cwd=None, env=None, capture=True, start_timeout=30)
    argv: the program and its arguments; cwd: its working directory; env: its environment (default:
    this process's), to which DISPLAY and XAUTHORITY of the session's own server are added.
    capture=False lets the program write to this process's stdout and stderr instead of files.
    Start() (or entering the with block) starts the server and the program; Close() (or leaving the
    block) ends the program (SIGTERM, then SIGKILL) and the server, whatever happened.
Methods, each bounded by its timeout in seconds; a step that fails raises RigError, one that runs
out of time raises RigTimeout (a RigError):
    WaitWindow(name, timeout=30) -> window id   exact window name; the program's exit is an error
    FindWindows(name) -> [window id]            mapped windows of that name now, without waiting
    Focus(window)                               gives the window the keyboard focus (there is no window manager)
    Key(*keysyms, window=None, delay_ms=12)     press and release each; window: focus it first
    KeyDown(*keysyms, window=None), KeyUp(*keysyms, window=None)
    MoveMouse(dx, dy)                           relative pointer motion
    PointerPosition() -> (x, y)
    CloseWindow(window)                         the close request a window manager sends
    Geometry(window) -> (x, y, width, height)
    Capture(window=None, path=None) -> Image    a window, or the whole screen; also written as PNG to path
    Poll() -> exit code or None; Wait(timeout=30) -> exit code; Running() -> bool
    Stdout(), Stderr() -> text written so far (capture=True; a program's stdio buffer may hold
                           lines back until it exits)
    Tool(argv, timeout=10) -> stdout            any X client against the session's server
    display, xauthority, pid                    the server's DISPLAY and XAUTHORITY, the program's pid
Image(path): width, height, Pixel(x, y) -> (r, g, b), Mean(x, y, w, h) -> (r, g, b) floats, path.

As a command, for a viewer run where there is no display (scripts/run.sh):
    rig.py screenshot --window NAME --after SECONDS --png PATH [--timeout S] -- PROGRAM [ARGS]
runs the program in its own Xvfb, saves a PNG of its window SECONDS after it appeared, presses
Escape and exits with the program's exit code (1 when the window never appears or it does not end).
"""
import argparse
import ctypes
import ctypes.util
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCREEN = "1920x1080x24"
_ERE_SPECIALS = set(".[]()*+?{}|^$\\")

# The server must not outlive the rig, also when the rig is killed: Linux ends it with SIGTERM then.
_PR_SET_PDEATHSIG = 1


def _EndWithParent():
    libc = ctypes.CDLL(ctypes.util.find_library("c") or "libc.so.6", use_errno=True)
    libc.prctl(_PR_SET_PDEATHSIG, signal.SIGTERM, 0, 0, 0)


class RigError(Exception):
    pass


class RigTimeout(RigError):
    pass


class Image:
    """An RGB picture read from any file ImageMagick knows."""

    def __init__(self, path):
        self.path = path
        data = _Run(["convert", path, "-alpha", "off", "-depth", "8", "ppm:-"], timeout=30, text=False)
        self.width, self.height, self._pixels = _ParsePpm(data)

    def Pixel(self, x, y):
        if not (0 <= x < self.width and 0 <= y < self.height):
            raise RigError("pixel (%d, %d) outside the %dx%d picture" % (x, y, self.width, self.height))
        i = 3 * (y * self.width + x)
        return tuple(self._pixels[i:i + 3])

    def Mean(self, x, y, w, h):
        if w <= 0 or h <= 0 or x < 0 or y < 0 or x + w > self.width or y + h > self.height:
            raise RigError("region %dx%d at (%d, %d) outside the %dx%d picture"
                           % (w, h, x, y, self.width, self.height))
        total = [0, 0, 0]
        for row in range(y, y + h):
            start = 3 * (row * self.width + x)
            line = self._pixels[start:start + 3 * w]
            for c in range(3):
                total[c] += sum(line[c::3])
        return tuple(t / float(w * h) for t in total)


class Session:
    def __init__(self, argv, cwd=None, env=None, capture=True, start_timeout=30):
        self._argv = list(argv)
        self._cwd = cwd
        self._env = dict(os.environ if env is None else env)
        self._capture = capture
        self._start_timeout = start_timeout
        self._dir = None
        self._server = None
        self._program = None
        self._outputs = []
        self.display = None
        self.xauthority = None
        self.pid = None

    def __enter__(self):
        self.Start()
        return self

    def __exit__(self, *unused):
        self.Close()

    def Start(self):
        self._dir = tempfile.mkdtemp(prefix="ombrelux-rig-")
        try:
            self._StartServer()
            self._StartProgram()
        except BaseException:
            self.Close()
            raise

    def Close(self):
        if self._program is not None and self._program.poll() is None:
            _EndGroup(self._program, grace=5)
        for f in self._outputs:
            f.close()
        self._outputs = []
        if self._server is not None:
            _EndGroup(self._server, grace=5)
            self._server = None
        if self._dir is not None:
            shutil.rmtree(self._dir, ignore_errors=True)
            self._dir = None

    # The program.

    def Poll(self):
        return self._program.poll()

    def Running(self):
        return self.Poll() is None

    def Wait(self, timeout=30):
        try:
            return self._program.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise RigTimeout("%s still running after %g s" % (self._argv[0], timeout))

    def Stdout(self):
        return self._ReadOutput("stdout")

    def Stderr(self):
        return self._ReadOutput("stderr")

    # The display.

    def Tool(self, argv, timeout=10):
        return _Run(argv, timeout=timeout, env=self._XEnv())

    def FindWindows(self, name):
        pattern = "^" + "".join("\\" + c if c in _ERE_SPECIALS else c for c in name) + "$"
        found = self._ToolStatus(["xdotool", "search", "--name", pattern]).split()
        if not found:
            found = self._XwininfoId(name)
        return [w for w in found if self._Viewable(w)]

    def WaitWindow(self, name, timeout=30):
        deadline = time.monotonic() + timeout
        while True:
            found = self.FindWindows(name)
            if found:
                return found[0]
            if not self.Running():
                raise RigError("%s exited with %d before a window \"%s\" appeared"
                               % (self._argv[0], self.Poll(), name))
            if time.monotonic() >= deadline:
                raise RigTimeout("no window \"%s\" within %g s" % (name, timeout))
            time.sleep(0.1)

    def Focus(self, window):
        self.Tool(["xdotool", "windowfocus", "--sync", window])

    def Key(self, *keysyms, window=None, delay_ms=12):
        self._Keys("key", keysyms, window, ["--delay", str(delay_ms)])

    def KeyDown(self, *keysyms, window=None):
        self._Keys("keydown", keysyms, window, [])

    def KeyUp(self, *keysyms, window=None):
        self._Keys("keyup", keysyms, window, [])

    def MoveMouse(self, dx, dy):
        self.Tool(["xdotool", "mousemove_relative", "--", str(int(dx)), str(int(dy))])

    def PointerPosition(self):
        fields = dict(f.split(":") for f in self.Tool(["xdotool", "getmouselocation"]).split())
        return int(fields["x"]), int(fields["y"])

    def CloseWindow(self, window):
        self.Tool([sys.executable, os.path.abspath(__file__), "close-request", window])

    def Geometry(self, window):
        info = self._Xwininfo(["-id", window])
        return tuple(int(info[k]) for k in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))

    def Capture(self, window=None, path=None):
        dump = os.path.join(self._dir, "capture.xwd")
        self.Tool(["xwd", "-silent", "-nobdrs", "-out", dump] + (["-id", window] if window else ["-root"]), timeout=30)
        path = path or os.path.join(self._dir, "capture.png")
        directory = os.path.dirname(os.path.abspath(path))
        os.makedirs(directory, exist_ok=True)
        _Run(["convert", "xwd:" + dump, "png:" + path], timeout=30)
        return Image(path)

    # Inside.

    def _StartServer(self):
        # The server picks a free display itself (-displayfd) and reports it once it listens; guessing a free
        # number first, as xvfb-run -a does, races with every other server that starts at the same time. Without
        # -noreset the server resets when its first client leaves (the rig's own window search, say), and a
        # program that connects in that moment is turned away.
        cookie = os.urandom(16).hex()
        server_auth = os.path.join(self._dir, "server.auth")
        self.xauthority = os.path.join(self._dir, "client.auth")
        # The server takes every cookie in its file, whatever display the entry names.
        _Run(["xauth", "-q", "-f", server_auth, "add", ":0", "MIT-MAGIC-COOKIE-1", cookie], timeout=10)
        errors = os.path.join(self._dir, "xvfb.log")
        reader, writer = os.pipe()
        try:
            with open(errors, "wb") as log:
                self._server = subprocess.Popen(
                    ["Xvfb", "-displayfd", str(writer), "-screen", "0", SCREEN, "-auth", server_auth, "-noreset",
                     "-nolisten", "tcp"],
                    stdin=subprocess.DEVNULL, stdout=log, stderr=log, cwd=self._dir, pass_fds=[writer],
                    start_new_session=True, preexec_fn=_EndWithParent)
        except OSError as error:
            os.close(reader)
            raise RigError("cannot start Xvfb: %s" % error)
        finally:
            os.close(writer)
        with os.fdopen(reader, "rb") as report:
            line = _ReadLine(report, self._start_timeout).strip()
        if not line:
            code = self._server.poll()
            detail = _Tail(errors)
            if code is None:
                raise RigTimeout("no X server within %g s%s" % (self._start_timeout, detail))
            raise RigError("Xvfb exited with %d%s" % (code, detail))
        self.display = ":" + line
        _Run(["xauth", "-q", "-f", self.xauthority, "add", self.display, "MIT-MAGIC-COOKIE-1", cookie], timeout=10)

    def _StartProgram(self):
        env = dict(self._env, DISPLAY=self.display, XAUTHORITY=self.xauthority)
        streams = {}
        if self._capture:
            for name in ("stdout", "stderr"):
                streams[name] = open(os.path.join(self._dir, name), "wb")
                self._outputs.append(streams[name])
        try:
            self._program = subprocess.Popen(self._argv, cwd=self._cwd, env=env, stdin=subprocess.DEVNULL,
                                             start_new_session=True, **streams)
        except OSError as error:
            raise RigError("cannot start %s: %s" % (self._argv[0], error))
        self.pid = self._program.pid

    def _ReadOutput(self, name):
        if not self._capture:
            raise RigError("the session was started with capture=False")
        with open(os.path.join(self._dir, name), "rb") as f:
            return f.read().decode("utf-8", "replace")

    def _XEnv(self):
        return dict(os.environ, DISPLAY=self.display, XAUTHORITY=self.xauthority)

    def _ToolStatus(self, argv):
        """A tool's stdout, also when it exits non-zero (xdotool search does when nothing matches)."""
        try:
            return self.Tool(argv)
        except RigTimeout:
            raise
        except RigError:
            return ""

    def _Xwininfo(self, argv):
        out = self.Tool(["xwininfo"] + argv)
        return {k.strip(): v.strip() for k, v in (l.split(":", 1) for l in out.splitlines() if ":" in l)}

    def _XwininfoId(self, name):
        # xwininfo finds windows that carry a name but no class, which some search paths skip.
        out = self._ToolStatus(["xwininfo", "-name", name])
        return [w.split()[3] for w in out.splitlines() if w.startswith("xwininfo: Window id:")]

    def _Viewable(self, window):
        try:
            return self._Xwininfo(["-id", window]).get("Map State") == "IsViewable"
        except RigTimeout:
            raise
        except RigError:
            return False  # gone in the meantime

    def _Keys(self, command, keysyms, window, options):
        if not keysyms:
            raise RigError("no keysym given")
        if window:
            self.Focus(window)
        self.Tool(["xdotool", command] + options + list(keysyms))


def _Run(argv, timeout, env=None, text=True):
    try:
        done = subprocess.run(argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              env=env, timeout=timeout)
    except subprocess.TimeoutExpired:
        raise RigTimeout("%s did not finish within %g s" % (" ".join(argv), timeout))
    except OSError as error:
        raise RigError("cannot run %s: %s" % (argv[0], error))
    if done.returncode != 0:
        raise RigError("%s exited with %d: %s"
                       % (" ".join(argv), done.returncode, done.stderr.decode("utf-8", "replace").strip()))
    return done.stdout.decode("utf-8", "replace") if text else done.stdout


def _Tail(path):
    """The end of a log file as ': text', or '' when it is empty or missing."""
    try:
        with open(path, errors="replace") as f:
            text = f.read().strip()[-2000:]
    except OSError:
        return ""
    return ": " + text if text else ""


def _ReadLine(stream, timeout):
    """One line from a pipe, or '' at its end or after timeout seconds."""
    deadline = time.monotonic() + timeout
    data = b""
    while not data.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([stream], [], [], left)[0]:
            return ""
        chunk = os.read(stream.fileno(), 4096)
        if not chunk:
            return ""
        data += chunk
    return data.decode()


def _EndGroup(process, grace):
    """Ends a process started in its own session, with everything it started."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(process.pid, sig)
        except ProcessLookupError:
            pass
        try:
            process.wait(timeout=grace)
            return
        except subprocess.TimeoutExpired:
            continue


def _ParsePpm(data):
    fields = []
    at = 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at)
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    if fields[0] != b"P6" or int(fields[3]) != 255:
        raise RigError("not an 8-bit PPM picture")
    width, height = int(fields[1]), int(fields[2])
    pixels = data[at + 1:at + 1 + 3 * width * height]
    if len(pixels) != 3 * width * height:
        raise RigError("truncated PPM picture")
    return width, height, pixels


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("client", _ClientMessage), ("pad", ctypes.c_long * 24)]


def _SendCloseRequest(window):
    """Sends WM_DELETE_WINDOW to a window of $DISPLAY (xdotool 3.2016 has no such command)."""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(_XEvent)]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        raise RigError("cannot open display %s" % os.environ.get("DISPLAY"))
    event = _XEvent()
    event.client.type = 33  # ClientMessage
    event.client.window = int(window, 0)
    event.client.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.client.format = 32
    event.client.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    event.client.data[1] = 0  # CurrentTime
    sent = x11.XSendEvent(display, event.client.window, 0, 0, ctypes.byref(event))
    x11.XSync(display, 0)
    x11.XCloseDisplay(display)
    if not sent:
        raise RigError("XSendEvent refused the close request")


def _Screenshot(options):
    """The viewer run of scripts/run.sh; returns the exit code to leave with."""
    name = os.path.basename(options.program[0])
    with Session(options.program, cwd=os.getcwd(), capture=False) as session:
        try:
            window = session.WaitWindow(options.window, timeout=options.timeout)
        except RigError as error:
            code = session.Poll()
            print("%s: %s" % (name, error), file=sys.stderr)
            return code if code is not None else 1
        deadline = time.monotonic() + options.after
        while session.Running() and time.monotonic() < deadline:
            time.sleep(0.1)
        if not session.Running():
            print("%s: exited with %d before the screenshot" % (name, session.Poll()), file=sys.stderr)
            return session.Poll()
        session.Capture(window, options.png)
        print("%s: screenshot saved to %s" % (name, options.png), file=sys.stderr)
        session.Key("Escape", window=window)
        try:
            return session.Wait(timeout=options.timeout)
        except RigTimeout as error:
            print("%s: %s after Escape; ended it" % (name, error), file=sys.stderr)
            return 1


def Main(argv):
    parser = argparse.ArgumentParser(description="Runs a program under its own Xvfb.")
    commands = parser.add_subparsers(dest="command", required=True)
    shot = commands.add_parser("screenshot", help="save a PNG of the program's window, then press Escape")
    shot.add_argument("--window", required=True, help="window name to wait for")
    shot.add_argument("--after", type=float, default=5, help="seconds between the window and the screenshot")
    shot.add_argument("--png", required=True, help="where the screenshot goes")
    shot.add_argument("--timeout", type=float, default=60, help="seconds to wait for the window, and for the exit")
    shot.add_argument("program", nargs="+", help="the program and its arguments (after --)")
    close = commands.add_parser("close-request", help="send WM_DELETE_WINDOW to a window of $DISPLAY")
    close.add_argument("window", help="window id")
    options = parser.parse_args(argv[1:])
    try:
        if options.command == "close-request":
            _SendCloseRequest(options.window)
            return 0
        code = _Screenshot(options)
        return 128 - code if code < 0 else code  # killed by a signal: the shell's way
    except RigError as error:
        print("rig: %s" % error, file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(Main(sys.argv))
