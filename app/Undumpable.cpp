// SPDX-License-Identifier: GPL-3.0-or-later
#include "Undumpable.h"

#include <sys/prctl.h>
#include <sys/resource.h>

void MakeUndumpable() {
    // Not dumpable: no core file, and tracing or reading the memory needs CAP_SYS_PTRACE.
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    // A core limit of zero, hard too, holds for the programs started from here as well, which
    // begin as copies of this one.
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
}
