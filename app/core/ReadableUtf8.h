// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>

// Whether bytes read from a file look like a text that a person wrote in UTF-8 rather than in
// this program's code page: valid UTF-8 with two signs beyond ASCII at least, no control code
// but tabs and line and page breaks, lines ended by LF or CR LF, each word in one script, an
// accent only on a letter or sign. A Windows-1251 text is almost never valid UTF-8. The cipher's
// output often is, in short texts, but then reads as words that jump between scripts, stray
// accents, control codes and lone CRs.
bool LooksLikeReadableUtf8(QByteArrayView bytes);
