#!/usr/bin/env python3
"""Fits an OBJ model to the viewer, and checks a prepared one.

  prepare-model.py prepare SOURCE_OBJ DEST_DIR ROOT [SCALE]
      Writes DEST_DIR/<name>.obj with every vertex position multiplied by SCALE (exact decimal
      arithmetic), its material library under the name the .obj's mtllib line uses, and every
      texture the library names. Texture paths are matched case-insensitively to the files that
      exist (backslashes taken as separators) and rewritten relative to ROOT, the folder the
      viewer runs in. The .obj is written last and atomically, so a model that is there is whole.
  prepare-model.py verify OBJ ROOT
      Checks that the .obj's material libraries exist beside it and that every map_Kd path of
      them names an existing file from ROOT. Exit code 0 when all is well, 1 otherwise.
"""
import os
import shutil
import sys
from decimal import Decimal, InvalidOperation

# Material statements whose last word is a texture file.
TEXTURE_KEYWORDS = {"map_ka", "map_kd", "map_ks", "map_ns", "map_d", "map_bump", "bump", "disp", "decal",
                    "refl", "map_ke", "map_refl"}


class PrepareError(Exception):
    pass


def ResolveCaseless(folder, relative):
    """The existing path under folder that matches relative, case ignored; None when none does."""
    current = folder
    for part in relative.replace("\\", "/").split("/"):
        if part in ("", "."):
            continue
        if part == ".." or not os.path.isdir(current):
            return None
        names = os.listdir(current)
        match = part if part in names else next((n for n in sorted(names) if n.lower() == part.lower()), None)
        if match is None:
            return None
        current = os.path.join(current, match)
    return current if os.path.isfile(current) else None


def Statement(line):
    """(keyword in lower case, rest of the line) of an OBJ or MTL line."""
    words = line.strip().split(None, 1)
    if not words:
        return "", ""
    return words[0].lower(), (words[1] if len(words) > 1 else "")


def ScaleVertex(line, scale):
    keyword, rest = line.split(None, 1)
    values = rest.split()
    try:
        scaled = [str(Decimal(v) * scale) for v in values[:3]]
    except InvalidOperation:
        raise PrepareError("bad vertex line: %s" % line.strip())
    return " ".join([keyword] + scaled + values[3:]) + "\n"


def MaterialLibraries(obj_lines):
    return [rest.strip() for keyword, rest in map(Statement, obj_lines) if keyword == "mtllib" and rest.strip()]


def PrepareLibrary(source_mtl, dest_dir, root):
    """The library's lines with their texture paths rewritten; copies each texture into dest_dir."""
    source_dir = os.path.dirname(source_mtl)
    prefix = os.path.relpath(dest_dir, root)
    lines = []
    with open(source_mtl, encoding="latin-1", newline=None) as f:
        for line in f:
            keyword, rest = Statement(line)
            if keyword in TEXTURE_KEYWORDS and rest.strip():
                words = rest.split()
                found = ResolveCaseless(source_dir, words[-1])
                if found is None:
                    raise PrepareError("%s names %s, which does not exist" % (source_mtl, words[-1]))
                relative = os.path.relpath(found, source_dir)
                target = os.path.join(dest_dir, relative)
                os.makedirs(os.path.dirname(target), exist_ok=True)
                shutil.copyfile(found, target)
                indent = line[:len(line) - len(line.lstrip())]
                path = os.path.join(prefix, relative).replace(os.sep, "/")
                line = "%s%s %s\n" % (indent, line.split()[0], " ".join(words[:-1] + [path]))
            lines.append(line)
    return lines


def WriteAtomically(path, lines):
    temporary = path + ".tmp"
    with open(temporary, "w", encoding="latin-1", newline="\n") as f:
        f.writelines(lines)
    os.replace(temporary, path)


def Prepare(source_obj, dest_dir, root, scale):
    os.makedirs(dest_dir, exist_ok=True)
    with open(source_obj, encoding="latin-1", newline=None) as f:
        obj_lines = [ScaleVertex(line, scale) if Statement(line)[0] == "v" else line for line in f]
    for name in MaterialLibraries(obj_lines):
        source_mtl = ResolveCaseless(os.path.dirname(source_obj), name)
        if source_mtl is None:
            raise PrepareError("%s names the material library %s, which does not exist" % (source_obj, name))
        # The importer opens the library by the name in the mtllib line, beside the model.
        WriteAtomically(os.path.join(dest_dir, name.replace("\\", "/")), PrepareLibrary(source_mtl, dest_dir, root))
    WriteAtomically(os.path.join(dest_dir, os.path.basename(source_obj)), obj_lines)


def Verify(obj, root):
    """The problems of a prepared model, one text each."""
    problems = []
    with open(obj, encoding="latin-1", newline=None) as f:
        libraries = MaterialLibraries(f)
    for name in libraries:
        mtl = os.path.join(os.path.dirname(obj), name)
        if not os.path.isfile(mtl):
            problems.append("material library %s does not exist" % mtl)
            continue
        with open(mtl, encoding="latin-1", newline=None) as f:
            for number, line in enumerate(f, 1):
                keyword, rest = Statement(line)
                if keyword == "map_kd" and not os.path.isfile(os.path.join(root, rest.split()[-1])):
                    problems.append("%s:%d: %s does not exist" % (mtl, number, rest.split()[-1]))
    return problems


def Main(argv):
    try:
        if len(argv) in (5, 6) and argv[1] == "prepare":
            Prepare(argv[2], argv[3], argv[4], Decimal(argv[5]) if len(argv) == 6 else Decimal(100))
            problems = Verify(os.path.join(argv[3], os.path.basename(argv[2])), argv[4])
        elif len(argv) == 4 and argv[1] == "verify":
            problems = Verify(argv[2], argv[3])
        else:
            print(__doc__, file=sys.stderr)
            return 2
    except (OSError, PrepareError, InvalidOperation) as error:
        print("prepare-model: %s" % error, file=sys.stderr)
        return 1
    for problem in problems:
        print("prepare-model: %s" % problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(Main(sys.argv))
