// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/core/CodePage.h"
#include "app/core/Failure.h"
#include "cipher/core/mdlCrypto.h"
#include "document/core/TextFile.h"
#include "support/TempProgram.h"

#include "support/Files.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRandomGenerator>

namespace {

// Checks a cipher that takes its key from key.log in the program directory, repeats it over a
// 65536-byte table and XORs the table with the text's code-page bytes. The fixture supplies a
// temporary program and a cipher bound to it. A test writes the key file first, then either builds
// the table directly and inspects it, or transforms text and compares the result. The key file is
// the state the steps share: a transform reads it afresh, so rewriting it between calls changes
// the outcome. The remaining tests fix the limits on key and text length and the failure number
// each bad input gives.
class CryptoTest : public ::testing::Test {
  protected:
    void SetKeyFile(const QByteArray& bytes) {
        WriteFileBytes(program.dir.filePath(QStringLiteral("key.log")), bytes);
    }
    // Lets a test state input and output as raw code-page bytes. CryptText works on text, so the
    // bytes are decoded before the call and its result is encoded again after it.
    QByteArray Crypt(const QByteArray& textBytes) {
        return CodePage::FromText(crypto.CryptText(CodePage::ToText(textBytes)));
    }
    // Must stay declared before crypto: members are constructed in declaration order, and crypto
    // is constructed from program.
    TempProgram program;
    mdlCrypto crypto{program};
};

} // namespace

TEST_F(CryptoTest, KeyPathIsTheProgramDirectoryAndKeyLog) {
    EXPECT_EQ(KeyPathOf(QStringLiteral("/opt/yrn")), QStringLiteral("/opt/yrn/key.log"));
    // The separator is added even after a trailing slash, so the doubled slash is the expected
    // result.
    EXPECT_EQ(KeyPathOf(QStringLiteral("/opt/yrn/")), QStringLiteral("/opt/yrn//key.log"));
}

TEST_F(CryptoTest, KeyFilesAsTheTableBuildSeesThem) {
    // An empty key marks a row whose build must fail. File contents with zero bytes are given with
    // an explicit length, because conversion from a plain literal stops at the first zero byte.
    struct Row {
        const char* name;
        QByteArray file;
        QByteArray key;      // when the build succeeds
        ErrorNumber failure; // otherwise
    } rows[] = {
        {"CR LF", "abc\r\nzzz\r\n", "abc", {}},
        {"lone CR", "abc\rzzz", "abc", {}},
        {"end of file", "abc", "abc", {}},
        {"LF lines keep their LFs", "a\nb\n", "a\nb\n", {}},
        {"several lines", "one\r\ntwo\r\nthree\r\n", "one", {}},
        {"starts with CR LF", "\r\nabc\r\n", {}, ErrorNumber::DivisionByZero},
        {"zero bytes", "", {}, ErrorNumber::InputPastEndOfFile},
        {"a key of zero bytes alone",
         QByteArray("\0\0\0\0\0\0\0\0\r\n", 10),
         {},
         ErrorNumber::ZeroKey},
        {"one zero byte", QByteArray("\0", 1), {}, ErrorNumber::ZeroKey},
        {"a zero byte beside others", QByteArray("\0k\0\r\n", 5), QByteArray("\0k\0", 3), {}},
        {"32767 bytes", QByteArray(32767, 'k'), QByteArray(32767, 'k'), {}},
        {"32768 bytes", QByteArray(32768, 'k'), {}, ErrorNumber::Overflow},
    };
    // One crypto object serves all rows, so a build must replace the key left by an earlier row.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetKeyFile(row.file);
        // Failing rows skip the table checks, which would otherwise take a remainder by a key size
        // of zero.
        if (row.key.isEmpty()) {
            EXPECT_EQ(FailureOf([&] { crypto.BuildKeyTable(); }), row.failure);
            continue;
        }
        crypto.BuildKeyTable();
        EXPECT_EQ(crypto.KeyBytes, row.key);
        EXPECT_EQ(crypto.KeyLength, row.key.size());
        ASSERT_EQ(crypto.KeyTable.size(), 65536u);
        EXPECT_EQ(crypto.KeyTableSize, 65536);
        // Checks both ends of the table and index 32766, the last byte of the longest key. With
        // that 32767-byte key, index 65535 has already wrapped twice and lands on key byte 1. The
        // cast keeps the expected byte in 0 to 255 where char is signed.
        for (std::size_t i :
             {std::size_t(0), std::size_t(1), std::size_t(32766), std::size_t(65535)})
            EXPECT_EQ(crypto.KeyTable[i],
                      static_cast<unsigned char>(row.key[qsizetype(i % row.key.size())]));
    }
    // The object still holds a table from earlier rows, so the failure shows that a missing file
    // is not covered up by it.
    std::remove(program.dir.filePath(QStringLiteral("key.log")).toLocal8Bit().constData());
    EXPECT_EQ(FailureOf([&] { crypto.BuildKeyTable(); }), ErrorNumber::FileNotFound);
}

