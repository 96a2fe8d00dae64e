// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/DocumentText.h"
#include "support/MainWindowFixture.h"

namespace {

using CipherCommands = MainWindowFixture;

} // namespace

// Runs the encrypt command on the open document and checks the text, the saved file and the
// messages. The same command encrypts and decrypts, since applying the key twice restores the
// text. The key is the first line of the file at services.KeyPath(), read again on each run, so
// tests change the key by rewriting or removing that file. Failures reach the user as a numbered
// message and leave the text alone.
TEST_F(CipherCommands, EncryptSaveReopenDecryptGivesBackEveryCharacter) {
    const QString path = Path("secret.yrn");
    // Line breaks of several kinds sit between two full sets of code page characters, so
    // normalising any break would show up after the round trip.
    const QString original =
        AllCodePageCharacters() + QStringLiteral("\r\nПривет\r\rмир\n") + AllCodePageCharacters();
    WriteFileBytes(services.KeyPath(), "\xca\xeb\xfe\xf7 key\r\n");
    TypedDocument(path, original);
    Menu("menuCrypt")->trigger();
    EXPECT_NE(Editor().Text(), original);
    EXPECT_EQ(Editor().TextLength(), original.size());
    Menu("menuSave")->trigger();
    // One byte per character, plus the CR LF that saving adds at the end.
    EXPECT_EQ(ReadFileBytes(path).size(), original.size() + 2);

    // Another document in between, then the encrypted one again.
    NewDocument(Path("other.txt"));
    // Reopening makes the next step work on what the file holds, not on text left in the editor.
    OpenDocument(path);
    EXPECT_FALSE(window->TextChanged());
    Menu("menuCrypt")->trigger();
    EXPECT_EQ(Editor().Text(), original);
    EXPECT_TRUE(window->TextChanged()) << "the decrypted text differs from the saved one";
    EXPECT_EQ(MessageCount(), 0u);
}

TEST_F(CipherCommands, ACiphertextEndingInCrSurvivesAFileThatEndedInLf) {
    // "c" XOR "n" is CR: the encrypted text ends in CR, saved into a file that ended in LF.
    const QString path = Path("lf.txt");
    // The key "xyn" turns "abc" into the bytes 19 1B 0D. If a lone LF followed, the file would end
    // in CR LF, which reads back as a single line break, and the final CR of the ciphertext would
    // be lost.
    WriteFileBytes(path, "abc\n");
    WriteFileBytes(services.KeyPath(), "xyn\r\n");
    OpenDocument(path);
    Menu("menuCrypt")->trigger();
    ASSERT_TRUE(Editor().Text().endsWith(u'\r'));
    Menu("menuSave")->trigger();
    NewDocument(Path("other.txt"));
    OpenDocument(path);
    Menu("menuCrypt")->trigger();
    EXPECT_EQ(Editor().Text(), QStringLiteral("abc"));
    Menu("menuSave")->trigger();
    EXPECT_EQ(ReadDocumentText(path), QStringLiteral("abc"));
    EXPECT_EQ(MessageCount(), 0u);
}

TEST_F(CipherCommands, AFailedTransformLeavesTheTextAndTellsWhy) {
    TypedDocument(Path("doc.txt"), QStringLiteral("text"));
    // The rows also fix the order of the checks: a missing key file (53) wins over a text that is
    // too long (6), and length wins over a character outside the code page (1001). The many-line
    // row has 9 characters times 4000, or 36000, above the limit of 32767.
    struct Row {
        const char* name;
        // No value means the file is absent, which gives 53; an empty array means a file of no
        // bytes, which gives 62.
        std::optional<QByteArray> keyFile;
        QString text;
        int number;
    } rows[] = {
        {"missing key file", std::nullopt, QStringLiteral("text"), 53},
        {"empty key file", QByteArray(), QStringLiteral("text"), 62},
        {"empty key", QByteArray("\r\nx"), QStringLiteral("text"), 11},
        {"key too long", QByteArray(32768, 'k'), QStringLiteral("text"), 6},
        {"text of 32768", QByteArray("k\r\n"), QString(32768, QLatin1Char('t')), 6},
        {"text of 40000", QByteArray("k\r\n"), QString(40000, QLatin1Char('t')), 6},
        {"text of 40000, missing key file", std::nullopt, QString(40000, QLatin1Char('t')), 53},
        {"text of 40000 in many lines with a character outside the code page", QByteArray("k\r\n"),
         QStringLiteral("\u4E2Dстрока\r\n").repeated(4000), 6},
        {"character outside the code page", QByteArray("k\r\n"), QStringLiteral("a\u4E2D"), 1001},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The key file outlives a row, so each row writes or removes it before running.
        if (row.keyFile)
            WriteFileBytes(services.KeyPath(), *row.keyFile);
        else
            QFile::remove(services.KeyPath());
        Editor().SetText(row.text);
        // Counted after the text is set, so that the one new message can only come from the
        // command.
        const size_t before = MessageCount();
        Menu("menuCrypt")->trigger();
        ASSERT_EQ(MessageCount(), before + 1);
        EXPECT_TRUE(LastMessage().Prompt.startsWith(QStringLiteral("Ошибка %1:").arg(row.number)))
            << LastMessage().Prompt.toStdString();
        EXPECT_EQ(Editor().Text(), row.text);
        EXPECT_EQ(services.EndProgramCalls, 0);
        EXPECT_TRUE(window->isEnabled());
    }
}

TEST_F(CipherCommands, TheEmptyTextStaysEmptyButTheKeyFileIsStillRead) {
    NewDocument(Path("doc.txt"));
    Menu("menuCrypt")->trigger();
    EXPECT_TRUE(Editor().Text().isEmpty());
    EXPECT_FALSE(window->TextChanged());
    QFile::remove(services.KeyPath());
    Menu("menuCrypt")->trigger();
    // The total covers both runs: the first, with a key file present, gave no message.
    EXPECT_EQ(MessageCount(), 1u) << "the key is read even for an empty text";
}
