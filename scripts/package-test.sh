#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package and builds it again from a copy of the source in another folder, with
# the other generator, into a build folder outside the copy: the two must be the same byte for
# byte. Checks it with lintian and installs it on a clean Debian 12 system
# made with debootstrap (apt-get install ./yrn_….deb, one step, as the README says), then starts
# the installed program as a user on a private X server and checks that its window appears and
# that closing it ends it. Needs root.
set -euo pipefail
cd "$(dirname "$0")/.."
root=${YRN_CHROOT:-/tmp/yrn-clean-system}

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
    mountpoint -q "$root/$m" && umount "$root/$m" || true
  done
}
trap unmount EXIT
echo "== A clean Debian 12 system in $root"
unmount
rm -rf "$root"
debootstrap --variant=minbase bookworm "$root" "$mirror" >/dev/null
mount -t proc proc "$root/proc"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
mkdir -p "$root/tmp/.X11-unix"
mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"

echo "== apt-get install ./yrn.deb"
cp "$deb" "$root/tmp/yrn.deb"
chmod 644 "$root/tmp/yrn.deb"
chroot "$root" apt-get update -qq
DEBIAN_FRONTEND=noninteractive chroot "$root" sh -c \
  'cd /tmp && apt-get install -y -qq --no-install-recommends ./yrn.deb' >/dev/null
chroot "$root" dpkg -s yrn | grep -E '^(Status|Version)'
# What the package recommends is there to be installed.
chroot "$root" apt-get install -s -qq "$(dpkg-deb -f "$deb" Recommends)" >/dev/null

echo "== The installed program on Xvfb"
/usr/bin/python3 tests/e2e/installed_test.py "$root"
