// SPDX-License-Identifier: GPL-3.0-or-later
#include "Document.h"

#include "app/core/ShownName.h"
#include "document/core/ChangedTest.h"

void Document::Become(SavedFile file, SavedTextStore saved, LineBreak ending) {
    file_ = std::move(file);
    saved_ = std::move(saved);
    ending_ = ending;
}

bool Document::Changed(bool editedSinceMarked,
                       const std::function<QByteArrayView()>& editorUtf8) const {
    return DocumentChanged(editedSinceMarked, editorUtf8, saved_);
}

QString Document::Caption(const QString& appTitle) const {
    // Qt reads "[*]" in a title as its modified mark; doubled, it shows as it stands in the path.
    QString caption = appTitle + QStringLiteral(" - ") + ShownName(file_.Path());
    return caption.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}
