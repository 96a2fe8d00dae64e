// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/core/ShownName.h"
#include "app/core/Failure.h"
#include "support/TextLiteral.h"

#include <gtest/gtest.h>

// ASCII controls become their visible signs, as LF becomes ␊, and other hidden or direction
// characters become their code in angle brackets. A path with right-to-left letters is also put
// between U+2068 and U+2069, so it cannot reorder the text around it. An override alone brings no
// such pair, and marks inside the path are replaced, so they cannot close it early.
TEST(ShownName, ControlsAreMadeVisibleAndRightToLeftNamesIsolated) {
    const struct {
        const char* name;
        TextLiteral path;
        TextLiteral shown;
    } rows[] = {
        {"an ordinary path", "/home/аня/Документы/письмо 1.yrn",
         "/home/аня/Документы/письмо 1.yrn"},
        {"signs and emoji", "/tmp/[*] «план» — 😀.txt", "/tmp/[*] «план» — 😀.txt"},
        {"a right-to-left override", "/tmp/invoice\u202Etxt.exe", "/tmp/invoice<U+202E>txt.exe"},
        {"isolates and marks of its own", "a\u2066b\u2069c\u200Fd\u061Ce",
         "a<U+2066>b<U+2069>c<U+200F>d<U+061C>e"},
        {"a line break", "/tmp/doc\nОшибка 53: Файл не найден",
         "/tmp/doc␊Ошибка 53: Файл не найден"},
        {"CR, tab, NUL and DEL", "a\rb\tc", "a␍b␉c"},
        {"the line and paragraph separators", "a\u2028b\u2029c", "a<U+2028>b<U+2029>c"},
        {"a C1 control and a zero-width space", "a\u0085b\u200Bc", "a<U+0085>b<U+200B>c"},
        {"Hebrew letters", "/tmp/שלום.txt", "\u2068/tmp/שלום.txt\u2069"},
        {"Arabic letters and digits", "/tmp/ملف ١٢.txt", "\u2068/tmp/ملف ١٢.txt\u2069"},
        {"Hebrew with an override", "/tmp/שלום\u202E.txt", "\u2068/tmp/שלום<U+202E>.txt\u2069"},
        {"empty", "", ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ShownName(row.path), row.shown) << row.name;
    // The NUL and DEL, which a literal cannot hold in the middle.
    EXPECT_EQ(ShownName(QStringLiteral("a") + QChar(0) + QStringLiteral("b\x7F")),
              QStringLiteral("a␀b␡"));
}

TEST(ShownName, AFailureShowsItsPathSo) {
    const Failure failure(ErrorNumber::FileNotFound, QStringLiteral("/tmp/a\nb\u202Ec"));
    // A line break kept as it is would let a file name add lines that look like part of the
    // message.
    EXPECT_EQ(failure.Message(), QStringLiteral("Ошибка 53: Файл не найден\n\n/tmp/a␊b<U+202E>c"));
    // Code that opens the file needs the true name, so only the message gets the changed one.
    EXPECT_EQ(failure.Path(), QStringLiteral("/tmp/a\nb\u202Ec")) << "the path itself is kept";
}
