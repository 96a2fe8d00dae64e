// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Keeps the key and the decrypted text inside the process: no core file is written of it, and
// no other process of the same user may trace it or read its memory (ptrace, /proc/PID/mem);
// the files in its /proc/PID belong to root from then on. Called first thing in main, before any
// secret exists. Only lowers what the process may do, so it cannot be refused.
void MakeUndumpable();
