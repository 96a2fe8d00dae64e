// SPDX-License-Identifier: GPL-3.0-or-later
// The file types the open and save dialogs offer: the "label|pattern|" list as it is parsed, as
// Qt gets it, and the program's own list.
#include "app/core/FileTypes.h"

#include "support/TextLiteral.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

// The closing bar is optional, and a label with no bar after it is dropped: "One|*.a|Two|*.b|Half"
// gives two pairs and "Half" is lost. A pattern left blank between two bars is kept as a pair, so
// the labels and patterns after it do not shift. Semicolons and brackets mean nothing to the
// parse.
TEST(FileTypes, ParseGivesTheLabelPatternPairsInOrder) {
    const struct {
        const char* list;
        std::vector<std::pair<TextLiteral, TextLiteral>> types;
    } rows[] = {
        {"", {}},
        {"Text|*.txt|", {{"Text", "*.txt"}}},
        {"Text|*.txt", {{"Text", "*.txt"}}},
        {"One|*.a|Two|*.b|Half", {{"One", "*.a"}, {"Two", "*.b"}}},
        {"Texts (*.txt;*.doc)|*.txt;*.doc|", {{"Texts (*.txt;*.doc)", "*.txt;*.doc"}}},
        {"Пустой||Все|*.*|", {{"Пустой", ""}, {"Все", "*.*"}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.list);
        const QList<FileType> types = ParseFileTypes(QString::fromUtf8(row.list));
        // An assertion, not an expectation: the loop below indexes the expected pairs by the
        // parsed count, and would read past their end if the parse gave more.
        ASSERT_EQ(types.size(), qsizetype(row.types.size()));
        for (qsizetype i = 0; i < types.size(); ++i) {
            EXPECT_EQ(types[i].Label, row.types[std::size_t(i)].first);
            EXPECT_EQ(types[i].Pattern, row.types[std::size_t(i)].second);
        }
    }
}

TEST(FileTypes, QtNameFiltersKeepTheLabelAndGiveQtItsPatterns) {
    const struct {
        const char* list;
        QStringList filters;
    } rows[] = {
        {"Все файлы (*.*)|*.*|", {QStringLiteral("Все файлы (*.*) (*)")}},
        {"Text|*.txt|", {QStringLiteral("Text (*.txt)")}},
        {"Texts (*.txt;*.doc)|*.txt;*.doc|", {QStringLiteral("Texts (*.txt;*.doc) (*.txt *.doc)")}},
        {"Mixed| *.log ;*.*|", {QStringLiteral("Mixed (*.log *)")}},
        {"Backups|*.*.bak|", {QStringLiteral("Backups (*.*.bak)")}},
        {"One|*.a|Two|*.b|Half", {QStringLiteral("One (*.a)"), QStringLiteral("Two (*.b)")}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.list);
        // The whole lists are compared, so a filter too many, missing or out of order fails as
        // well.
        EXPECT_EQ(QtNameFilters(QString::fromUtf8(row.list)), row.filters);
    }
}

TEST(FileTypes, TheDialogsListIsTheSevenTypesInOrder) {
    const std::pair<TextLiteral, TextLiteral> expected[] = {{"Файлы YRN (*.yrn)", "*.yrn"},
                                                            {"Текстовые файлы (*.txt)", "*.txt"},
                                                            {"Текстовые файлы (*.doc)", "*.doc"},
                                                            {"Лог файлы (*.log)", "*.log"},
                                                            {"Файлы конфигурации (*.ini)", "*.ini"},
                                                            {"Файлы установки (*.inf)", "*.inf"},
                                                            {"Все файлы (*.*)", "*.*"}};
    const QList<FileType> types = ParseFileTypes(FileTypeList);
    // Stops the test on a different count, since `expected` is indexed up to the parsed size.
    ASSERT_EQ(types.size(), qsizetype(std::size(expected)));
    QString rebuilt;
    for (qsizetype i = 0; i < types.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(types[i].Label, expected[i].first);
        EXPECT_EQ(types[i].Pattern, expected[i].second);
        // Puts back the bars that the parse removed, one after each label and each pattern, so the
        // comparison below also requires the list to end with a bar.
        rebuilt += types[i].Label + QLatin1Char('|') + types[i].Pattern + QLatin1Char('|');
    }
    // Nothing of the list is lost to the parse: no half pair, no stray text.
    EXPECT_EQ(rebuilt, FileTypeList);
}

TEST(FileTypes, EveryTypeOfTheListIsWellFormed) {
    // A pattern is "*." and an extension (or "*" for every file); the label names its pattern.
    const QRegularExpression wellFormed(QStringLiteral("^\\*\\.(\\*|[a-z0-9]+)$"));
    const QList<FileType> types = ParseFileTypes(FileTypeList);
    // Without this an empty list would pass the loop unchecked, and front() and back() below need
    // at least one element.
    ASSERT_FALSE(types.isEmpty());
    QSet<QString> patterns;
    QSet<QString> labels;
    for (const FileType& type : types) {
        SCOPED_TRACE(type.Label.toStdString());
        // One lower-case extension for each type: a joined pattern such as "*.txt;*.doc" parses
        // well but fails here.
        EXPECT_TRUE(wellFormed.match(type.Pattern).hasMatch()) << type.Pattern.toStdString();
        // For the pattern "*.txt" the label has to end in " (*.txt)", so the two cannot drift
        // apart when one is edited.
        EXPECT_TRUE(type.Label.endsWith(QStringLiteral(" (") + type.Pattern + QLatin1Char(')')));
        EXPECT_FALSE(type.Label.contains(QLatin1Char('|')));
        EXPECT_FALSE(patterns.contains(type.Pattern)) << "a pattern offered twice";
        EXPECT_FALSE(labels.contains(type.Label)) << "a label offered twice";
        // Added only after the checks above, so that a type is compared with those before it and
        // not with itself.
        patterns.insert(type.Pattern);
        labels.insert(type.Label);
    }
    // The dialogs start on the first type, the program's own; the last lists every file.
    EXPECT_EQ(types.front().Pattern, QStringLiteral("*.yrn"));
    EXPECT_EQ(types.back().Pattern, QStringLiteral("*.*"));
    const QStringList filters = QtNameFilters(FileTypeList);
    // One filter for each type; with the list known not to be empty, this also makes front() and
    // back() valid on the filters.
    ASSERT_EQ(filters.size(), types.size());
    EXPECT_EQ(filters.front(), QStringLiteral("Файлы YRN (*.yrn) (*.yrn)"));
    EXPECT_EQ(filters.back(), QStringLiteral("Все файлы (*.*) (*)"));
}
