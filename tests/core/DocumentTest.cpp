// SPDX-License-Identifier: GPL-3.0-or-later
// The document's parts change together, and a text encoded once for saving is the saved
// text without a second conversion.
#include "document/core/Document.h"
#include "app/core/CodePage.h"
#include "document/core/EncodedText.h"
#include "document/core/SavedText.h"

#include "support/Files.h"
#include "support/TextLiteral.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks how a document's path, line break and saved text change together, and how text is turned
// into the bytes of a file. The document tests start from one built in memory, put it through a
// file change, a save or a replacement of content, and look at which parts moved and which stayed.
// The encoding tests treat the encoder working on text as the reference: its output is compared
// with literal bytes, then the encoder working on UTF-8 is held to the same result. Last, a saved
// text filled from an encoding must equal one assigned from the text itself.
SavedTextStore Saved(const QString& text) {
    SavedTextStore saved;
    saved = text;
    return saved;
}

// A document that was read from a.txt.
Document Read() {
    // Nothing here creates the file; the document is only told its path, text and line break.
    Document document;
    document.Become(SavedFile(QStringLiteral("/tmp/a.txt")), Saved(QStringLiteral("первый")),
                    LineBreak::Lf);
    return document;
}

} // namespace

TEST(Document, BecomeChangesThePartsTogether) {
    Document document = Read();
    // Moves the line break off the value set by Read, so the three states in turn are LF, CR and
    // CR LF and a leftover value from either earlier state would show.
    document.TakeOldContent(LineBreak::Cr);
    document.Become(SavedFile(QStringLiteral("/tmp/b.txt")), Saved(QStringLiteral("второй")),
                    LineBreak::CrLf);
    EXPECT_EQ(document.DocumentPath(), QStringLiteral("/tmp/b.txt"));
    EXPECT_EQ(document.SavedText().Text(), QStringLiteral("второй"));
    EXPECT_EQ(document.Ending(), LineBreak::CrLf);
    EXPECT_FALSE(document.Stamp().Known()) << "the stamp is the new file's, not yet known";
    EXPECT_FALSE(document.File().FromCopy());
}

TEST(Document, TakeOldContentKeepsTheFileAndItsSavedText) {
    Document document = Read();
    document.TakeOldContent(LineBreak::Cr);
    // Only the line break follows the old content; the path and the saved text still describe the
    // file that was read.
    EXPECT_EQ(document.Ending(), LineBreak::Cr);
    EXPECT_EQ(document.DocumentPath(), QStringLiteral("/tmp/a.txt"));
    EXPECT_EQ(document.SavedText().Text(), QStringLiteral("первый"));
    // A save writes the file and keeps the rest: only the saved text follows it.
    document.Saved(Saved(QStringLiteral("третий")));
    EXPECT_EQ(document.SavedText().Text(), QStringLiteral("третий"));
    EXPECT_EQ(document.DocumentPath(), QStringLiteral("/tmp/a.txt"));
    EXPECT_EQ(document.Ending(), LineBreak::Cr);
}

// Qt window titles use [*] as the place for the modified mark, and a doubled [*][*] stands for the
// literal characters. Each [*] in the path is therefore doubled, while other brackets such as [x]
// stay as they are. An empty path leaves the separator at the end of the caption.
TEST(Document, CaptionShowsThePathAsItStands) {
    const struct {
        TextLiteral path;
        TextLiteral caption;
    } rows[] = {
        {"", "YRN - "},
        {"/tmp/a.txt", "YRN - /tmp/a.txt"},
        {"/tmp/[*].txt", "YRN - /tmp/[*][*].txt"},
        {"/[*]/[*]x", "YRN - /[*][*]/[*][*]x"},
        {"/tmp/[x].txt", "YRN - /tmp/[x].txt"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path.toStdString());
        Document document;
        document.Become(SavedFile(row.path), Saved(QString()), LineBreak::CrLf);
        EXPECT_EQ(document.Caption(QStringLiteral("YRN")), row.caption);
    }
}

