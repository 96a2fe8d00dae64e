#!/usr/bin/env bash
# Builds the QScintilla that YRN ships: Debian's own source package of qscintilla2 with the
# patches beside this script, as the Qt 6 library OUT/lib/libqscintilla2_qt6.so.15 and its
# headers in OUT/include/Qsci. Does nothing when OUT already holds a build of these patches.
# Usage: build.sh OUT [JOBS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$1
jobs=${2:-$(nproc)}
stamp="$out/stamp"
library="$out/lib/libqscintilla2_qt6.so.15"
want=$(cat "$here"/*.patch "$here/build.sh" | sha256sum | cut -c1-16)
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ] && [ -f "$library" ]; then
  exit 0
fi

work="$out/work"
rm -rf "$work" "$out/lib" "$out/include" "$stamp"
mkdir -p "$work/source" "$work/build" "$out/lib" "$out/include/Qsci"

echo "== QScintilla: fetching Debian's source package qscintilla2"
if ! (cd "$work/source" && apt-get source --only-source qscintilla2) >"$work/fetch.log" 2>&1; then
  tail -n 5 "$work/fetch.log" >&2
  cat >&2 <<'MSG'
error: could not fetch Debian's source package qscintilla2 ("apt-get source qscintilla2").
YRN is built only with its own patched QScintilla and never falls back to the system's
library. The source package needs a deb-src entry in apt's sources and dpkg-dev:
run "bash scripts/install-deps.sh" (as root or with sudo), then build again.
MSG
  exit 1
fi
source_dir=$(find "$work/source" -mindepth 1 -maxdepth 1 -type d -name 'qscintilla2-*' | head -n 1)
echo "== QScintilla: $(basename "$source_dir") with $(ls "$here"/*.patch | wc -l) patches"
for p in "$here"/*.patch; do
  if ! patch -d "$source_dir" -p1 --forward --batch --no-backup-if-mismatch -s <"$p"; then
    echo "error: $(basename "$p") does not apply to $(basename "$source_dir")" >&2
    exit 1
  fi
done

(cd "$work/build" && qmake6 "$source_dir/src/qscintilla.pro" >/dev/null && make -s -j"$jobs" >/dev/null)
cp -L "$work/build/libqscintilla2_qt6.so.15" "$library"
cp "$source_dir"/src/Qsci/*.h "$out/include/Qsci/"
# Scintilla's loader interface, for building a document off to the side.
cp "$source_dir"/scintilla/include/{ILoader.h,Sci_Position.h} "$out/include/"
# Its copyright file goes into the package's, after YRN's own.
sed '/^Files-Excluded:/d; /^# Removed minified/d; 1{/^Format:/d}' "$source_dir/debian/copyright" >"$out/copyright"
rm -rf "$work"
echo "$want" >"$stamp"
