// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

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

    QString Text() const;
    // Whether `utf8` (the editor's whole text) is this text, by 16-bit code, compared in place.
    bool EqualsUtf8(QByteArrayView utf8) const;

    friend bool operator==(const SavedTextStore& saved, const QString& text) {
        return saved.Text() == text;
    }

  private:
    QByteArray bytes_;
    std::optional<QString> text_;
};
