// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileSteps.h"

namespace {

// Keeps one process-wide hook and the errno value its injected failures report; 0 from
// InjectedError means no fault.
FileFaultHook& Hook() {
    static FileFaultHook hook;
    return hook;
}

int& HookError() {
    static int error = EIO;
    return error;
}

} // namespace

void SetFileFaultHook(FileFaultHook hook, int error) {
    Hook() = std::move(hook);
    HookError() = error;
}

int InjectedError(FileStep step, const QString& path) {
    return Hook() && Hook()(step, path) ? HookError() : 0;
}

// EINVAL and ENOTSUP count as success: such a descriptor does not support syncing.
bool SyncToDisk(int fd) {
    return ::fdatasync(fd) == 0 || errno == EINVAL || errno == ENOTSUP;
}
