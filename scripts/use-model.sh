#!/usr/bin/env bash
# Makes a model of any format assimp reads the viewer's model: models/sponza.obj, its material library and its
# textures, placed in view. Run from the project root:
#   bash scripts/use-model.sh [--scene | --as-is] [--z-up] FILE
#       an object on a floor in front of the eye (default), a walk-in scene as tall as the atrium, or the
#       coordinates as they are; --z-up first turns a model whose up is +z (many STL and CAD files) upright
#   bash scripts/use-model.sh --sponza
#       the Sponza atrium as the set-up prepares it
# The new models/ is made in a folder beside it and put in place only when complete: on failure models/ stays as
# it was, and the command exits non-zero with one line saying why.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
TOOL=$ROOT/build/ombrelux_use_model
USAGE="usage: bash scripts/use-model.sh [--scene | --as-is] [--z-up] FILE, or bash scripts/use-model.sh --sponza"

fail() {
  echo "use-model: $*" >&2
  exit 1
}

work=
previous=
cleanup() {
  # A models/ moved aside and not yet replaced goes back.
  if [ -n "$previous" ] && [ -e "$previous" ]; then
    if [ ! -e "$ROOT/models" ]; then mv "$previous" "$ROOT/models"; else rm -rf "$previous"; fi
  fi
  if [ -n "$work" ]; then rm -rf "$work"; fi
}
trap cleanup EXIT

# Moves models/ aside, to be put back by cleanup unless what replaces it is complete.
set_models_aside() {
  if [ -e "$ROOT/models" ]; then
    previous=$(mktemp -d "$ROOT/.models-previous.XXXXXX")
    rmdir "$previous"
    mv "$ROOT/models" "$previous"
  fi
}

# The folder set aside is not needed any more.
drop_previous() {
  rm -rf "$previous"
  previous=
}

# Puts the folder $1 in the place of models/ (renames on one file system).
replace_models() {
  chmod 755 "$1"
  set_models_aside
  mv "$1" "$ROOT/models"
  work=
  drop_previous
}

restore_sponza() {
  # The set-up prepares the atrium only where there is no models/sponza.obj; it works in the project root.
  set_models_aside
  local errors
  if ! errors=$(bash "$ROOT/scripts/setup-assets.sh" 2>&1 >/dev/null); then
    rm -rf "$ROOT/models"
    fail "the atrium could not be prepared ($(echo "$errors" | tail -n 1)); models/ is as it was"
  fi
  drop_previous
  echo "use-model: models/ holds the Sponza atrium again, as the set-up prepares it"
}

options=()
case "${1:-}" in
  --sponza)
    [ $# -eq 1 ] || fail "$USAGE"
    restore_sponza
    echo "use-model: run the viewer with: bash scripts/run.sh"
    exit 0
    ;;
  -h | --help)
    echo "$USAGE"
    exit 0
    ;;
esac
while [ $# -gt 1 ]; do
  case "$1" in
    --scene | --as-is | --z-up)
      options+=("$1")
      shift
      ;;
    *) break ;;
  esac
done
case "${1:-}" in -*) fail "$USAGE" ;; esac
[ $# -eq 1 ] || fail "$USAGE"
model=$1
[ -e "$model" ] || fail "$model does not exist"
# models/ is replaced whole: a model inside it would go with it.
case "$(realpath "$model")/" in
  "$(realpath -m "$ROOT/models")"/*) fail "$model is inside models/, which this command replaces: move it out first" ;;
esac

if [ ! -x "$TOOL" ]; then
  echo "use-model: building the converter first (scripts/build.sh)"
  bash "$ROOT/scripts/build.sh" >/dev/null || fail "the build failed: run bash scripts/build.sh to see why"
else
  # A tool built before the sources last changed is brought up to date (nothing to do otherwise).
  cmake --build "$ROOT/build" --target ombrelux_use_model >/dev/null ||
    fail "the converter's build failed: run bash scripts/build.sh to see why"
fi

work=$(mktemp -d "$ROOT/.models-new.XXXXXX")
"$TOOL" "${options[@]}" "$model" "$work" || exit 1
cat >"$work/SOURCE.txt" <<TEXT
Written by scripts/use-model.sh ${options[*]} from $(cd "$(dirname "$model")" && pwd)/$(basename "$model").
Get the Sponza atrium back with: bash scripts/use-model.sh --sponza
TEXT
replace_models "$work"
echo "use-model: models/ now holds $(basename "$model"); run the viewer with: bash scripts/run.sh"
