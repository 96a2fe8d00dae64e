// SPDX-License-Identifier: GPL-3.0-or-later
// Round trips as properties: every short text over the characters that line breaks and the code
// page make special, written with every line break a document can remember, reads back as
// itself; a key saved as the key dialog saves it reads back as its first line.
#include "app/core/CodePage.h"
#include "cipher/core/mdlCrypto.h"
#include "document/core/TextFile.h"

#include "support/DocumentText.h"
#include "support/Files.h"
#include "support/TempProgram.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <functional>

namespace {

// The characters that matter: an ordinary one, both halves of a line break, NUL, and U+0098, the
// one code-page byte without a character of its own.
const QString Alphabet = QStringLiteral("a\r\n") + QChar(0) + QChar(0x98);
constexpr LineBreak Breaks[] = {LineBreak::CrLf, LineBreak::Lf, LineBreak::Cr};

const char* NameOf(LineBreak ending) {
    switch (ending) {
    case LineBreak::CrLf:
        return "CR LF";
    case LineBreak::Lf:
        return "LF";
    case LineBreak::Cr:
        return "CR";
    }
    return "?";
}

// Calls `check` with every text of up to `maxLength` characters of Alphabet; counts them.
int ForEachText(int maxLength, const std::function<void(const QString&)>& check) {
    int count = 0;
    QString text;
    const std::function<void()> extend = [&] {
        check(text);
        ++count;
        if (text.size() == maxLength)
            return;
        for (QChar c : Alphabet) {
            text.append(c);
            extend();
            text.chop(1);
        }
    };
    extend();
    return count;
}

std::string Shown(const QString& text) {
    return CodePage::FromText(text).toHex(' ').toStdString();
}

} // namespace

TEST(RoundTrip, EveryTextWithEveryLineBreakReadsBackAsItself) {
    int failures = 0;
    const int texts = ForEachText(6, [&](const QString& text) {
        for (LineBreak ending : Breaks) {
            const QByteArray file = FileBytesOf(text, ending);
            const QString back = DocumentTextOf(file);
            // An unedited file saves back byte for byte with the line break it was read with.
            const QByteArray again = FileBytesOf(back, FinalLineBreakOf(file));
            if (back != text || again != file) {
                if (++failures <= 10)
                    ADD_FAILURE() << "text " << Shown(text) << " with " << NameOf(ending)
                                  << " is written as " << file.toHex(' ').toStdString()
                                  << " and reads back as " << Shown(back);
            }
        }
    });
    EXPECT_EQ(texts, 19531) << "every text of up to six characters";
    EXPECT_EQ(failures, 0);
}

TEST(RoundTrip, OnTheDiskToo) {
    // The same through the files themselves: the writer and reader that Save and Open use.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.txt"));
    ForEachText(4, [&](const QString& text) {
        for (LineBreak ending : Breaks) {
            WriteTextFile(path, text, nullptr, NewFileAccess::Default, ending);
            const DocumentFile file = ReadDocumentFile(path, nullptr);
            ASSERT_EQ(CodePage::ToText(file.Bytes), text)
                << Shown(text) << " with " << NameOf(ending);
            WriteTextFile(path, CodePage::ToText(file.Bytes), nullptr, NewFileAccess::Default,
                          file.Ending);
            ASSERT_EQ(ReadDocumentFile(path, nullptr).Bytes, file.Bytes);
        }
    });
}

TEST(RoundTrip, AKeySavedAsTheDialogSavesItReadsBackAsItsFirstLine) {
    const TempProgram program;
    mdlCrypto crypto(program);
    const QString path = KeyPathOf(program.AppPath());
    int failures = 0;
    ForEachText(6, [&](const QString& key) {
        const QString firstLine = key.left(key.indexOf(u'\r'));
        const QString back = FirstLineOfBytes(FileBytesOf(key));
        if (back != firstLine && ++failures <= 10)
            ADD_FAILURE() << "key " << Shown(key) << " reads back as " << Shown(back);
    });
    EXPECT_EQ(failures, 0);
    // Through the key file on the disk and the table build, for the keys the dialog saves: those
    // whose first line is neither empty nor zero bytes alone.
    ForEachText(4, [&](const QString& key) {
        const QString firstLine = key.left(key.indexOf(u'\r'));
        if (firstLine.count(QChar(0)) == firstLine.size())
            return;
        WriteTextFile(path, key, nullptr, NewFileAccess::OwnerOnly);
        crypto.BuildKeyTable();
        ASSERT_EQ(crypto.KeyText, firstLine) << Shown(key);
        ASSERT_EQ(crypto.KeyBytes, CodePage::FromText(firstLine)) << Shown(key);
    });
}
