#!/bin/sh
# Installs the Debian 12 packages the editor builds, runs and tests with. Skips apt
# entirely when every package is already installed; uses sudo when not run as root.
set -eu

PACKAGES="
  build-essential cmake pkg-config git python3
  libglfw3-dev libimgui-dev libglm-dev libfmt-dev libtinyobjloader-dev liblodepng-dev nlohmann-json3-dev
  zlib1g-dev libx11-dev libxrandr-dev python3-glad googletest libgtest-dev libbenchmark-dev libpng-dev libspng-dev libdeflate-dev libisal-dev libfast-float-dev
  xvfb xauth xdotool x11-utils imagemagick tesseract-ocr libgl1-mesa-dri assimp-utils
  libturbojpeg0-dev libtinygltf-dev
  clang libclang-rt-14-dev valgrind
  librsvg2-bin dpkg-dev file
  desktop-file-utils appstream lintian shared-mime-info libglib2.0-bin man-db
"

missing=""
for package in $PACKAGES; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  case "$status" in
    *"install ok installed"*) ;;
    *) missing="$missing $package" ;;
  esac
done

if [ -z "$missing" ]; then
  echo "All dependencies are installed."
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  SUDO=""
else
  SUDO="sudo"
fi

echo "Installing:$missing"
$SUDO apt-get update -q
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends $missing
