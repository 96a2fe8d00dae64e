// SPDX-License-Identifier: GPL-3.0-or-later
#include "Document.h"

#include "app/core/ShownName.h"
#include "document/core/ChangedTest.h"

void Document::Become(const QString& path, SavedTextStore saved, LineBreak ending,
                      const FileStamp& stamp) {
    path_ = path;
    saved_ = std::move(saved);
    ending_ = ending;
    stamp_ = stamp;
    // Assigned, not cleared: clearing a shared list allocates.
    interruptedCopies_ = QStringList();
}

void Document::TakeOldContent(LineBreak ending, const QStringList& copies) {
    ending_ = ending;
    interruptedCopies_ = copies;
}

bool Document::Changed(bool editedSinceMarked,
                       const std::function<QByteArrayView()>& editorUtf8) const {
    return DocumentChanged(editedSinceMarked, editorUtf8, saved_);
}

QString Document::Caption(const QString& appTitle) const {
    // Qt reads "[*]" in a title as its modified mark; doubled, it shows as it stands in the path.
    QString caption = appTitle + QStringLiteral(" - ") + ShownName(path_);
    return caption.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}
