// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "document/core/SavedFile.h"
#include "document/core/SavedText.h"
#include "document/core/TextFile.h"

#include <QByteArrayView>
#include <QString>

#include <functional>

// The document: the file the editor's text belongs to (its path and stamp, SavedFile.h), the text
// last written to or read from it, and the line break that ends the file. They change together,
// when a file becomes the document as it was read or written, so none of them can speak of
// another file or of an older save than the rest.
class Document final {
  public:
    // `file`, holding `saved` followed by `ending` as just read or written, is now the
    // document's file.
    void Become(SavedFile file, SavedTextStore saved, LineBreak ending);
    // The document's file was just written with `saved` (its stamp is the file's as written).
    void Saved(SavedTextStore saved) { saved_ = std::move(saved); }

    // The editor's text came from the old content in a copy that an interrupted save of the file
    // left (which the file has taken): it is saved with that content's line break.
    void TakeOldContent(LineBreak ending) { ending_ = ending; }

    const QString& DocumentPath() const { return file_.Path(); }
    const SavedTextStore& SavedText() const { return saved_; }
    LineBreak Ending() const { return ending_; }
    const FileStamp& Stamp() const { return file_.Stamp(); }
    // The file, to read and write back through it: its stamp moves as it is written.
    SavedFile& File() { return file_; }
    const SavedFile& File() const { return file_; }

    // The changed test: whether the editor's whole text (`editorUtf8`, asked for only when
    // there was an edit since the text was last saved or read) differs from the saved text.
    bool Changed(bool editedSinceMarked, const std::function<QByteArrayView()>& editorUtf8) const;

    // The main window's caption while this is the document.
    QString Caption(const QString& appTitle) const;

  private:
    SavedFile file_;
    SavedTextStore saved_;
    LineBreak ending_ = LineBreak::CrLf;
};
