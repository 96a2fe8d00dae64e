// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

// The line break written after a document's text: the one that ended its file when it was read;
// CR LF for a new document and for a file that ended without one.
enum class LineBreak { CrLf, Lf, Cr };

// A text as it is saved, made in one pass over it: the file's bytes (the code-page bytes of the
// text, then the line break), how many of them are the text's, and the first character that the
// code page cannot represent and that became "?" (-1: none).
struct EncodedText {
    QByteArray FileBytes;
    qsizetype TextBytes = 0;
    qsizetype FirstUnrepresentable = -1;
};

// The line break is chosen so that reading the bytes gives the text back: a text ending in CR
// gets CR LF, never a lone LF.
EncodedText EncodeText(QStringView text, LineBreak ending);
// The same for the text that UTF-8 holds (the editor's own bytes), converted straight to the
// code page where the UTF-8 is valid: the result is EncodeText's for QString::fromUtf8(utf8).
EncodedText EncodeUtf8(QByteArrayView utf8, LineBreak ending);
