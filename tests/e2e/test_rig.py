#!/usr/bin/env python3
"""Checks the end-to-end rig on small X programs (xmessage, xlogo) and python, not on the viewer."""
import os
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import rig  # noqa: E402

RIG = os.path.abspath(rig.__file__)
# Escape ends this xmessage with 5, as Escape ends the viewer.
XMESSAGE_ESCAPE = ["xmessage", "-xrm", "*translations: #override <Key>Escape: exit(5)", "rig"]


def Gone(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return True
    return False


class ProgramTest(unittest.TestCase):
    def test_collects_output_and_exit_code_in_given_cwd_and_env(self):
        script = ("import os, sys; print(os.getcwd()); print(os.environ['RIG_PROBE']); print(os.environ['DISPLAY']);"
                  "print('to stderr', file=sys.stderr); sys.exit(7)")
        with tempfile.TemporaryDirectory() as cwd:
            env = dict(os.environ, RIG_PROBE="probe-value")
            with rig.Session([sys.executable, "-c", script], cwd=cwd, env=env) as s:
                self.assertEqual(s.Wait(timeout=10), 7)
                self.assertEqual(s.Stdout().split(), [os.path.realpath(cwd), "probe-value", s.display])
                self.assertEqual(s.Stderr(), "to stderr\n")

    def test_every_session_has_its_own_server(self):
        with rig.Session(["sleep", "30"]) as first, rig.Session(["sleep", "30"]) as second:
            self.assertNotEqual(first.display, second.display)
            self.assertTrue(first.display.startswith(":"))

    def test_sessions_started_at_once_get_servers_of_their_own(self):
        # Each thread closes its own session: the server ends with the thread that started it.
        count = 6
        ready = threading.Barrier(count + 1)
        checked = threading.Event()
        displays, failures = [], []

        def Run():
            try:
                with rig.Session(["sleep", "30"]) as s:
                    displays.append(s.display)
                    ready.wait(timeout=60)
                    checked.wait(timeout=60)
            except Exception as error:  # reported below, in the test's own thread
                failures.append(error)
                ready.abort()

        threads = [threading.Thread(target=Run) for _ in range(count)]
        for t in threads:
            t.start()
        try:
            ready.wait(timeout=60)
        except threading.BrokenBarrierError:
            pass
        checked.set()
        for t in threads:
            t.join(timeout=60)
        self.assertEqual(failures, [])
        self.assertEqual(len(set(displays)), count, displays)

    def test_server_ends_when_the_rig_is_killed(self):
        script = ("import sys, time; sys.path.insert(0, %r); import rig\n"
                  "s = rig.Session(['sleep', '60']); s.Start(); print(s.display, s.pid, flush=True); time.sleep(60)"
                  % os.path.dirname(RIG))
        holder = subprocess.Popen([sys.executable, "-c", script], stdout=subprocess.PIPE, text=True)
        display, program = holder.stdout.readline().split()
        self.addCleanup(os.kill, int(program), signal.SIGKILL)
        socket = "/tmp/.X11-unix/X" + display.lstrip(":")
        self.assertTrue(os.path.exists(socket), display)
        holder.kill()
        holder.wait(timeout=10)
        holder.stdout.close()
        deadline = time.monotonic() + 10
        while os.path.exists(socket) and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertFalse(os.path.exists(socket))

    def test_close_ends_program_and_server_even_when_term_is_ignored(self):
        stubborn = "import signal, time; signal.signal(signal.SIGTERM, signal.SIG_IGN); time.sleep(60)"
        s = rig.Session([sys.executable, "-c", stubborn])
        s.Start()
        socket = "/tmp/.X11-unix/X" + s.display.lstrip(":")
        self.assertTrue(os.path.exists(socket))
        pid, auth = s.pid, s.xauthority
        s.Close()
        self.assertTrue(Gone(pid))
        self.assertFalse(os.path.exists(socket))
        self.assertFalse(os.path.exists(auth))

    def test_wait_times_out_on_a_running_program(self):
        with rig.Session(["sleep", "30"]) as s:
            with self.assertRaises(rig.RigTimeout):
                s.Wait(timeout=0.5)
            self.assertTrue(s.Running())

    def test_unstartable_program_is_an_error(self):
        with self.assertRaises(rig.RigError):
            rig.Session(["/nonexistent/program"]).Start()


class WindowTest(unittest.TestCase):
    def test_wait_window_times_out_within_its_limit(self):
        with rig.Session(["sleep", "30"]) as s:
            started = time.monotonic()
            with self.assertRaises(rig.RigTimeout):
                s.WaitWindow("no such window", timeout=1)
            self.assertLess(time.monotonic() - started, 5)

    def test_wait_window_reports_a_program_that_exits_first(self):
        with rig.Session(["sh", "-c", "exit 4"]) as s:
            with self.assertRaisesRegex(rig.RigError, "exited with 4"):
                s.WaitWindow("xlogo", timeout=10)

    def test_name_must_match_whole(self):
        with rig.Session(["xlogo"]) as s:
            s.WaitWindow("xlogo", timeout=10)
            self.assertEqual(s.FindWindows("xlog"), [])
            self.assertEqual(s.FindWindows("x.ogo"), [])

    def test_key_reaches_the_window(self):
        with rig.Session(["xmessage", "-buttons", "yes:3,no:4", "-default", "yes", "rig"]) as s:
            window = s.WaitWindow("xmessage", timeout=10)
            s.Key("Return", window=window)
            self.assertEqual(s.Wait(timeout=10), 3)

    def test_close_request_ends_the_program_normally(self):
        with rig.Session(["xlogo"]) as s:
            s.CloseWindow(s.WaitWindow("xlogo", timeout=10))
            self.assertEqual(s.Wait(timeout=10), 0)

    def test_mouse_moves_relative(self):
        with rig.Session(["xlogo"]) as s:
            s.WaitWindow("xlogo", timeout=10)
            x, y = s.PointerPosition()
            s.MoveMouse(25, -15)
            self.assertEqual(s.PointerPosition(), (x + 25, y - 15))

    def test_capture_reads_window_and_screen_pixels(self):
        with rig.Session(["xlogo", "-bg", "red", "-fg", "blue", "-geometry", "200x150+10+20"]) as s:
            window = s.WaitWindow("xlogo", timeout=10)
            self.assertEqual(s.Geometry(window), (10, 20, 200, 150))
            image = s.Capture(window)
            self.assertEqual((image.width, image.height), (200, 150))
            self.assertEqual(image.Pixel(0, 0), (255, 0, 0))
            # The logo is drawn in the foreground colour, the rest is background: only the two occur.
            red, green, blue = image.Mean(0, 0, 200, 150)
            self.assertEqual(green, 0)
            self.assertAlmostEqual(red + blue, 255, places=6)
            self.assertGreater(blue, 10)
            screen = s.Capture()
            self.assertEqual((screen.width, screen.height), (1920, 1080))
            self.assertEqual(screen.Pixel(15, 25), (255, 0, 0))
            for outside in (lambda: image.Pixel(200, 0), lambda: image.Mean(0, 0, 201, 1)):
                with self.assertRaises(rig.RigError):
                    outside()


class ScreenshotCommandTest(unittest.TestCase):
    def Run(self, *arguments):
        return subprocess.run([sys.executable, RIG, "screenshot", "--window", "xmessage", "--after", "0.5"]
                              + list(arguments), stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)

    def test_saves_png_then_escape_gives_the_exit_code(self):
        with tempfile.TemporaryDirectory() as folder:
            png = os.path.join(folder, "shots", "window.png")
            done = self.Run("--png", png, "--", *XMESSAGE_ESCAPE)
            self.assertEqual(done.returncode, 5, done.stderr)
            with open(png, "rb") as f:
                self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")
            self.assertGreater(rig.Image(png).width, 0)

    def test_program_that_exits_without_window_gives_its_code(self):
        with tempfile.TemporaryDirectory() as folder:
            done = self.Run("--png", os.path.join(folder, "x.png"), "--", "sh", "-c", "exit 4")
            self.assertEqual(done.returncode, 4)
            self.assertFalse(os.path.exists(os.path.join(folder, "x.png")))

    def test_window_that_never_appears_fails_in_time(self):
        with tempfile.TemporaryDirectory() as folder:
            started = time.monotonic()
            done = self.Run("--png", os.path.join(folder, "x.png"), "--timeout", "1", "--", "sleep", "30")
            self.assertEqual(done.returncode, 1)
            self.assertIn(b"no window \"xmessage\"", done.stderr)
            self.assertLess(time.monotonic() - started, 20)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
