// SPDX-License-Identifier: GPL-3.0-or-later
#include "SavedText.h"

#include "app/core/CodePage.h"
#include "app/core/Utf8Compare.h"

#include <cstdint>
#include <cstring>

// Keeps one text in either of two forms: code-page bytes, of which the first size_ count, or a
// QString in text_. Each assignment fills one form and clears the other, and the readers test
// text_ first, so a leftover text_ would hide newer bytes. A fresh store has neither and reads as
// empty text.
SavedTextStore& SavedTextStore::operator=(const QString& text) {
    if (CodePage::FirstUnrepresentable(text) < 0) {
        AssignBytes(CodePage::FromText(text));
    } else {
        bytes_.clear();
        size_ = 0;
        text_ = text;
    }
    return *this;
}

void SavedTextStore::AssignBytes(QByteArray bytes) {
    text_.reset();
    bytes_ = std::move(bytes);
    size_ = bytes_.size();
}

void SavedTextStore::AssignEncoded(const QString& text, const EncodedText& encoded) {
    if (encoded.FirstUnrepresentable < 0) {
        text_.reset();
        bytes_ = encoded.FileBytes;
        // For "ab" saved with CR LF, bytes_ holds four bytes and size_ is 2.
        size_ = encoded.TextBytes;
    } else {
        bytes_.clear();
        size_ = 0;
        text_ = text;
    }
}

QString SavedTextStore::Text() const {
    return text_ ? *text_ : CodePage::ToText(QByteArrayView(bytes_).first(size_));
}

bool SavedTextStore::EqualsUtf8(QByteArrayView utf8) const {
    if (text_)
        return Utf8Equals(utf8, *text_);
    const char* p = utf8.data();
    const char* const end = p + utf8.size();
    const auto& table = CodePage::Utf8Table();
    const char* const bytes = bytes_.constData();
    const qsizetype count = size_;
    qsizetype i = 0;
    // Four bytes of the UTF-8 at a time, masked to the length of the character's UTF-8.
    for (; i < count && end - p >= 4; ++i) {
        const CodePage::Utf8Bytes& entry = table[static_cast<unsigned char>(bytes[i])];
        std::uint32_t word;
        std::memcpy(&word, p, 4);
        // For a two-byte character the mask clears the other two bytes read, which belong to what
        // follows.
        if ((word & entry.Mask) != entry.Code)
            return false;
        p += entry.Length;
    }
    for (; i < count; ++i) {
        const CodePage::Utf8Bytes& entry = table[static_cast<unsigned char>(bytes[i])];
        unsigned char tail[4] = {};
        // Checked before the copy, which would otherwise read past the end of utf8.
        if (end - p < entry.Length)
            return false;
        std::memcpy(tail, p, size_t(entry.Length));
        std::uint32_t word;
        std::memcpy(&word, tail, 4);
        // No mask is needed here: the zeros in tail stand where it would have cleared bytes.
        if (word != entry.Code)
            return false;
        p += entry.Length;
    }
    // Both must end together: "abc" against a saved "ab" passes the loops but leaves p one byte
    // short.
    return p == end;
}
