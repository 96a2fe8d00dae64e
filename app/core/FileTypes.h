// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The list of file types that the open and save dialogs offer, as "label|pattern|..." text.
struct FileType {
    QString Label;
    QString Pattern;
};

// The file types that the open and save dialogs offer, the YRN type first.
extern const QString FileTypeList;

// The pairs of a "|" list, in order; a trailing "|" ends the list and a half pair is dropped.
QList<FileType> ParseFileTypes(const QString& filter);

// The same pairs as Qt file dialog name filters, in the same order: each label followed by its
// patterns in parentheses, for a dialog that hides these details and shows the label alone.
QStringList QtNameFilters(const QString& filter);
