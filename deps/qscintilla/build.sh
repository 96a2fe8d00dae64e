#!/usr/bin/env bash
# Builds the QScintilla that YRN ships: Debian's source package of qscintilla2 with the patches
# beside this script, as the Qt 6 library OUT/lib/libqscintilla2_qt6.so.15 and its headers in
# OUT/include/Qsci. Does nothing when OUT already holds a build of these patches on this source.
# Never uses the network: scripts/install-deps.sh fetches the source beforehand.
# Usage: build.sh OUT SOURCE
#   SOURCE  the source package's .dsc, a folder holding one (the newest is taken), or an
#           unpacked source tree: Debian's, or QScintilla's own without debian/
# Environment:
#   YRN_QSCINTILLA_JOBS  compilers to run at once (default: the job limit of the make or ninja
#                        that runs this script, else the number of processors)
#   YRN_CXX_LAUNCHER     a command put before the compiler, such as ccache
#   YRN_HARDENING_CXXFLAGS, YRN_HARDENING_LDFLAGS
#                        the hardening options that YRN's own code is compiled and linked with
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$1
source=$2
stamp="$out/stamp"
library="$out/lib/libqscintilla2_qt6.so.15"

missing_source() {
  cat >&2 <<MSG
error: QScintilla's source is not at "$source" (YRN_QSCINTILLA_SOURCE).
Fetch it with "bash scripts/install-deps.sh run" (as root or with sudo; it needs the network),
or configure with -DYRN_QSCINTILLA_SOURCE= set to Debian's qscintilla2 source: its .dsc beside
its tar files, or a folder holding them, or an unpacked source tree.
MSG
  exit 1
}

# The version an unpacked tree holds, as its own header says.
tree_version() {
  sed -n 's/^#define QSCINTILLA_VERSION_STR *"\(.*\)".*/\1/p' "$1/src/Qsci/qsciglobal.h" 2>/dev/null
}

# The source, and what tells it apart from another one: the .dsc's checksum, or the first line
# of an unpacked Debian tree's debian/changelog, or an upstream tree's version.
dsc="" tree="" source_id=""
if [ -f "$source" ] && [[ "$source" == *.dsc ]]; then
  dsc=$source
elif [ -f "$source/src/qscintilla.pro" ]; then
  tree=$source
  if [ -f "$source/debian/changelog" ]; then
    source_id="tree $(head -n 1 "$source/debian/changelog")"
  else
    source_id="tree QScintilla $(tree_version "$source")"
  fi
elif [ -d "$source" ]; then
  dsc=$(find "$source" -maxdepth 1 -name 'qscintilla2_*.dsc' | sort -V | tail -n 1)
fi
[ -z "$dsc" ] || source_id="dsc $(sha256sum <"$dsc" | cut -c1-16)"

