"""What the end-to-end cases of scripts/use-model.sh share: a project root of their own in which the command
writes models/ (the scripts, shaders and font of the project, the build of the program under test), and the
command's run."""
import os
import subprocess

import rig
import viewer

SCRIPT_TIMEOUT = 120


class Workspace(viewer.Workspace):
    """A temporary project root without models/: the command's own build is the one beside the program."""

    def __init__(self):
        super().__init__(without=("models",))
        os.rmdir(os.path.join(self.path, "models"))
        os.symlink(os.path.join(rig.ROOT, "scripts"), os.path.join(self.path, "scripts"))
        os.symlink(os.path.dirname(viewer.PROGRAM), os.path.join(self.path, "build"))

    def Models(self):
        return os.path.join(self.path, "models")


def UseModel(workspace, *arguments):
    """(exit code, standard output, standard error) of the command run in the workspace."""
    done = subprocess.run(["bash", os.path.join(workspace.path, "scripts", "use-model.sh")] + list(arguments),
                          cwd=workspace.path, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=SCRIPT_TIMEOUT)
    return done.returncode, done.stdout.decode("utf-8", "replace"), done.stderr.decode("utf-8", "replace")


def Snapshot(folder):
    """Every file under folder with its bytes, and every folder, by relative path; None when folder is missing."""
    if not os.path.isdir(folder):
        return None
    files = {}
    for at, folders, names in os.walk(folder):
        for name in folders:
            files[os.path.relpath(os.path.join(at, name), folder) + "/"] = None
        for name in names:
            with open(os.path.join(at, name), "rb") as f:
                files[os.path.relpath(os.path.join(at, name), folder)] = f.read()
    return files


def Report(failures):
    """Prints each failure and the verdict; the test's exit code."""
    for failure in failures:
        print("FAILED " + failure)
    print("passed" if not failures else "failed")
    return 1 if failures else 0
