// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/QtPrinters.h"

#include <QString>

#include <ostream>
#include <utility>

// A text in a table of test cases, written as a UTF-8 literal. The program's own code names the
// encoding of every literal; a table of cases is easier to read without a macro in each cell.
struct TextLiteral : QString {
    TextLiteral(const char* utf8) : QString(QString::fromUtf8(utf8)) {}
    TextLiteral(QString text) : QString(std::move(text)) {}
};

// Printed as the text it is, not as a list of characters.
inline void PrintTo(const TextLiteral& text, std::ostream* out) {
    PrintTo(static_cast<const QString&>(text), out);
}
