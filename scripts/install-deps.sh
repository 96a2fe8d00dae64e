#!/usr/bin/env bash
# Installs what building, running and testing YRN needs on Debian 12.
# Idempotent: installs only packages that are missing. Needs root or sudo.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libqscintilla2-qt6-dev qt6-translations-l10n
  libgl-dev
  fonts-liberation2
  libgtest-dev libbenchmark-dev clang-14 libfuzzer-14-dev
  xvfb xauth xdotool x11-utils x11-xserver-utils imagemagick
  poppler-utils python3 python3-xlib
  # The latency benchmark: an accessibility bus and client, and the peer editors it measures.
  dbus at-spi2-core python3-pyatspi featherpad l3afpad
  desktop-file-utils appstream debootstrap
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

echo "Installing: ${missing[*]}"
"${sudo_cmd[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
