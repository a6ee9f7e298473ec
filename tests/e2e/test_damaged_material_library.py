"""A material library that would crash the importer: the model's error box, exit 1, and the refusal as the reason."""
import os
import sys

import rig
import test_missing_model
import viewer
from viewer import Check

FIXTURES = os.path.join(rig.ROOT, "tests", "fixtures", "models")
LINE = ('[E]  [Mesh] Error while loading "models/sponza.obj": material library "models/sponza.mtl", line 1: '
        '"map_Kd" comes before any newmtl ')


def Case(session):
    test_missing_model.Case(session)
    errors = [line for line in viewer.LogLines(session) if line.startswith("[E]")]
    Check(errors == [LINE], "the log's errors are not the refusal alone: %s" % errors)


if __name__ == "__main__":
    with viewer.Workspace(without=("models",)) as workspace:
        for name, extension in (("sponza", ".obj"), ("sponza", ".mtl")):
            os.symlink(os.path.join(FIXTURES, "texture_before_newmtl" + extension),
                       os.path.join(workspace.path, "models", name + extension))
        sys.exit(viewer.Run(Case, cwd=workspace.path))
