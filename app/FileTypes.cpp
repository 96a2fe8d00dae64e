// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileTypes.h"

QList<FileType> ParseFileTypes(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QList<FileType> types;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        types.append({parts[i], parts[i + 1]});
    return types;
}

QStringList QtNameFilters(const QString& filter) {
    QStringList filters;
    for (const FileType& type : ParseFileTypes(filter)) {
        // Qt reads the patterns from the parentheses at the end of a filter; the labels name
        // their pattern there already, so they are taken as they are.
        const QString tail = QStringLiteral("(") + type.Pattern + QStringLiteral(")");
        filters.append(type.Label.endsWith(tail) ? type.Label
                                                 : type.Label + QStringLiteral(" ") + tail);
    }
    return filters;
}
