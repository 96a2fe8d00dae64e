// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileTypes.h"

const QString FileTypeList = QStringLiteral(
    "Файлы YRN (*.yrn)|*.yrn|Текстовые файлы (*.txt)|*.txt|Текстовые файлы (*.doc)|*.doc|"
    "Лог файлы (*.log)|*.log|Файлы конфигурации (*.ini)|*.ini|Файлы установки (*.inf)|*.inf|"
    "Все файлы (*.*)|*.*|");

namespace {

// A type's patterns, "*.txt;*.doc", as Qt reads them: separated by spaces. "*.*" has always
// meant every file, a name without a dot too, where Qt would take it literally: it becomes "*".
QString QtPatterns(const QString& patterns) {
    QStringList qt;
    for (const QString& part : patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString pattern = part.trimmed();
        qt.append(pattern == u"*.*" ? QStringLiteral("*") : pattern);
    }
    return qt.join(QLatin1Char(' '));
}

} // namespace

QList<FileType> ParseFileTypes(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QList<FileType> types;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        types.append({parts[i], parts[i + 1]});
    return types;
}

QStringList QtNameFilters(const QString& filter) {
    QStringList filters;
    for (const FileType& type : ParseFileTypes(filter))
        filters.append(type.Label + QStringLiteral(" (") + QtPatterns(type.Pattern) +
                       QStringLiteral(")"));
    return filters;
}