want_patches=$( (cat "$here"/*.patch "$here/build.sh"
  echo "${YRN_HARDENING_CXXFLAGS:-}|${YRN_HARDENING_LDFLAGS:-}") | sha256sum | cut -c1-16)
if [ -f "$stamp" ] && [ -f "$library" ] && [ "$(sed -n 1p "$stamp")" = "$want_patches" ]; then
  # A build of these patches with no source at hand (a shared build folder) is used as it is.
  if [ -z "$source_id" ] || [ "$(sed -n 2p "$stamp")" = "$source_id" ]; then
    exit 0
  fi
fi
[ -n "$source_id" ] || missing_source

work="$out/work"
rm -rf "$work" "$out/lib" "$out/include" "$stamp"
mkdir -p "$work/build" "$out/lib" "$out/include/Qsci"

if [ -n "$dsc" ]; then
  echo "== QScintilla: unpacking $(basename "$dsc")"
  if ! dpkg-source --no-copy -x "$dsc" "$work/source" >"$work/unpack.log" 2>&1; then
    tail -n 5 "$work/unpack.log" >&2
    echo "error: could not unpack $dsc (dpkg-source -x; the source package needs dpkg-dev)" >&2
    exit 1
  fi
else
  echo "== QScintilla: copying the unpacked source $tree"
  cp -a "$tree" "$work/source"
fi
source_dir="$work/source"
# The package's copyright file takes the source's: Debian's, or for QScintilla's own tree (which
# has none) its licence and the notices of its main headers. Found before anything is compiled.
notices=""
if [ -f "$source_dir/debian/copyright" ]; then
  name="$(head -n 1 "$source_dir/debian/changelog" 2>/dev/null | cut -d ' ' -f 1-2)"
elif [ -f "$source_dir/LICENSE" ]; then
  name="QScintilla $(tree_version "$source_dir")"
  notices=$(grep -h -m 1 -o 'Copyright.*' "$source_dir/src/Qsci/qsciscintilla.h" \
    "$source_dir/scintilla/include/Scintilla.h" 2>/dev/null |
    sed 's/^Copyright *\((c)\|(C)\)\? *\(by \)\?//' || true)
  if [ -z "$notices" ]; then
    echo "error: the source in $source has no copyright notice in src/Qsci/qsciscintilla.h" >&2
    exit 1
  fi
else
  echo "error: the source in $source has neither debian/copyright nor LICENSE: its licence," \
    "which the package's copyright file must hold, is unknown" >&2
  exit 1
fi
echo "== QScintilla: ${name:-qscintilla2} with $(ls "$here"/*.patch | wc -l) patches"
for p in "$here"/*.patch; do
  if ! patch -d "$source_dir" -p1 --forward --batch --no-backup-if-mismatch -s <"$p"; then
    echo "error: $(basename "$p") does not apply to the source in $source" >&2
    exit 1
  fi
done

# The job limit. Under make (YRN_OUTER_MAKE), its job server reaches the make below when no -j
# is given, and the two share one limit; an outer make without -j runs one job, and so does this
# one. Ninja has no job server: take the -j it was started with.
make_jobs=()
if [ -n "${YRN_QSCINTILLA_JOBS:-}" ]; then
  make_jobs=(-j"$YRN_QSCINTILLA_JOBS")
elif [ -n "${YRN_OUTER_MAKE:-}" ]; then
  make_jobs=()
elif [ -n "${CMAKE_BUILD_PARALLEL_LEVEL:-}" ]; then
  make_jobs=(-j"$CMAKE_BUILD_PARALLEL_LEVEL")
else
  jobs=$(nproc)
  pid=$PPID
  while [ "$pid" -gt 1 ] && [ -r "/proc/$pid/cmdline" ]; do
    if [ "$(cat "/proc/$pid/comm")" = ninja ]; then
      mapfile -d '' args <"/proc/$pid/cmdline"
      for ((i = 1; i < ${#args[@]}; i++)); do
        case "${args[i]}" in
        -j) jobs=${args[i + 1]:-$jobs} ;;
        -j*) jobs=${args[i]#-j} ;;
        esac
      done
      break
    fi
    pid=$(awk '/^PPid:/ {print $2}' "/proc/$pid/status")
  done
  make_jobs=(-j"$jobs")
fi

qmake_settings=()
# Hardened as YRN's own code is (qmake's release build optimises, as checked buffers need).
if [ -n "${YRN_HARDENING_CXXFLAGS:-}" ]; then
  qmake_settings+=("QMAKE_CXXFLAGS += $YRN_HARDENING_CXXFLAGS")
fi
if [ -n "${YRN_HARDENING_LDFLAGS:-}" ]; then
  qmake_settings+=("QMAKE_LFLAGS += $YRN_HARDENING_LDFLAGS")
fi
if [ -n "${YRN_CXX_LAUNCHER:-}" ]; then
  # qmake's own compiler, behind the launcher: qmake expands $$QMAKE_CXX to the one it would use.
  qmake_settings+=("QMAKE_CXX=$YRN_CXX_LAUNCHER \$\$QMAKE_CXX")
fi
(cd "$work/build" && qmake6 "${qmake_settings[@]}" "$source_dir/src/qscintilla.pro" >/dev/null &&
  make -s "${make_jobs[@]}" >/dev/null)
cp -L "$work/build/libqscintilla2_qt6.so.15" "$library"
cp "$source_dir"/src/Qsci/*.h "$out/include/Qsci/"
# Scintilla's loader interface, for building a document off to the side.
cp "$source_dir"/scintilla/include/{ILoader.h,Sci_Position.h} "$out/include/"
# Its copyright goes into the package's, after YRN's own.
if [ -f "$source_dir/debian/copyright" ]; then
  sed '/^Files-Excluded:/d; /^# Removed minified/d; 1{/^Format:/d}' "$source_dir/debian/copyright" >"$out/copyright"
else
  {
    printf "\nFiles: *\nComment: %s, built from its makers' source tree, which has no copyright\n" "$name"
    printf ' file: the notices are those of its main headers, the licence is its LICENSE file.\n'
    printf '%s\n' "$notices" | sed '1s/^/Copyright: /; 2,$s/^/           /'
    echo "License: GPL-3"
    sed 's/^[[:space:]]*$/./; s/^/ /' "$source_dir/LICENSE"
  } >"$out/copyright"
fi
rm -rf "$work"
printf '%s\n%s\n' "$want_patches" "$source_id" >"$stamp"
