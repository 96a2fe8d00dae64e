#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package and builds it again from a copy of the source in another folder, with
# the other generator, into a build folder outside the copy: the two must be the same byte for
# byte. Checks it with lintian and installs it on a clean Debian 12 system made with debootstrap
# (apt-get install ./yrn_….deb, one step, as the README says), then starts the installed program
# as a user on a private X server and checks that its window appears and that closing it ends
# it. Then, in that system, a new user with sudo follows the README's ways from the start
# (tests/install/readme-ways.sh). Runs as root or as a user with sudo: what needs root (the clean system) goes through sudo,
# and the builds stay the caller's. A failure says where it happened.
set -euo pipefail
cd "$(dirname "$0")/.."
root=${YRN_CHROOT:-/tmp/yrn-clean-system}
trap 'echo "error: the package test stopped (status $?) at: $BASH_COMMAND" >&2' ERR

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "error: the clean system needs root: run this as root or as a user with sudo" >&2
    exit 1
  fi
  as_root=(sudo)
fi

# One commit, one package: the file times and the release date are the last commit's.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
  export SOURCE_DATE_EPOCH
fi
# A folder configured before without the time reads it now (the release date).
if [ -f build/CMakeCache.txt ]; then
  cmake -S . -B build >/dev/null
fi
bash scripts/build.sh build
(cd build && rm -f yrn_*.deb && cpack -G DEB >/dev/null)
deb=$(ls build/yrn_*.deb)
echo "== Package: $deb"
dpkg-deb -f "$deb" Depends

# The same source elsewhere gives the same package: another folder (so no path of the first one
# may reach the package), a build folder outside it, the other generator, and packed a while
# later (no file time of the build's moment). The copy takes the tree as it is, without the build
# folders; the QScintilla built above serves it.
generator=$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' build/CMakeCache.txt)
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' build/CMakeCache.txt)
other=Ninja
if [ "$generator" = Ninja ]; then
  other="Unix Makefiles"
fi
echo "== The same package again, byte for byte: a copy elsewhere, built outside it with $other"
elsewhere=$(mktemp -d "${TMPDIR:-/tmp}/yrn-elsewhere.XXXXXX")
mkdir "$elsewhere/yrn-copy"
tar -c --exclude-tag-all=CMakeCache.txt --exclude=./.git . | tar -x -C "$elsewhere/yrn-copy"
cmake -S "$elsewhere/yrn-copy" -B "$elsewhere/out" -G "$other" -DCMAKE_BUILD_TYPE="$build_type" \
  -DYRN_QSCINTILLA_DIR="$PWD/build/qscintilla" >/dev/null
cmake --build "$elsewhere/out" --parallel "$(nproc)" >/dev/null
(cd "$elsewhere/out" && cpack -G DEB >/dev/null)
cmp "$deb" "$elsewhere/out/$(basename "$deb")"
rm -rf "$elsewhere"

echo "== Validators"
desktop-file-validate build/yrn.desktop
appstreamcli validate --no-net build/yrn.metainfo.xml
appstream-util validate-strict --nonet build/yrn.metainfo.xml

echo "== lintian"
# The package's own overrides name what the key's place beside the program makes unavoidable
# (a folder of its own in /opt). The maintainer address is a placeholder until the team has a
# public one; lintian's complaint about it is left out here, and only here.
lintian --fail-on error,warning --suppress-tags bogus-mail-host,bogus-mail-host-in-debian-changelog \
  "$deb"
# The program and its QScintilla are hardened alike; lintian's tags for that are information only,
# which the run above lets pass. Its fortify check looks only for checked calls of the functions
# in its list, of which the program has none to make (its read and pread learn their sizes at run
# time): that tag is asked of the library, not of the program.
hardening=$(lintian --display-info \
  --tags hardening-no-bindnow,hardening-no-fortify-functions,hardening-no-relro "$deb" |
  grep -v 'hardening-no-fortify-functions \[opt/yrn/yrn\]$' || true)
if [ -n "$hardening" ]; then
  echo "$hardening" >&2
  echo "error: lintian finds code in the package built without the hardening options" >&2
  exit 1
fi

# The same package mirror as this machine's own package sources.
mirror=$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/*.sources 2>/dev/null | head -n 1)
[ -n "$mirror" ] || mirror=$(awk '/^deb /{print $2; exit}' /etc/apt/sources.list)

unmount() {
  for m in tmp/.X11-unix dev/pts dev proc; do
    if mountpoint -q "$root/$m"; then
      "${as_root[@]}" umount "$root/$m" || true
    fi
  done
}
trap unmount EXIT
in_root() {
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive chroot "$root" "$@"
}
echo "== A clean Debian 12 system in $root"
unmount
"${as_root[@]}" rm -rf "$root"
log=build/debootstrap.log
if ! "${as_root[@]}" debootstrap --variant=minbase bookworm "$root" "$mirror" >"$log" 2>&1; then
  tail -n 20 "$log" >&2
  echo "error: debootstrap could not make a clean system in $root from $mirror (all of its" \
    "output: $log)" >&2
  exit 1
fi
"${as_root[@]}" mount -t proc proc "$root/proc"
"${as_root[@]}" mount --bind /dev "$root/dev"
"${as_root[@]}" mount --bind /dev/pts "$root/dev/pts"
"${as_root[@]}" mkdir -p "$root/tmp/.X11-unix"
"${as_root[@]}" mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"

echo "== apt-get install ./yrn.deb"
"${as_root[@]}" install -m 644 "$deb" "$root/tmp/yrn.deb"
in_root apt-get update -qq
in_root sh -c 'cd /tmp && apt-get install -y -qq --no-install-recommends ./yrn.deb' >/dev/null
in_root dpkg -s yrn | grep -E '^(Status|Version)'
# What the package recommends is there to be installed.
in_root apt-get install -s -qq "$(dpkg-deb -f "$deb" Recommends)" >/dev/null

echo "== The installed program on Xvfb"
"${as_root[@]}" /usr/bin/python3 -B tests/e2e/installed_test.py "$root"

echo "== The README's ways in the clean system, as a new user with sudo"
# The package goes, so that the README's own package is installed afresh; the user has sudo
# without a password, as nobody is there to type one.
in_root apt-get purge -y -qq yrn >/dev/null
in_root apt-get install -y -qq --no-install-recommends sudo >/dev/null
builder=yrn-builder
in_root useradd --create-home --shell /bin/bash "$builder"
echo "$builder ALL=(ALL) NOPASSWD: ALL" | in_root tee "/etc/sudoers.d/$builder" >/dev/null
in_root chmod 440 "/etc/sudoers.d/$builder"
# The tree as it is, as the user's own copy, without the build folders.
tar -c --exclude-tag-all=CMakeCache.txt --exclude=./.git . |
  in_root su "$builder" -c "mkdir ~/yrn && tar -x -C ~/yrn"
in_root su --login "$builder" -c \
  "SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH bash ~/yrn/tests/install/readme-ways.sh"
