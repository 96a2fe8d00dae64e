// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "document/core/EncodedText.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

// The text last written to or read from the document's file. It is kept as its code-page bytes,
// half the size of the text, whenever every character has one (a text read from a file always
// does); a saved text with other characters is kept as it is.
class SavedTextStore final {
  public:
    SavedTextStore() = default;
    SavedTextStore& operator=(const QString& text);
    // A text that is these code-page bytes.
    void AssignBytes(QByteArray bytes);
    // `text`, as `encoded` is it: the bytes are shared, not copied, so nothing is allocated.
    void AssignEncoded(const QString& text, const EncodedText& encoded);

    QString Text() const;
    // Whether `utf8` (the editor's whole text) is this text, by 16-bit code, compared in place.
    bool EqualsUtf8(QByteArrayView utf8) const;

    friend bool operator==(const SavedTextStore& saved, const QString& text) {
        return saved.Text() == text;
    }

  private:
    // The text's bytes are the first size_ of bytes_: a saved text shares its file's bytes,
    // which end with the line break.
    QByteArray bytes_;
    qsizetype size_ = 0;
    std::optional<QString> text_;
};