TEST(Document, ChangedComparesTheEditorWithTheSavedText) {
    Document document = Read();
    const QByteArray same = QStringLiteral("первый").toUtf8();
    // Differs from the saved text in the last letter's case only. Both strings take 12 bytes in
    // UTF-8, so comparing lengths would not tell them apart.
    const QByteArray other = QStringLiteral("первыЙ").toUtf8();
    int asked = 0;
    // Makes a callback that counts its calls and returns a view of the given bytes. The view owns
    // nothing, so the byte array passed in must outlive the use of the callback; same and other
    // live to the end of the test.
    auto editor = [&](const QByteArray& utf8) {
        return [&asked, &utf8]() -> QByteArrayView {
            ++asked;
            return utf8;
        };
    };
    EXPECT_FALSE(document.Changed(true, editor(same)));
    EXPECT_TRUE(document.Changed(true, editor(other)));
    // Each comparison asked the editor exactly once.
    EXPECT_EQ(asked, 2);
    // With no edit since the mark, the editor is not asked.
    EXPECT_FALSE(document.Changed(false, editor(other)));
    // The bytes offered did differ, yet the answer was false and the count stayed at 2: the flag
    // alone decides, and the editor's text is not fetched.
    EXPECT_EQ(asked, 2);
    // After another file became the document, its saved text is the one compared.
    document.Become(SavedFile(QStringLiteral("/tmp/b.txt")), Saved(QStringLiteral("первыЙ")),
                    LineBreak::Lf);
    // The two answers are now swapped, because the saved text has become the other spelling.
    EXPECT_TRUE(document.Changed(true, editor(same)));
    EXPECT_FALSE(document.Changed(true, editor(other)));
}

