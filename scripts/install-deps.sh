#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what YRN needs on Debian 12, and fetches Debian's source package of QScintilla (the
# build patches and ships it) into /var/cache/yrn/qscintilla2, adding the deb-src entry that
# needs. Idempotent: installs only packages that are missing, fetches the source only when Debian
# has a version that is not there yet. Needs root or sudo, and the network; a build after it
# needs neither.
# Usage: install-deps.sh [run|all]
#   run  what building and running the program needs
#   all  that, and what the tests, the benchmarks, fuzzing and the package checks need (default)
set -euo pipefail

# Whatever the README's ways need (run.sh, the per-user install, the Debian package), on a fresh
# Debian 12 system; scripts/package-test.sh follows them there.
run_packages=(
  g++ cmake ninja-build patch dpkg-dev
  qt6-base-dev qt6-base-dev-tools qmake6 qt6-translations-l10n
  libgl-dev libfontconfig-dev
  fonts-liberation2
  # cpack's Debian generator sorts the package's files with file.
  file
)
test_packages=(
  pkg-config
  libgtest-dev libbenchmark-dev clang-14 libfuzzer-14-dev
  xvfb xauth xdotool x11-utils x11-xserver-utils imagemagick
  # A window manager, to see where windows land in their frames.
  openbox
  poppler-utils python3 python3-xlib
  # fc-cache: what a whole font cache holds.
  fontconfig
  dbus-daemon dbus-bin at-spi2-core python3-pyatspi
  # File dialogs where Qt sends them to the desktop portal: the portal, its GTK backend, Qt's
  # theme for it, and gdbus to ask the portal directly.
  xdg-desktop-portal xdg-desktop-portal-gtk qt6-xdgdesktopportal-platformtheme libglib2.0-bin
  # The latency benchmark's peer editors.
  featherpad l3afpad
  desktop-file-utils appstream appstream-util debootstrap lintian
)

case "${1:-all}" in
run) packages=("${run_packages[@]}") ;;
all) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
*)
  echo "usage: $0 [run|all]" >&2
  exit 2
  ;;
esac

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

# A deb-src entry beside each deb entry, in Debian 12's deb822 sources or the classic list.
has_deb_src() {
  grep -qsE '^Types:.*deb-src' /etc/apt/sources.list.d/*.sources ||
    grep -qsE '^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list
}
update_needed=false
if ! has_deb_src; then
  echo "Adding deb-src entries to apt's sources (for Debian's source package of QScintilla)"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && "${sudo_cmd[@]}" sed -i -E 's/^Types:[[:space:]]*deb[[:space:]]*$/Types: deb deb-src/' "$f"
  done
  if ! has_deb_src && [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list | "${sudo_cmd[@]}" tee -a /etc/apt/sources.list >/dev/null
  fi
  update_needed=true
fi
if ! apt-cache showsrc qscintilla2 2>/dev/null | grep -q '^Package: qscintilla2'; then
  update_needed=true
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ] || $update_needed; then
  "${sudo_cmd[@]}" apt-get update
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

# QScintilla's source, fetched here, where the network is, into the one folder that every build
# tree reads (the default of YRN_QSCINTILLA_SOURCE): a build then needs no network, and two trees
# share one download. A folder of the system rather than of a home, as this script runs as root
# (or through sudo) in any case: one download serves every user, also after "sudo bash …".
source_cache=/var/cache/yrn/qscintilla2
wanted=$(apt-get source --print-uris --only-source qscintilla2 2>/dev/null | awk -F"'" '/^'"'"'/ {split($3, f, " "); print f[1]}')
if [ -z "$wanted" ]; then
  echo "error: apt knows no source package qscintilla2 (a deb-src entry and apt-get update are needed)" >&2
  exit 1
fi
have_all=true
for f in $wanted; do
  [ -f "$source_cache/$f" ] || have_all=false
done
if ! $have_all; then
  echo "Fetching QScintilla's source package into $source_cache"
  "${sudo_cmd[@]}" rm -rf "$source_cache.new"
  "${sudo_cmd[@]}" mkdir -p "$source_cache.new"
  # apt downloads as its own user where that user may write.
  if id _apt >/dev/null 2>&1; then
    "${sudo_cmd[@]}" chown _apt "$source_cache.new"
  fi
  # Unpacked by each build; only the download is kept. Swapped in whole, so a broken download
  # never passes for a source.
  (cd "$source_cache.new" && "${sudo_cmd[@]}" apt-get source --download-only --only-source -qq qscintilla2)
  "${sudo_cmd[@]}" chown -R root:root "$source_cache.new"
  "${sudo_cmd[@]}" rm -rf "$source_cache"
  "${sudo_cmd[@]}" mv "$source_cache.new" "$source_cache"
fi
