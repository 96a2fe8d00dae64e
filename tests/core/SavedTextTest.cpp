// SPDX-License-Identifier: GPL-3.0-or-later
#include "document/core/SavedText.h"
#include "app/core/Utf8Compare.h"
#include "document/core/ChangedTest.h"
#include "support/Files.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <iterator>

namespace {

// Checks how the shown text is told from the saved one: Utf8Equals compares UTF-8 bytes with a
// QString, SavedTextStore compares such bytes with the text it holds, and DocumentChanged turns to
// the store only after an edit. Texts are set against near misses, such as one character more or a
// cut last byte.
const QString Pieces[] = {QStringLiteral("\r"),     QStringLiteral("\n"),
                          QStringLiteral("\r\n"),   QString(QChar(0)),
                          QStringLiteral("ab"),     QStringLiteral("Жё"),
                          QStringLiteral("\u4E2D"), QString::fromUcs4(U"\U0001F600")};

// The pieces take one to four bytes a character in UTF-8, and the last one is a surrogate pair in
// the QString, so cutting a byte or a character off the result often lands inside a sequence. Zero
// pieces give the empty text.
QString RandomText(QRandomGenerator& random, int pieces) {
    QString text;
    for (int i = 0; i < pieces; ++i)
        text += Pieces[random.bounded(int(std::size(Pieces)))];
    return text;
}

} // namespace

TEST(Utf8Equals, TellsEachTextFromItsNeighbours) {
    QRandomGenerator random(11);
    for (int round = 0; round < 200; ++round) {
        const QString text = RandomText(random, random.bounded(60));
        const QByteArray utf8 = text.toUtf8();
        ASSERT_TRUE(Utf8Equals(utf8, text)) << "round " << round;
        EXPECT_FALSE(Utf8Equals(utf8, QString(text + QStringLiteral("x"))));
        EXPECT_FALSE(Utf8Equals(QByteArray(utf8 + "x"), text));
        if (!text.isEmpty()) {
            EXPECT_FALSE(Utf8Equals(utf8, text.left(text.size() - 1)));
            EXPECT_FALSE(Utf8Equals(utf8.left(utf8.size() - 1), text));
            QString other = text;
            other[0] = QChar(u'x');
            EXPECT_EQ(Utf8Equals(utf8, other), other == text);
        }
    }
}

TEST(Utf8Equals, ASurrogatePairAcrossTheBlockBoundaryStaysWhole) {
    // The text is encoded 65536 characters at a time; a pair split there would become two "?".
    for (const qsizetype before : {65534, 65535, 65536}) {
        // The pair stands at the places before and before + 1, counted from 0: with 65534 it just
        // fits the first block, with 65535 its halves fall into two blocks, and with 65536 it
        // opens the second.
        const QString text =
            QString(before, QChar(u'Ж')) + QString::fromUcs4(U"\U0001F600") + QStringLiteral("end");
        EXPECT_TRUE(Utf8Equals(text.toUtf8(), text)) << before;
        QString other = text;
        other[other.size() - 1] = QChar(u'x');
        EXPECT_FALSE(Utf8Equals(text.toUtf8(), other)) << before;
    }
}

TEST(SavedText, ComparesWithUtf8ExactlyWhateverItHolds) {
    const QString all = AllCodePageCharacters();
    const QString texts[] = {QString(),
                             QStringLiteral("a"),
                             QStringLiteral("Ж"),
                             QStringLiteral("ab\r\nЖё"),
                             all,
                             all + QStringLiteral("x"),
                             QStringLiteral("Жb"),
                             QStringLiteral("中文"),
                             QStringLiteral("Жa中"),
                             QString::fromUcs4(U"\U0001F600")};
    // Each text takes both roles, so a prefix is tried both ways: "Ж" saved with "Жb" shown, and
    // the reverse. Texts outside the code page, such as "中文", have to come out of the store
    // unchanged too.
    for (const QString& saved : texts) {
        SavedTextStore store;
        store = saved;
        EXPECT_EQ(store.Text(), saved);
        for (const QString& shown : texts)
            EXPECT_EQ(store.EqualsUtf8(shown.toUtf8()), shown == saved)
                << saved.toStdString() << " / " << shown.toStdString();
    }
}

TEST(SavedText, ATextReadFromAFileIsComparedAsItsBytes) {
    SavedTextStore fromFile;
    // Three bytes here stand against six in UTF-8, two for each character, so equal texts differ
    // in length.
    fromFile.AssignBytes(QByteArray("\xc6\xe0\x98", 3));
    EXPECT_EQ(fromFile.Text(), QStringLiteral("Жа\u0098"));
    EXPECT_TRUE(fromFile.EqualsUtf8(QStringLiteral("Жа\u0098").toUtf8()));
    EXPECT_FALSE(fromFile.EqualsUtf8(QStringLiteral("Жа").toUtf8()));
    EXPECT_FALSE(fromFile.EqualsUtf8(QStringLiteral("Жа\u0098a").toUtf8()));
    EXPECT_FALSE(fromFile.EqualsUtf8(QStringLiteral("Жб\u0098").toUtf8()));
    // The shown text is cut inside its last character's UTF-8.
    const QByteArray cut = QStringLiteral("Жа\u0098").toUtf8();
    EXPECT_FALSE(fromFile.EqualsUtf8(cut.left(cut.size() - 1)));
}

TEST(ChangedTest, WithNoEditSinceTheMarkTheTextIsNotRead) {
    SavedTextStore saved;
    saved = QStringLiteral("saved");
    bool asked = false;
    // A read would both set the flag and give a text unlike the saved one.
    const auto utf8 = [&] {
        asked = true;
        return QByteArrayView("other");
    };
    EXPECT_FALSE(DocumentChanged(false, utf8, saved));
    EXPECT_FALSE(asked);
}

TEST(ChangedTest, AfterAnEditTheWholeTextDecides) {
    SavedTextStore saved;
    saved = QStringLiteral("Жё saved");
    const QByteArray same = QStringLiteral("Жё saved").toUtf8();
    // Differs from the saved text only in the case of its last letter, so a comparison that stops
    // early would miss it.
    const QByteArray other = QStringLiteral("Жё saveD").toUtf8();
    EXPECT_FALSE(DocumentChanged(
        true, [&] { return QByteArrayView(same); }, saved))
        << "edited back to the saved text";
    EXPECT_TRUE(DocumentChanged(
        true, [&] { return QByteArrayView(other); }, saved));
}
