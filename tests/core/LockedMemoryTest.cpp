// SPDX-License-Identifier: GPL-3.0-or-later
#include "cipher/core/LockedMemory.h"
#include "support/AsNobody.h"
#include "support/Sanitizers.h"

#include "support/ProcStatus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The flags that /proc/self/smaps gives the mapping holding `address`, each with a space before.
std::string VmFlagsOf(const void* address) {
    std::ifstream smaps("/proc/self/smaps");
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    bool inside = false;
    // The file is a run of blocks, each an address line like "7f00-7f20 r--p ..." followed by
    // field lines, of which VmFlags is one. `inside` is set at an address line and keeps its value
    // through the fields below it.
    for (std::string line; std::getline(smaps, line);) {
        std::uintptr_t start = 0, end = 0;
        char dash = 0;
        // A field line fails here even when it begins with a hex digit: "Anonymous:" reads as the
        // number A, then "n" in place of the dash.
        if (std::istringstream(line) >> std::hex >> start >> dash >> end && dash == '-')
            inside = start <= at && at < end;
        else if (inside && line.starts_with("VmFlags:"))
            return line.substr(std::string("VmFlags:").size());
    }
    // Reached when no mapping holds the address or its block has no flags line; a search for a
    // required flag then fails.
    return {};
}

// The exit code of `body` run in a child process; -1 when it did not end by itself.
int InChild(const std::function<int()>& body) {
    const pid_t child = ::fork();
    // The child leaves through _exit, so it neither returns into the remaining tests nor flushes
    // output buffers copied from the parent.
    if (child == 0)
        ::_exit(body());
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    // Only the low eight bits of an exit code survive, so a body should return values from 0 to
    // 255.
    return WEXITSTATUS(status);
}

bool AllAre(std::span<const std::byte> bytes, std::byte value) {
    return std::all_of(bytes.begin(), bytes.end(), [=](std::byte b) { return b == value; });
}

} // namespace

TEST(LockedMemory, IsWholePagesOfZerosKeptFromDumpsAndFromChildren) {
    // Deliberately not a multiple of the page size: with pages of 4096 bytes the block is 25
    // pages, 102400 bytes.
    const LockedMemory memory(100000);
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::span<std::byte> bytes = memory.Bytes();
    EXPECT_EQ(bytes.size() % page, 0u);
    EXPECT_GE(bytes.size(), 100000u);
    EXPECT_LT(bytes.size(), 100000u + page);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(bytes.data()) % page, 0u);
    EXPECT_TRUE(AllAre(bytes, std::byte{0}));

    // The searches include the space before a flag, so they match the start of a two-letter flag
    // and not letters across two of them.
    const std::string flags = VmFlagsOf(bytes.data());
    EXPECT_NE(flags.find(" dd"), std::string::npos) << "left out of core dumps:" << flags;
    EXPECT_NE(flags.find(" wf"), std::string::npos) << "zeros in a forked child:" << flags;
}

TEST(LockedMemory, IsKeptFromSwapWhereTheLimitAllows) {
    if (!MemoryLocks)
        GTEST_SKIP() << "no memory is locked under AddressSanitizer";
    const LockedMemory memory(100000);
    const std::span<std::byte> bytes = memory.Bytes();
    const std::string flags = VmFlagsOf(bytes.data());
    rlimit limit{};
    ::getrlimit(RLIMIT_MEMLOCK, &limit);
    // One MiB leaves ample room for the block. Below that no outcome is demanded, only the
    // agreement with the kernel checked next.
    if (RunningAsRoot() || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= 1024 * 1024) {
        EXPECT_TRUE(memory.Locked()) << "the limit allows it";
    }
    EXPECT_EQ(flags.find(" lo") != std::string::npos, memory.Locked()) << flags;
    if (memory.Locked()) {
        // VmLck counts the locked memory of the whole process, hence at least and not equal.
        EXPECT_GE(StatusKb("VmLck"), long(bytes.size() / 1024));
    }
}

TEST(LockedMemory, AWipeLeavesZerosAndAForkedChildSeesNoneOfWhatItHeld) {
    LockedMemory memory(8192);
    const std::span<std::byte> bytes = memory.Bytes();
    std::fill(bytes.begin(), bytes.end(), std::byte{0xA5});
    // The fork happens while the block is full of 0xA5. The child reports through its exit code,
    // because an expectation that failed there would not reach the parent's results.
    EXPECT_EQ(InChild([&] { return AllAre(bytes, std::byte{0}) ? 0 : 1; }), 0);
    EXPECT_TRUE(AllAre(bytes, std::byte{0xA5})) << "the parent keeps what it wrote";
    memory.Wipe();
    EXPECT_TRUE(AllAre(bytes, std::byte{0}));
}

TEST(LockedMemory, WhereTheLimitRefusesTheLockTheBlockServesUnlocked) {
    if (!MemoryLocks)
        GTEST_SKIP() << "under AddressSanitizer every lock succeeds, locking nothing";
    // The lowered limit and the change of user would spoil the later tests, so they happen in a
    // child. The group is changed before the user, as the right to change it goes with root. Each
    // way to fail has its own code.
    const int code = InChild([] {
        const rlimit none{0, 0};
        if (::setrlimit(RLIMIT_MEMLOCK, &none) != 0)
            return 10;
        // Root locks whatever the limit: the child becomes an ordinary user.
        if (RunningAsRoot() && (::setresgid(NobodyId, NobodyId, NobodyId) ||
                                ::setresuid(NobodyId, NobodyId, NobodyId)))
            return 11;
        // Made only after the limit is zero and root is given up, so the lock is refused at
        // construction.
        LockedMemory memory(65536);
        if (memory.Locked())
            return 12;
        const std::span<std::byte> bytes = memory.Bytes();
        std::fill(bytes.begin(), bytes.end(), std::byte{0x5A});
        if (!AllAre(bytes, std::byte{0x5A}))
            return 13;
        memory.Wipe();
        return AllAre(bytes, std::byte{0}) ? 0 : 14;
    });
    EXPECT_EQ(code, 0) << "10 and 11: the child's set-up failed; 12: locked; 13, 14: unusable";
}
