// SPDX-License-Identifier: GPL-3.0-or-later
// The stamp of a document file, taken when YRN reads or writes it, tells whether another program
// has written the file, or put another in its place, since.
#include "document/core/FileStamp.h"
#include "document/core/TextFile.h"

#include "support/Files.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdlib>
#include <string>

namespace {

// Runs a shell command line as another program would, `$f` standing for the file.
void AnotherProgram(const QString& path, const char* command) {
    const std::string line = "f='" + path.toStdString() + "'; " + command;
    ASSERT_EQ(std::system(line.c_str()), 0) << command;
}

} // namespace

TEST(FileStamp, WhatAnotherProgramDoesToTheFileAfterARead) {
    struct Row {
        const char* command;
        bool changed;
    } rows[] = {
        {"printf 'their longer text\\r\\n' > \"$f\"", true},
        {"printf 'ABC\\r\\n' > \"$f\" && touch -d '2001-02-03 04:05:06' \"$f\"", true},
        {"cp -p \"$f\" \"$f.new\" && mv \"$f.new\" \"$f\"",
         true}, // same bytes and time, another file
        {"printf 'more' >> \"$f\"", true},
        // The same bytes, the modification time put back: only the change time tells.
        {"t=$(stat -c %y \"$f\"); printf 'xyz\\r\\n' > \"$f\" && touch -d \"$t\" \"$f\"", true},
        {"cat \"$f\" > /dev/null", false},
        // Nothing tells a change of mode from a rewrite with both times put back.
        {"chmod 600 \"$f\"", true},
        {"rm \"$f\"", false}, // nothing of theirs to lose
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.txt"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command);
        WriteFileBytes(path, "abc\r\n");
        const FileStamp read = ReadDocumentFile(path, nullptr).Stamp;
        ASSERT_TRUE(read.Known());
        EXPECT_FALSE(ChangedSince(path, read));
        AnotherProgram(path, row.command);
        EXPECT_EQ(ChangedSince(path, read), row.changed);
    }
}

TEST(FileStamp, AWriteStampsTheFileAsSaved) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.txt"));
    // Over an existing file, whose place the new one takes, and as a new file.
    WriteFileBytes(path, "old\r\n");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const FileStamp written = WriteTextFile(path, u"new", nullptr);
        ASSERT_TRUE(written.Known());
        EXPECT_FALSE(ChangedSince(path, written));
        EXPECT_EQ(ReadDocumentFile(path, nullptr).Stamp, written);
        AnotherProgram(path, "printf 'theirs\\r\\n' > \"$f\"");
        EXPECT_TRUE(ChangedSince(path, written));
        AnotherProgram(path, "rm \"$f\"");
    }
    EXPECT_FALSE(ChangedSince(path, FileStamp())) << "a stamp not known asks nothing";
}
