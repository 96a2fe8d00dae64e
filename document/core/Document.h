// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "document/core/FileStamp.h"
#include "document/core/SavedText.h"
#include "document/core/TextFile.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <functional>

// The document: the file the editor's text belongs to, the text last written to or read from
// it, the line break that ends the file, and the file as it was then. They change together, when
// a file becomes the document as it was read or written, so none of them can speak of another
// file or of an older save than the rest.
class Document final {
  public:
    // `path`, holding `saved` followed by `ending` and stamped `stamp` as just read or written,
    // is now the document's file.
    void Become(const QString& path, SavedTextStore saved, LineBreak ending,
                const FileStamp& stamp);

    // A save failed, but the file was put back as it was: only its stamp moved.
    void FileRestored(const FileStamp& stamp) { stamp_ = stamp; }

    // The editor's text came from the old content that an interrupted save of the file left in
    // `copies`: it is saved with that content's line break, and the copies go once it is saved.
    void TakeOldContent(LineBreak ending, const QStringList& copies);
    // The text is saved: no copy of an interrupted save is needed any more.
    void ForgetInterruptedCopies() { interruptedCopies_ = QStringList(); }

    const QString& DocumentPath() const { return path_; }
    const SavedTextStore& SavedText() const { return saved_; }
    LineBreak Ending() const { return ending_; }
    const FileStamp& Stamp() const { return stamp_; }
    const QStringList& InterruptedCopies() const { return interruptedCopies_; }

    // The changed test: whether the editor's whole text (`editorUtf8`, asked for only when
    // there was an edit since the text was last saved or read) differs from the saved text.
    bool Changed(bool editedSinceMarked, const std::function<QByteArrayView()>& editorUtf8) const;

    // The main window's caption while this is the document.
    QString Caption(const QString& appTitle) const;

  private:
    QString path_;
    SavedTextStore saved_;
    LineBreak ending_ = LineBreak::CrLf;
    FileStamp stamp_;
    QStringList interruptedCopies_;
};
