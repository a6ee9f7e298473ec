"""Without one of the scene program's files start-up ends with 1, before the model is read."""
import sys

import viewer
from viewer import Check


def Case(session):
    code = session.Wait(timeout=viewer.START_TIMEOUT)
    Check(code == 1, "the viewer ended with %d" % code)
    lines = viewer.LogLines(session)
    Check(any(line.startswith("[E]  [Shader] Error while loading shader \"shaders/Scene.frag\"") for line in lines),
          "no error line for the missing shader")
    Check(not any("[Mesh]" in line for line in lines), "the model was read")


if __name__ == "__main__":
    with viewer.Workspace(without=("shaders/Scene.frag",)) as workspace:
        sys.exit(viewer.Run(Case, cwd=workspace.path))
