// SPDX-License-Identifier: GPL-3.0-or-later
#include "ShownName.h"

#include <QChar>

namespace {

// Rewrites a name code point by code point, spelling out what would not show and noting whether a
// kept character runs right to left, which decides if the result is wrapped in isolates.
constexpr char32_t FirstStrongIsolate = 0x2068;
constexpr char32_t PopDirectionalIsolate = 0x2069;

// What shows nothing or acts on the text around it: control codes, format characters (direction
// marks, overrides and isolates, joiners), and the line and paragraph separators.
bool Invisible(char32_t code) {
    switch (QChar::category(code)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    // Only an unpaired half gets here, as ShownName joins pairs first: a lone D800 is spelled out
    // as U+D800.
    case QChar::Other_Surrogate:
        return true;
    default:
        return false;
    }
}

bool RightToLeft(char32_t code) {
    const QChar::Direction direction = QChar::direction(code);
    return direction == QChar::DirR || direction == QChar::DirAL || direction == QChar::DirAN;
}

} // namespace

QString ShownName(const QString& name) {
    QString shown;
    shown.reserve(name.size());
    bool rightToLeft = false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        char32_t code = name[i].unicode();
        if (name[i].isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(name[i], name[i + 1]);
            ++i;
        }
        // Tested before Invisible, which would also match these: 0x0A becomes 0x240A.
        if (code < 0x20) {
            // The control pictures: ␀ to ␟.
            shown += QChar(char16_t(0x2400 + code));
        } else if (code == 0x7F) {
            shown += QChar(char16_t(0x2421)); // ␡
        } else if (Invisible(code)) {
            shown += QStringLiteral("<U+%1>").arg(uint(code), 4, 16, QLatin1Char('0')).toUpper();
        } else {
            // Replaced characters do not count: a Latin name holding U+200F is not isolated.
            rightToLeft = rightToLeft || RightToLeft(code);
            shown += QString::fromUcs4(&code, 1);
        }
    }
    if (!rightToLeft)
        return shown;
    // The name's own U+2069 was spelled out above, so it cannot close this isolate early.
    return QString::fromUcs4(&FirstStrongIsolate, 1) + shown +
           QString::fromUcs4(&PopDirectionalIsolate, 1);
}
