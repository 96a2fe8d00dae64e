// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReadableUtf8.h"

#include <QChar>

namespace {

// The code point that valid UTF-8 holds at `at`, and where the next one begins.
char32_t NextCodePoint(QByteArrayView bytes, qsizetype& at) {
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (int i = 1; i < length; ++i)
        code = (code << 6) | (byte(at + i) & 0x3F);
    at += length;
    return code;
}

// What a written text holds: no control code but the tab and the line and page breaks, no
// format character but the soft hyphen, those of general punctuation (joiners, direction marks)
// and the byte-order mark, nothing unassigned or for private use.
bool Writable(char32_t code) {
    if (code == '\t' || code == '\n' || code == '\f' || code == '\r')
        return true;
    switch (QChar::category(code)) {
    case QChar::Other_Control:
    case QChar::Other_NotAssigned:
    case QChar::Other_PrivateUse:
    case QChar::Other_Surrogate:
        return false;
    case QChar::Other_Format:
        return code == 0xAD || (code >= 0x2000 && code <= 0x206F) || code == 0xFEFF;
    default:
        return true;
    }
}

bool IsMark(char32_t code) {
    const QChar::Category category = QChar::category(code);
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
           category == QChar::Mark_Enclosing;
}

// The script a letter counts for: Japanese writes one word in kanji and kana.
int ScriptOf(char32_t letter) {
    const QChar::Script script = QChar::script(letter);
    return script == QChar::Script_Hiragana || script == QChar::Script_Katakana ? QChar::Script_Han
                                                                                : script;
}

} // namespace

bool LooksLikeReadableUtf8(QByteArrayView bytes) {
    if (!bytes.isValidUtf8())
        return false;
    int beyondAscii = 0;
    // The script of the word going on, or none after anything but a letter or an accent.
    int wordScript = -1;
    // Whether an accent (or an emoji's variation selector) may come: after a letter or a sign.
    bool markMayFollow = false;
    for (qsizetype at = 0; at < bytes.size();) {
        const char32_t code = NextCodePoint(bytes, at);
        if (!Writable(code))
            return false;
        if (code == '\r' && (at == bytes.size() || bytes[at] != '\n'))
            return false;
        if (code >= 0x80 && beyondAscii < 2)
            ++beyondAscii;
        if (IsMark(code)) {
            if (!markMayFollow)
                return false;
        } else if (QChar::isLetter(code)) {
            const int script = ScriptOf(code);
            if (wordScript >= 0 && script != wordScript)
                return false;
            wordScript = script;
            markMayFollow = true;
        } else {
            wordScript = -1;
            markMayFollow = code >= 0x80 && !QChar::isSpace(code);
        }
    }
    // One sign beyond ASCII is as likely a few bytes of the cipher's.
    return beyondAscii >= 2;
}
