// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/TextBox.h"

#include <gtest/gtest.h>

#include <QList>
#include <QString>

// The line starts the editor keeps, in bytes and in 16-bit characters, checked against the text
// itself and against the editor's own count of 16-bit characters in each line (which walks the
// text a character at a time, apart from the index).
inline void ExpectLineIndexesOf(const TextBox& box, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    ASSERT_EQ(box.Utf8View(), QByteArrayView(utf8));
    // A line ends after a CR not followed by an LF, and after an LF.
    QList<qsizetype> starts = {0};
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] == u'\n' ||
            (text[i] == u'\r' && (i + 1 == text.size() || text[i + 1] != u'\n')))
            starts.append(i + 1);
    ASSERT_EQ(box.SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT), starts.size());
    qsizetype expectedBytes = 0;
    for (qsizetype line = 0; line < starts.size(); ++line) {
        if (line > 0)
            expectedBytes += QStringView(text)
                                 .sliced(starts[line - 1], starts[line] - starts[line - 1])
                                 .toUtf8()
                                 .size();
        const long bytes = box.SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE,
                                             static_cast<unsigned long>(line));
        ASSERT_EQ(bytes, expectedBytes) << "line " << line;
        const long units = box.SendScintilla(QsciScintillaBase::SCI_INDEXPOSITIONFROMLINE,
                                             static_cast<unsigned long>(line),
                                             QsciScintillaBase::SC_LINECHARACTERINDEX_UTF16);
        ASSERT_EQ(units, starts[line]) << "line " << line;
        // The editor's own count, from the start of the previous line.
        const long previous = line > 0 ? box.SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE,
                                                           static_cast<unsigned long>(line - 1))
                                       : 0;
        ASSERT_EQ(box.SendScintilla(QsciScintillaBase::SCI_COUNTCODEUNITS,
                                    static_cast<unsigned long>(previous), bytes),
                  units - (line > 0 ? starts[line - 1] : 0));
    }
    // The start of the line after the last is the length: the last line's characters counted.
    ASSERT_EQ(box.SendScintilla(QsciScintillaBase::SCI_INDEXPOSITIONFROMLINE,
                                static_cast<unsigned long>(starts.size()),
                                QsciScintillaBase::SC_LINECHARACTERINDEX_UTF16),
              text.size());
}
