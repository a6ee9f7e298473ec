#!/usr/bin/env bash
# Installs every Debian package the build, the run and the tests need; skips what is already present.
# Run as root or as a user who may use sudo.
set -euo pipefail

PACKAGES=(
  cmake ninja-build pkg-config g++ git ca-certificates python3
  clang-14 libclang-rt-14-dev
  libsdl2-dev libassimp-dev libfreetype-dev libglm-dev libgtest-dev libgmock-dev libbenchmark-dev
  libembree-dev libsdl2-image-dev libpng-dev libturbojpeg0-dev libgif-dev libtiff-dev libwebp-dev
  python3-glad
  libgl1-mesa-dri libegl-mesa0 libglx-mesa0 libegl-dev libgl-dev
  xvfb xauth xdotool x11-apps x11-utils imagemagick xfonts-base
  fonts-dejavu-core
  assimp-testmodels
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

# Debian's npm conflicts with a Node.js that brings its own npm: any npm on PATH will do.
if ! command -v npm >/dev/null 2>&1; then
  missing+=(npm)
fi

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "setup-packages: missing packages (${missing[*]}); run this script as root or install sudo" >&2
    exit 1
  fi
  SUDO=(sudo)
fi
echo "Installing: ${missing[*]}"
# sudo drops the environment, so the frontend goes on the command line.
APT=("${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get)
"${APT[@]}" update -qq
"${APT[@]}" install -y -qq --no-install-recommends "${missing[@]}"