TEST_F(CryptoTest, AKeyFileOfAnySizeIsReadOnlyAsFarAsItsKey) {
    // 300 MB key files, sparse after the bytes written; only the first line counts.
    struct Row {
        const char* name;
        QByteArray head;
        QByteArray key;      // when the build succeeds
        ErrorNumber failure; // otherwise
    } rows[] = {
        {"a short first line", "key\r\nrest", "key", {}},
        {"an empty first line", "\r\nrest", {}, ErrorNumber::DivisionByZero},
        {"no CR at all", "k", {}, ErrorNumber::Overflow},
    };
    const QString path = program.dir.filePath(QStringLiteral("key.log"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        {
            // The inner scope closes the file before the build opens it, so the head is written
            // out by then.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(file.write(row.head), row.head.size());
            // Growing the file fills the rest with zero bytes. In the row without a CR the key
            // therefore runs on past 32767 bytes, which is an overflow and not an end-of-file
            // failure.
            ASSERT_TRUE(file.resize(300'000'000));
        }
        int reads = 0;
        // The hook only counts read steps; returning false injects no fault.
        SetFileFaultHook([&](FileStep step, const QString&) {
            reads += step == FileStep::Read;
            return false;
        });
        if (row.key.isEmpty()) {
            EXPECT_EQ(FailureOf([&] { crypto.BuildKeyTable(); }), row.failure);
        } else {
            // A non-fatal check, so that a throw still reaches the line that removes the hook.
            EXPECT_NO_THROW(crypto.BuildKeyTable());
            EXPECT_EQ(crypto.KeyBytes, row.key);
        }
        // The hook refers to the local counter and must be removed before the counter goes out of
        // scope.
        SetFileFaultHook({});
        EXPECT_LE(reads, 2) << "no more is read than a key can be long";
    }
}

TEST_F(CryptoTest, TheLastTableEntryOfAThreeByteKeyIsItsFirstByte) {
    SetKeyFile("xyz\r\n");
    crypto.BuildKeyTable();
    // 65535 is 3 * 21845, so the last entry starts a new repetition at key byte 0. Entry 65534 is
    // one step earlier, at key byte 2.
    EXPECT_EQ(crypto.KeyTable[65535], 'x');
    EXPECT_EQ(crypto.KeyTable[65534], 'z');
}

// The expected bytes are literals, so a mistake in the cipher cannot be repeated in the
// expectation. In "kkx" under key "k", equal bytes give 0 and 0x78 XOR 0x6B gives 0x13, which
// shows that zero bytes in a result neither end it nor get dropped.
TEST_F(CryptoTest, TransformAgainstBytesWrittenOut) {
    struct Row {
        const char* name;
        QByteArray key;
        QByteArray text;
        QByteArray result;
    } rows[] = {
        // One-byte key: every byte XOR 0x20.
        {"one-byte key", " ", "AbC", "aBc"},
        // Three-byte key over five bytes: k0 k1 k2 k0 k1.
        {"worked example", "\x01\x02\x04", "\x10\x10\x10\x10\x10", "\x11\x12\x14\x11\x12"},
        {"key longer than text", "\x0F\xF0\xAA\x55", QByteArray("\x00\x00", 2), "\x0F\xF0"},
        {"byte equal to key byte", "k", "kkx", QByteArray("\x00\x00\x13", 3)},
        {"empty text", "key", "", ""},
        {"Cyrillic", "\xe0", "\xe0\xe1", QByteArray("\x00\x01", 2)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The CR ends the key, so a key in this table must not contain one itself.
        SetKeyFile(row.key + "\r\n");
        EXPECT_EQ(Crypt(row.text), row.result);
    }
}

TEST_F(CryptoTest, TransformingTwiceRestoresRandomTexts) {
    // The space after \xfc also ends the hex escape; digits placed directly behind it would be
    // read as part of the escape.
    SetKeyFile("\xcf\xe0\xf0\xee\xeb\xfc 123\r\n");
    const QString alphabet = AllCodePageCharacters();
    // The fixed seed gives the same texts on each run, so a failing round can be repeated.
    QRandomGenerator random(42);
    for (int round = 0; round < 50; ++round) {
        QString text;
        const int length = random.bounded(4000);
        for (int i = 0; i < length; ++i)
            text += alphabet[random.bounded(alphabet.size())];
        // The intermediate text can hold any code-page character, control characters included. The
        // round trip works only if each byte survives the conversion to text and back.
        const QString once = crypto.CryptText(text);
        EXPECT_EQ(once.size(), text.size());
        EXPECT_EQ(crypto.CryptText(once), text);
    }
}

TEST_F(CryptoTest, TextLengthLimits) {
    SetKeyFile("k\r\n");
    // 32767 is the longest text accepted; one character more already fails.
    EXPECT_EQ(crypto.CryptText(QString(32767, QLatin1Char('a'))).size(), 32767);
    EXPECT_EQ(FailureOf([&] { crypto.CryptText(QString(32768, QLatin1Char('a'))); }),
              ErrorNumber::Overflow);
    EXPECT_EQ(FailureOf([&] { crypto.CryptText(QString(32769, QLatin1Char('a'))); }),
              ErrorNumber::Overflow);
    // The text passed in is never changed, even by the transform that fails after the loop.
    const QString text(32768, QLatin1Char('a'));
    const QString copy = text;
    EXPECT_THROW(crypto.CryptText(text), Failure);
    EXPECT_EQ(text, copy);
}

TEST_F(CryptoTest, EachTransformReadsTheKeyFileAgain) {
    SetKeyFile("\x01\r\n");
    EXPECT_EQ(Crypt("\x10"), QByteArray("\x11"));
    SetKeyFile("\x02\r\n");
    EXPECT_EQ(Crypt("\x10"), QByteArray("\x12"));
    // An empty key file must fail even though the previous transform succeeded: the earlier key is
    // not used again.
    SetKeyFile("");
    EXPECT_EQ(FailureOf([&] { crypto.CryptText(QStringLiteral("x")); }),
              ErrorNumber::InputPastEndOfFile);
}

TEST_F(CryptoTest, TextsWithCharactersOutsideTheCodePageAreRefused) {
    SetKeyFile("k\r\n");
    // Catches the failure by hand because the message is checked as well as the number: it must
    // name the offending character by its code point.
    try {
        crypto.CryptText(QStringLiteral("ab\u4E2D"));
        ADD_FAILURE() << "transform succeeded";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.Number(), ErrorNumber::UnrepresentableCharacter);
        EXPECT_TRUE(failure.Message().contains(QStringLiteral("U+4E2D")));
    }
}
