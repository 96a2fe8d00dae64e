// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/core/ReadableUtf8.h"
#include "app/core/CodePage.h"
#include "support/Files.h"
#include "support/TextLiteral.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// What the cipher makes of a text: each code-page byte XORed with the key's byte at its place,
// and the CR LF that a save puts after it.
QByteArray SavedCiphertext(const QString& text, const QString& key) {
    QByteArray bytes = CodePage::FromText(text);
    const QByteArray k = CodePage::FromText(key);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(bytes[i] ^ k[i % k.size()]);
    return bytes + "\r\n";
}

bool ValidUtf8BeyondAscii(const QByteArray& bytes) {
    return QByteArrayView(bytes).isValidUtf8() &&
           std::any_of(bytes.begin(), bytes.end(), [](char b) { return (b & 0x80) != 0; });
}

} // namespace

TEST(ReadableUtf8, TextsThatPeopleWriteInUtf8LookLikeIt) {
    const TextLiteral texts[] = {
        "Привет, мир!\r\n",
        "Привет из UTF-8\n",
        "\xEF\xBB\xBFПривет с меткой порядка байтов\r\n",
        "«Ёлка» — №5, 100 ₽… ok\r\n",
        "Україна, їжак, ґанок, єдність\n",
        "Microsoft Word и LibreOffice: IT-отдел, Windows-1251\n",
        "Пример:\tтаблица\tс табуляцией\r\n",
        "Страница 1\fСтраница 2\r\n",
        "Добрый день, коллеги! Отчёт за март: выручка 1 200 000 ₽, рост 15 "
        "%.\r\n"
        "С уважением, Иван\r\n",
        "Формула: α + β = γ, а также x² ≥ 0\n",
        "й из и и бревиса: и\u0306\n",
        "Ок 😀👍\n",
        "❤️ люблю\n",
        "Café, naïve, Straße\n",
        "Ελληνικά κείμενα\n",
        "日本語のテキストです。\n",
        "한국어 텍스트\n",
    };
    for (const QString& text : texts)
        EXPECT_TRUE(LooksLikeReadableUtf8(text.toUtf8())) << text.toStdString();
}

TEST(ReadableUtf8, CodePageTextsAndAsciiDoNot) {
    const struct {
        const char* name;
        QByteArray bytes;
    } rows[] = {
        {"Russian in Windows-1251", CodePage::FromText(QStringLiteral("Привет, мир"))},
        {"Windows-1251 with ё and Ё", CodePage::FromText(QStringLiteral("ёлка Ёж"))},
        {"ASCII only", QByteArray("plain text\r\n")},
        {"empty", QByteArray()},
        {"UTF-8 cut in a character", QStringLiteral("мир").toUtf8().chopped(1)},
        {"every byte value", CodePage::FromText(AllCodePageCharacters())},
        {"one sign beyond ASCII", QStringLiteral("ok 😀\r\n").toUtf8()},
    };
    for (const auto& row : rows)
        EXPECT_FALSE(LooksLikeReadableUtf8(row.bytes)) << row.name;
}

TEST(ReadableUtf8, TheCiphersOutputDoesNotWhereItIsValidUtf8) {
    // "привет" with the key " k" (a space and k): Greek, Latin and Latin in one word.
    const QByteArray greeting = SavedCiphertext(QStringLiteral("привет"), QStringLiteral(" k"));
    ASSERT_EQ(greeting, QByteArray("\xCF\x9B\xC8\x89\xC5\x99\r\n"));
    ASSERT_TRUE(ValidUtf8BeyondAscii(greeting));
    EXPECT_FALSE(LooksLikeReadableUtf8(greeting));

    // Every key of one or two characters, printable ASCII or Russian letters, over texts of ten
    // characters and more: what comes out as valid UTF-8 never reads as a person's text.
    QString alphabet;
    for (char16_t c = 0x20; c < 0x7F; ++c)
        alphabet += QChar(c);
    alphabet +=
        QStringLiteral("абвгдеёжзийклмнопрстуфхцчшщъыьэюяАБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ");
    QStringList keys;
    for (const QChar first : alphabet) {
        keys << QString(first);
        for (const QChar second : alphabet)
            keys << QString(first) + second;
    }
    const TextLiteral texts[] = {
        "привет, мир",
        "Мороз и солнце; день чудесный!",
        "Счёт №15 от 12.03.2024, сумма 1 500 руб.",
        "Встреча в 10:00 у входа.\r\nНе забудь ключи.",
    };
    int validUtf8 = 0;
    for (const QString& text : texts) {
        for (const QString& key : keys) {
            const QByteArray saved = SavedCiphertext(text, key);
            if (!ValidUtf8BeyondAscii(saved))
                continue;
            ++validUtf8;
            EXPECT_FALSE(LooksLikeReadableUtf8(saved))
                << text.toStdString() << " with the key «" << key.toStdString() << "»";
        }
    }
    // The keys reach the case at all.
    EXPECT_GT(validUtf8, 20);
}
