#!/usr/bin/env bash
# Installs the Debian packages Tessaro builds and runs with, only those that are missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config clang libclang-rt-14-dev
  qt6-base-dev libgl-dev
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-tools
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-ugly
  gstreamer1.0-plugins-bad gstreamer1.0-libav gstreamer1.0-plugins-base-apps timgm6mb-soundfont
  libjpeg62-turbo-dev libpng-dev libtiff-dev zlib1g-dev libxml2-dev
  imagemagick libvips-tools gifsicle libtiff-tools libjpeg-turbo-progs
  libgtest-dev libgmock-dev libbenchmark-dev libvips-dev
  python3 python3-olefile libgsf-bin shared-mime-info desktop-file-utils libglib2.0-bin
  xvfb xauth x11-apps x11-utils openbox
  fonts-liberation2 poppler-utils cups printer-driver-cups-pdf
  libxml2-utils linkchecker chromium strace
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
