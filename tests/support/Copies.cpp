// SPDX-License-Identifier: GPL-3.0-or-later
#include "Copies.h"

#include "document/core/CopyFormat.h"
#include "document/core/SavedFile.h"

#include <gtest/gtest.h>

#include <QFile>

// Gets the copies of a file's old content for tests to compare. The list comes from the program's
// own look-up, torn and earlier copies merged in one order of time, which the list of paths keeps.
// Reading a copy instead parses its header and cuts the old content out of the raw bytes.
std::vector<FoundCopy> FoundCopiesOf(const QString& path) {
    const SavedFile file(path);
    const SavedFile::Look look = file.LookUp();
    std::vector<FoundCopy> found = look.Torn();
    for (const FoundCopy& copy : look.Earlier())
        found.push_back(copy);
    // A torn copy stays ahead of an earlier one with an equal MadeNs.
    std::stable_sort(found.begin(), found.end(),
                     [](const FoundCopy& a, const FoundCopy& b) { return a.MadeNs < b.MadeNs; });
    return found;
}

QStringList CopiesOf(const QString& path) {
    QStringList copies;
    for (const FoundCopy& copy : FoundCopiesOf(path))
        copies << copy.Path;
    return copies;
}

QByteArray OldContentIn(const QString& copyPath) {
    QFile copy(copyPath);
    EXPECT_TRUE(copy.open(QIODevice::ReadOnly)) << copyPath.toStdString();
    const QByteArray bytes = copy.readAll();
    const std::optional<CopyHeader> header = ParseCopyHeader(bytes, bytes.size());
    EXPECT_TRUE(header.has_value()) << "no copy of old content: " << copyPath.toStdString();
    if (!header)
        return {};
    return bytes.mid(header->ContentOffset(), header->OldSize);
}
