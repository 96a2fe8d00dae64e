// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <utility>

// A text in a table of test cases, written as a UTF-8 literal. The program's own code names the
// encoding of every literal; a table of cases is easier to read without a macro in each cell.
struct TextLiteral : QString {
    TextLiteral(const char* utf8) : QString(QString::fromUtf8(utf8)) {}
    TextLiteral(QString text) : QString(std::move(text)) {}
};
