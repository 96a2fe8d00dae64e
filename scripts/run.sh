#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what building and running YRN needs, builds the program alone (no tests, no
# benchmarks) and starts it. Needs a desktop session (DISPLAY).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh run
bash scripts/build.sh build -DYRN_BUILD_TESTS=OFF -DYRN_BUILD_BENCH=OFF
key=build/key.log
if [ ! -e "$key" ]; then
  # The program never creates its key file; for a first start make one with a random key.
  (
    umask 077
    printf '%s\r\n' "$(head -c 48 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 32)" >"$key"
  )
  cat <<MSG
Created $PWD/$key with a new random key, readable by you only.
This key is the only way to decrypt what you encrypt with it: keep a copy of key.log somewhere
safe outside build/ (a password manager, or a folder only you can read), since build/ is easy
to delete. Do the same after changing the key in Шифр → Ключ.
MSG
fi
exec build/yrn