// The file's bytes are the encoded text plus one line break of the chosen kind, added even when
// the text already ends in one. The exception is a text ending in CR when LF is chosen: a lone LF
// would merge with that CR into a single CR LF, so "ab\r" becomes "ab\r\r\n".
TEST(EncodedText, BytesTextLengthAndFirstUnrepresentable) {
    const struct {
        const char* name;
        TextLiteral text;
        LineBreak ending;
        QByteArray file;
        // Position in the text of the first character the code page lacks, or -1 if there is none.
        // Such characters are written as "?", so the bytes alone cannot reveal them.
        qsizetype firstUnrepresentable;
    } rows[] = {
        {"empty, CR LF", "", LineBreak::CrLf, "\r\n", -1},
        {"empty, LF", "", LineBreak::Lf, "\n", -1},
        {"empty, CR", "", LineBreak::Cr, "\r", -1},
        {"Cyrillic", "Жё", LineBreak::CrLf, "\xc6\xb8\r\n", -1},
        {"inner breaks stay", "a\r\nb\nc\r", LineBreak::Cr, "a\r\nb\nc\r\r", -1},
        {"a CR at the end gets CR LF, not LF", "ab\r", LineBreak::Lf, "ab\r\r\n", -1},
        {"an LF at the end gets LF", "ab\n", LineBreak::Lf, "ab\n\n", -1},
        {"unrepresentable first", "\u4E2Dx\u00E9", LineBreak::CrLf, "?x?\r\n", 0},
        {"unrepresentable later", "ab\u00E9", LineBreak::Lf, "ab?\n", 2},
        {"a NUL is a byte", QString(QChar(0)), LineBreak::CrLf, QByteArray("\0\r\n", 3), -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const EncodedText encoded = EncodeText(row.text, row.ending);
        EXPECT_EQ(encoded.FileBytes, row.file);
        EXPECT_EQ(encoded.TextBytes, row.text.size());
        EXPECT_EQ(encoded.FirstUnrepresentable, row.firstUnrepresentable);
        // TextBytes marks where the text stops and the added break begins, so this prefix must be
        // the plain code-page encoding.
        EXPECT_EQ(encoded.FileBytes.first(encoded.TextBytes), CodePage::FromText(row.text));
    }
}

TEST(EncodedText, FromUtf8IsTheEncodingOfTheTextQStringReads) {
    // Every string of up to four bytes over bytes that begin, continue or break UTF-8
    // sequences (Cyrillic, U+0098, a dash, a four-byte character, overlong and surrogate
    // forms, line ends), and longer texts of whole characters: the encoding from UTF-8 is the
    // encoding of the text QString makes of it, with each line break.
    static const char Alphabet[] = {'a',    '\r',   '\n',   '\0',   '\xd0', '\x96', '\xc2',
                                    '\x98', '\xe2', '\x80', '\x94', '\xf0', '\x9f', '\xed',
                                    '\xa0', '\xc0', '\xff', '\xc3', '\xa9'};
    constexpr int N = int(std::size(Alphabet));
    std::vector<QByteArray> inputs = {QByteArray()};
    // Builds the strings by length: each pass extends those added by the pass before, held in from
    // up to to. The last string is the longest so far, so the loop ends once it reaches four
    // bytes.
    for (std::size_t from = 0; inputs.back().size() < 4;) {
        const std::size_t to = inputs.size();
        // The end is fixed before the pass, since the vector grows inside it. Indexes are used
        // because growth can move the elements and invalidate iterators.
        for (std::size_t i = from; i < to; ++i)
            for (char b : Alphabet)
                inputs.push_back(inputs[i] + b);
        from = to;
    }
    // With 19 bytes in the alphabet this is 1 + 19 + 361 + 6859 + 130321 = 137561 strings.
    ASSERT_EQ(inputs.size(), std::size_t(1 + N + N * N + N * N * N + N * N * N * N));
    static const char32_t Characters[] = {U'a',    U'Ж',    U'ё',      U'\r',     U'\n',
                                          0x0098,  U'—',    U'№',      0x00E9,     0x4E2D,
                                          0xFEFF,  0xFFFE,  0x1F600,   0x10FFFF,   0};
    // Lengths run from 0 to 39 characters, 50 texts of each. The index formula replaces a random
    // source, so the texts are the same on each run.
    for (int k = 0; k < 2000; ++k) {
        std::u32string text;
        for (int i = 0; i < k % 40; ++i)
            text += Characters[(k * 7 + i * i * 13 + i) % std::size(Characters)];
        // The length is passed explicitly because U+0000 is among the characters and would
        // otherwise end the text.
        inputs.push_back(QString::fromUcs4(text.data(), qsizetype(text.size())).toUtf8());
    }
    for (const QByteArray& utf8 : inputs) {
        for (LineBreak ending : {LineBreak::CrLf, LineBreak::Lf, LineBreak::Cr}) {
            // Malformed input must match too, including where QString puts replacement characters,
            // or the lengths and positions would drift apart.
            const EncodedText direct = EncodeUtf8(utf8, ending);
            const EncodedText viaText = EncodeText(QString::fromUtf8(utf8), ending);
            // Fatal checks stop at the first mismatch instead of reporting thousands, and the
            // input is shown in hex because it may not be printable.
            ASSERT_EQ(direct.FileBytes, viaText.FileBytes) << utf8.toHex().toStdString();
            ASSERT_EQ(direct.TextBytes, viaText.TextBytes) << utf8.toHex().toStdString();
            ASSERT_EQ(direct.FirstUnrepresentable, viaText.FirstUnrepresentable)
                << utf8.toHex().toStdString();
        }
    }
}

TEST(EncodedText, AssignEncodedIsTheSavedTextOfTheSameText) {
    const struct {
        const char* name;
        TextLiteral text;
    } rows[] = {
        {"empty", ""},
        {"Cyrillic with breaks", "Жё\r\nъ\r"},
        {"every code-page character", AllCodePageCharacters()},
        {"unrepresentable", "a\u4E2D\u00E9b"},
        {"surrogate pair", QString::fromUcs4(U"x\U0001F600")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString& text = row.text;
        for (LineBreak ending : {LineBreak::CrLf, LineBreak::Lf, LineBreak::Cr}) {
            const EncodedText encoded = EncodeText(text, ending);
            SavedTextStore fromEncoded;
            fromEncoded.AssignEncoded(text, encoded);
            SavedTextStore assigned;
            assigned = text;
            EXPECT_EQ(fromEncoded.Text(), text);
            EXPECT_EQ(fromEncoded.Text(), assigned.Text());
            EXPECT_TRUE(fromEncoded == text);
            EXPECT_TRUE(fromEncoded.EqualsUtf8(text.toUtf8()));
            // One extra character must break equality, so a comparison that only checks a common
            // prefix would fail here.
            EXPECT_FALSE(fromEncoded.EqualsUtf8(QString(text + QStringLiteral("x")).toUtf8()));
        }
    }
}
