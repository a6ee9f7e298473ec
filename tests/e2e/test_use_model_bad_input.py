"""scripts/use-model.sh given what is not a model it can use (a picture, a file that does not exist, an empty OBJ,
an OBJ of points only, a glTF with corners at infinity, the model in models/ itself, which the command replaces,
no file at all): it exits non-zero with one line saying why, and models/ stays as it was, byte for byte, with
nothing left beside it. A model whose texture is missing is still written, with a warning naming the texture, and
so is one whose textures lie out of its folder, which are not read."""
import os
import shutil
import sys

import rig
import use_model
from viewer import Check

PICTURE = os.path.join(rig.ROOT, "tests", "fixtures", "images", "picture.png")
MODEL = "/usr/share/assimp/models/glTF2/BoxTextured-glTF-Binary/BoxTextured.glb"


def Cases(folder):
    """(what, arguments, a piece of the line expected)"""
    empty = os.path.join(folder, "empty.obj")
    points = os.path.join(folder, "points.obj")
    open(empty, "w").close()
    with open(points, "w") as out:
        out.write("v 0 0 0\nv 1 0 0\nv 0 1 0\np 1 2 3\n")
    return (
        ("a picture", [PICTURE], "assimp cannot read " + PICTURE),
        ("a missing file", [os.path.join(folder, "nothing.glb")], "nothing.glb does not exist"),
        ("an empty OBJ", [empty], "assimp cannot read " + empty),
        ("points only", [points], "has no triangles to show"),
        ("corners at infinity", ["/usr/share/assimp/models/glTF2/BoxWithInfinites-glTF-Binary/BoxWithInfinites.glb"],
         "36 triangle corners at infinity or not a number"),
        ("a model inside models/", ["models/sponza.obj"], "models/sponza.obj is inside models/"),
        ("no file", [], "usage:"),
        ("two files", ["--scene", MODEL, MODEL], "usage:"),
    )


def MissingTexture(workspace, folder):
    model = os.path.join(folder, "plain.obj")
    with open(os.path.join(folder, "plain.mtl"), "w") as out:
        out.write("newmtl plain\nKd 1 1 1\nmap_Kd maps\\Gone.png\n")
    with open(model, "w") as out:
        out.write("mtllib plain.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl plain\nf 1 2 3\n")
    code, out, err = use_model.UseModel(workspace, model)
    with open(os.path.join(workspace.Models(), "sponza.mtl")) as f:
        library = f.read()
    failures = []
    if code != 0 or "warning: texture maps\\Gone.png not found" not in out:
        failures.append("a missing texture: exit code %d, said %s%s" % (code, out, err))
    # The viewer names the miss when it loads the model.
    if "map_Kd models/Gone.png" not in library:
        failures.append("a missing texture: the library does not name it: %s" % library)
    return failures


def OutsideTexture(workspace, folder):
    """A texture named out of the model's folder is not read, and one named as an SVG is not given to ImageMagick,
    which would read the files it names: the model is written without them."""
    model_folder = os.path.join(folder, "inside")
    os.makedirs(model_folder)
    shutil.copy(PICTURE, os.path.join(folder, "beside.png"))
    os.symlink(PICTURE, os.path.join(model_folder, "linked.png"))
    with open(os.path.join(model_folder, "drawing.svg"), "w") as out:
        out.write('<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"><rect width="8" height="8"/></svg>\n')
    model = os.path.join(model_folder, "out.obj")
    with open(os.path.join(model_folder, "out.mtl"), "w") as out:
        for name, path in (("up", "../beside.png"), ("absolute", PICTURE), ("linked", "linked.png"),
                           ("drawing", "drawing.svg")):
            out.write("newmtl %s\nKd 1 1 1\nmap_Kd %s\n" % (name, path))
    with open(model, "w") as out:
        out.write("mtllib out.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\n")
        out.write("".join("usemtl %s\nf 1 2 3\n" % name for name in ("up", "absolute", "linked", "drawing")))
    code, out, err = use_model.UseModel(workspace, model)
    failures = []
    if code != 0 or out.count("lies outside the model's folder") != 3 or "drawing.svg (" not in out:
        failures.append("textures out of the folder: exit code %d, said %s%s" % (code, out, err))
    written = sorted(name for name in os.listdir(workspace.Models()) if not name.startswith("sponza."))
    if written != ["SOURCE.txt"]:
        failures.append("textures out of the folder: models/ holds %s" % written)
    return failures


def Main():
    failures = []
    with use_model.Workspace() as workspace:
        code, out, err = use_model.UseModel(workspace, MODEL)
        Check(code == 0, "the command could not write a model to start from: %s%s" % (out, err))
        before = use_model.Snapshot(workspace.Models())
        entries = sorted(os.listdir(workspace.path))
        downloads = os.path.join(workspace.path, "downloads")
        os.mkdir(downloads)
        for what, arguments, expected in Cases(downloads):
            code, out, err = use_model.UseModel(workspace, *arguments)
            said = (out + err).splitlines()
            print("%s: %s" % (what, said))
            if code == 0:
                failures.append("%s: exit code 0" % what)
            if len(said) != 1 or not said[0].startswith("use-model: ") or expected not in said[0]:
                failures.append("%s: said %s, not one line with \"%s\"" % (what, said, expected))
            if use_model.Snapshot(workspace.Models()) != before:
                failures.append("%s: models/ changed" % what)
            left = sorted(set(os.listdir(workspace.path)) - {"downloads"})
            if left != entries:
                failures.append("%s: left %s in the project root" % (what, sorted(set(left) - set(entries))))
        failures += MissingTexture(workspace, downloads)
        failures += OutsideTexture(workspace, downloads)
    return use_model.Report(failures)


if __name__ == "__main__":
    sys.exit(Main())
