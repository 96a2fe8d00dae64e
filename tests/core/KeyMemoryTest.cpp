// SPDX-License-Identifier: GPL-3.0-or-later
// Where the key is in the process: in the key state's locked memory while the cipher holds it,
// and nowhere once the key state has been rebuilt or the cipher is gone.
#include "app/core/CodePage.h"
#include "app/core/Failure.h"
#include "cipher/core/LockedMemory.h"
#include "cipher/core/mdlCrypto.h"
#include "support/AsNobody.h"
#include "support/Files.h"
#include "support/ProcStatus.h"
#include "support/Sanitizers.h"
#include "support/TempProgram.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// A key that the test makes in memory of its own, which the scans below pass over; they read
// the process's memory into it too. A copy of the key that a scan finds is one the cipher made.
class SecretKey {
  public:
    static constexpr std::size_t Length = 120;

    // Cyrillic letters: none of their bytes, as code page or as UTF-16, is in the other keys of
    // these tests.
    explicit SecretKey(quint32 seed) : memory_(ReadRoom + Length + 2 + 2 * Length) {
        QRandomGenerator random(seed);
        char* bytes = Line().data();
        auto* text = reinterpret_cast<char16_t*>(bytes + Length + 2);
        for (std::size_t i = 0; i < Length; ++i) {
            const auto byte = static_cast<unsigned char>(0xC0 + random.bounded(64));
            bytes[i] = static_cast<char>(byte);
            text[i] = CodePage::CharOf(byte);
        }
        bytes[Length] = '\r';
        bytes[Length + 1] = '\n';
    }

    // The key file's content: the key and CR LF.
    std::span<char> Line() const { return {Base() + ReadRoom, Length + 2}; }
    std::span<const char> CodePageBytes() const { return Line().first(Length); }
    std::span<const char> Utf16Bytes() const {
        return {Base() + ReadRoom + Length + 2, 2 * Length};
    }
    std::span<char> Reading() const { return {Base(), ReadRoom}; }
    std::span<const std::byte> Memory() const { return memory_.Bytes(); }

    // Writes the key file without a buffer of the process's own in between.
    void WriteTo(const QString& path) const {
        const int fd = ::open(QFile::encodeName(path).constData(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::write(fd, Line().data(), Line().size()), ssize_t(Line().size()));
        ::close(fd);
    }

    // Every byte value of the key as code page and as UTF-16.
    std::array<bool, 256> ByteValues() const {
        std::array<bool, 256> seen{};
        for (std::span<const char> form : {CodePageBytes(), Utf16Bytes()})
            for (char b : form)
                seen[static_cast<unsigned char>(b)] = true;
        return seen;
    }

  private:
    static constexpr std::size_t ReadRoom = 1 << 20;
    char* Base() const { return reinterpret_cast<char*>(memory_.Bytes().data()); }
    LockedMemory memory_;
};

// The first place in the process's readable memory, outside the key's own, that holds a piece
// of `form` (24 bytes at its start, its middle or its end), as "address in mapping"; "" when
// there is none.
std::string FindInProcess(const SecretKey& key, std::span<const char> form) {
    constexpr std::size_t piece = 24;
    const std::size_t starts[] = {0, (form.size() - piece) / 2, form.size() - piece};
    const auto skipFrom = reinterpret_cast<std::uintptr_t>(key.Memory().data());
    const std::uintptr_t skipTo = skipFrom + key.Memory().size();
    const std::span<char> buffer = key.Reading();
    const int mem = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    if (mem < 0)
        return "/proc/self/mem cannot be read";
    std::string found;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; found.empty() && std::getline(maps, line);) {
        std::istringstream fields(line);
        std::uintptr_t start = 0, end = 0;
        char dash = 0;
        std::string access, offset, device, inode, name;
        fields >> std::hex >> start >> dash >> end >> access >> offset >> device >> inode >> name;
        // Beyond a gigabyte is no memory of this test's but the sanitizers' shadow of it.
        if (access.empty() || access[0] != 'r' || end - start > (std::uintptr_t(1) << 30) ||
            start >= (std::uintptr_t(1) << 63))
            continue;
        // The key's own memory may share a mapping with the cipher's: only its range is left out.
        const std::pair<std::uintptr_t, std::uintptr_t> parts[] = {
            {start, std::min(end, std::max(start, skipFrom))},
            {std::max(start, std::min(end, skipTo)), end}};
        for (auto [from, to] : parts) {
            for (std::uintptr_t at = from; found.empty() && at < to;) {
                const std::size_t want = std::min<std::uintptr_t>(buffer.size(), to - at);
                const ssize_t got = ::pread(mem, buffer.data(), want, off_t(at));
                if (got <= 0)
                    break;
                for (std::size_t s : starts)
                    if (const void* hit =
                            ::memmem(buffer.data(), std::size_t(got), form.data() + s, piece)) {
                        std::ostringstream where;
                        where << std::hex
                              << at + std::uintptr_t(static_cast<const char*>(hit) - buffer.data())
                              << " in " << (name.empty() ? "anonymous memory" : name);
                        found = where.str();
                        break;
                    }
                // The next read overlaps this one by less than a piece.
                at += std::size_t(got) > piece ? std::size_t(got) - (piece - 1) : std::size_t(got);
            }
        }
    }
    ::close(mem);
    return found;
}

