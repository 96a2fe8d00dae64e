#include "SavedText.h"

#include "app/CodePage.h"
#include "app/TextBox.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace {

// Each code-page byte as the UTF-8 the editor holds it in: up to three bytes, packed into a
// word as they lie in memory, with the mask that keeps just them.
struct Utf8Table {
    struct Entry {
        std::uint32_t Code = 0;
        std::uint32_t Mask = 0;
        int Length = 0;
    };
    std::array<Entry, 256> Of{};
    Utf8Table() {
        for (int b = 0; b < 256; ++b) {
            const QByteArray utf8 =
                QString(QChar(CodePage::CharOf(static_cast<unsigned char>(b)))).toUtf8();
            Entry& entry = Of[b];
            entry.Length = int(utf8.size());
            unsigned char code[4] = {}, mask[4] = {};
            for (int i = 0; i < entry.Length; ++i) {
                code[i] = static_cast<unsigned char>(utf8[i]);
                mask[i] = 0xFF;
            }
            std::memcpy(&entry.Code, code, 4);
            std::memcpy(&entry.Mask, mask, 4);
        }
    }
};

const Utf8Table& Utf8() {
    static const Utf8Table table;
    return table;
}

} // namespace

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
    const auto& table = Utf8().Of;
    const char* const bytes = bytes_.constData();
    const qsizetype count = bytes_.size();
    qsizetype i = 0;
    // Four bytes of the editor's text at a time, masked to the length of the character's UTF-8.
    for (; i < count && end - p >= 4; ++i) {
        const auto& entry = table[static_cast<unsigned char>(bytes[i])];
        std::uint32_t word;
        std::memcpy(&word, p, 4);
        if ((word & entry.Mask) != entry.Code)
            return false;
        p += entry.Length;
    }
    for (; i < count; ++i) {
        const auto& entry = table[static_cast<unsigned char>(bytes[i])];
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
    return p == end;
}
