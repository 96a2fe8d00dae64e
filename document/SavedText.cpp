// SPDX-License-Identifier: GPL-3.0-or-later
#include "SavedText.h"

#include "app/CodePage.h"
#include "app/TextBox.h"

#include <cstdint>
#include <cstring>

// Keeps one of two forms at a time: text_ when some character has no code-page byte, otherwise
// bytes_. Assignment picks the form, and the readers test text_ first, so a switch to bytes must
// reset it.
SavedTextStore& SavedTextStore::operator=(const QString& text) {
    if (CodePage::FirstUnrepresentable(text) < 0) {
        AssignBytes(CodePage::FromText(text));
    } else {
        bytes_.clear();
        text_ = text;
    }
    return *this;
}

void SavedTextStore::AssignBytes(QByteArray bytes) {
    text_.reset();
    bytes_ = std::move(bytes);
}

QString SavedTextStore::Text() const {
    return text_ ? *text_ : CodePage::ToText(bytes_);
}

bool SavedTextStore::EqualsEditorText(const TextBox& editor) const {
    if (text_)
        return editor.TextEquals(*text_);
    const QByteArrayView held = editor.Utf8View();
    const char* p = held.data();
    const char* const end = p + held.size();
    const auto& table = CodePage::Utf8Table();
    const char* const bytes = bytes_.constData();
    const qsizetype count = bytes_.size();
    qsizetype i = 0;
    // Four bytes of the editor's text at a time, masked to the length of the character's UTF-8.
    for (; i < count && end - p >= 4; ++i) {
        // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed.
        const CodePage::Utf8Bytes& entry = table[static_cast<unsigned char>(bytes[i])];
        std::uint32_t word;
        std::memcpy(&word, p, 4);
        if ((word & entry.Mask) != entry.Code)
            return false;
        p += entry.Length;
    }
    // With under four bytes left, a four-byte load would run past the end, so only the entry's
    // length is copied into a zeroed buffer, which needs no mask.
    for (; i < count; ++i) {
        const CodePage::Utf8Bytes& entry = table[static_cast<unsigned char>(bytes[i])];
        unsigned char tail[4] = {};
        if (end - p < entry.Length)
            return false;
        std::memcpy(tail, p, size_t(entry.Length));
        std::uint32_t word;
        std::memcpy(&word, tail, 4);
        if (word != entry.Code)
            return false;
        p += entry.Length;
    }
    // Saved "ab" against an editor's "abc" matches twice but leaves p one byte before end: not
    // equal.
    return p == end;
}