bool Within(const void* p, std::span<const std::byte> memory) {
    const auto* b = static_cast<const std::byte*>(p);
    return b >= memory.data() && b < memory.data() + memory.size();
}

class KeyState : public ::testing::Test {
  protected:
    QString KeyPath() const { return program.dir.filePath(QStringLiteral("key.log")); }
    TempProgram program;
    mdlCrypto crypto{program};
};

} // namespace

TEST_F(KeyState, TheKeyStateIsInItsOwnMemoryAndNothingElseOfTheKeyFile) {
    WriteFileBytes(KeyPath(), "ab\r\nthe rest of the key file\r\n");
    crypto.BuildKeyTable();
    const std::span<const std::byte> memory = crypto.KeyMemory();
    const QByteArrayView held(reinterpret_cast<const char*>(memory.data()), memory.size());
    EXPECT_FALSE(held.contains("the rest")) << "what follows the key is not kept";
    EXPECT_TRUE(Within(crypto.KeyText.constData(), memory));
    EXPECT_TRUE(Within(crypto.KeyBytes.constData(), memory));
    EXPECT_TRUE(Within(crypto.KeyTable.data(), memory));
    EXPECT_TRUE(Within(&crypto.KeyTable.back(), memory));
    EXPECT_EQ(crypto.KeyText, QStringLiteral("ab"));
    EXPECT_EQ(crypto.KeyBytes, QByteArrayLiteral("ab"));
}

TEST_F(KeyState, TheKeyStateIsLockedWhereTheLimitAllows) {
    if (!MemoryLocks)
        GTEST_SKIP() << "no memory is locked under AddressSanitizer";
    rlimit limit{};
    ::getrlimit(RLIMIT_MEMLOCK, &limit);
    if (!RunningAsRoot() && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < 1024 * 1024)
        GTEST_SKIP() << "the limit of locked memory is below 1 MiB";
    EXPECT_TRUE(crypto.KeyMemoryLocked());
    EXPECT_GE(StatusKb("VmLck"), long(crypto.KeyMemory().size() / 1024));
}

TEST_F(KeyState, NothingOfTheOldKeyIsLeftAfterTheNextBuildWhetherItSucceedsOrNot) {
    struct Row {
        const char* name;
        QByteArray next;     // the key file that follows, absent when null
        ErrorNumber failure; // of the next build; Cancelled when it succeeds
    } rows[] = {
        {"a shorter key", "ab\r\n", ErrorNumber::Cancelled},
        {"an empty key", "\r\nrest\r\n", ErrorNumber::DivisionByZero},
        {"a key too long", QByteArray(32768, 'z'), ErrorNumber::Overflow},
        {"an empty key file", "", ErrorNumber::InputPastEndOfFile},
        {"no key file", {}, ErrorNumber::FileNotFound},
    };
    quint32 seed = 1251;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const SecretKey old(seed++);
        old.WriteTo(KeyPath());
        crypto.BuildKeyTable();
        ASSERT_EQ(std::size_t(crypto.KeyLength), SecretKey::Length);
        // The scans can fail: they find the key where the cipher holds it.
        EXPECT_NE(FindInProcess(old, old.CodePageBytes()), "");
        EXPECT_NE(FindInProcess(old, old.Utf16Bytes()), "");

        if (row.next.isNull())
            QFile::remove(KeyPath());
        else
            WriteFileBytes(KeyPath(), row.next);
        if (row.failure == ErrorNumber::Cancelled)
            EXPECT_NO_THROW(crypto.BuildKeyTable());
        else
            EXPECT_EQ(FailureOf([&] { crypto.BuildKeyTable(); }), row.failure);

        const std::array<bool, 256> oldBytes = old.ByteValues();
        const std::span<const std::byte> memory = crypto.KeyMemory();
        const auto left = std::find_if(memory.begin(), memory.end(), [&](std::byte b) {
            return oldBytes[std::to_integer<unsigned char>(b)];
        });
        EXPECT_EQ(left, memory.end())
            << "a byte of the old key at " << left - memory.begin() << " of the key state's memory";
        EXPECT_EQ(FindInProcess(old, old.CodePageBytes()), "");
        EXPECT_EQ(FindInProcess(old, old.Utf16Bytes()), "");
    }
}

TEST(KeyStateOfACipher, NothingOfTheKeyIsLeftOnceTheCipherIsGone) {
    TempProgram program;
    const SecretKey key(2026);
    key.WriteTo(program.dir.filePath(QStringLiteral("key.log")));
    {
        mdlCrypto crypto(program);
        crypto.BuildKeyTable();
        ASSERT_EQ(std::size_t(crypto.KeyLength), SecretKey::Length);
        const QString text = QStringLiteral("текст");
        EXPECT_EQ(crypto.CryptText(crypto.CryptText(text)), text);
    }
    EXPECT_EQ(FindInProcess(key, key.CodePageBytes()), "");
    EXPECT_EQ(FindInProcess(key, key.Utf16Bytes()), "");
}
