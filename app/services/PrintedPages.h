// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QList>
#include <QSizeF>
#include <QString>

class PrintProgress;
class QPagedPaintDevice;
class QPainter;

// One text printed into the document, with the printer font that was set when it was printed.
struct PrintedText {
    QString Text;
    QFont Font;
};

// Draws the texts on the pages of `device`, whose printable area of `page` device pixels starts
// at the painter's origin. Each text is followed by a line end, and its own CR LF, CR and LF
// start new lines; a line wider than the page wraps at a word boundary, or anywhere in a word
// wider than the page; a line that does not fit on the page goes on the next. Asks `progress`
// before each page; returns false when it stopped the job. Throws Failure when a new page cannot
// be begun.
//
// Each line is laid out once: the copies of a text that follow one another share the layout of
// its lines (up to a text of a quarter of a million characters). A line longer than
// `pieceChars` is laid out a piece at a time, so that even a line of many megabytes takes little
// memory; it is printed as if laid out whole, the same characters on the same lines.
inline constexpr qsizetype LayoutPieceChars = 16384;
bool DrawPrintedTexts(QPainter& painter, QPagedPaintDevice& device, QSizeF page,
                      const QList<PrintedText>& texts, PrintProgress& progress,
                      qsizetype pieceChars = LayoutPieceChars);
