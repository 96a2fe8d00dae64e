// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "document/core/CopiesOfFile.h"
#include "document/core/FileIdentity.h"
#include "document/core/FileInFolder.h"
#include "document/core/FileStamp.h"
#include "document/core/TextFile.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

// The file that a window reads and writes back: the path the user gave, the file as it was last
// read or written here (its stamp), and, when the text shown came from a copy of old content that
// an interrupted save left, which copy that was. The document's file and the key file are each
// one; the questions a window asks before it reads or writes one are in SaveQuestions.h.
class SavedFile {
  public:
    SavedFile() = default;
    explicit SavedFile(QString path) : path_(std::move(path)) {}

    const QString& Path() const { return path_; }
    const FileStamp& Stamp() const { return stamp_; }
    // Whether the text shown came from a copy of old content.
    bool FromCopy() const { return taken_.has_value(); }

    // The file looked up once, and the copies that interrupted saves of it left: every step of
    // one read or one write works through it, in the folder it found.
    class Look {
      public:
        const FileInFolder& File() const { return file_; }
        // The copies of a torn file, oldest first; the copies of an earlier content.
        std::vector<FoundCopy> Torn() const { return Of(CopyUse::Torn); }
        std::vector<FoundCopy> Earlier() const { return Of(CopyUse::Earlier); }
        // The copies of a torn file, unless the text to be written came from one of them.
        std::vector<FoundCopy> TornNotTakenBy(const SavedFile& file) const;
        // Whether another program wrote the file, or put another in its place, since `stamp`.
        bool ChangedSince(const FileStamp& stamp) const;
        // The old content of a copy found, as a file's bytes. Throws Failure.
        QByteArray OldContentOf(const FoundCopy& copy) const;
        void Remove(const FoundCopy& copy) { copies_.Remove(copy); }
        // The write may go over the copies of a torn file found: it carries the oldest, and they
        // go once the file is written.
        void AcceptTorn() { acceptTorn_ = true; }

      private:
        friend class SavedFile;
        explicit Look(const QString& path) : file_(path), copies_(file_) {}
        std::vector<FoundCopy> Of(CopyUse use) const;
        bool TornCopyTaken(const SavedFile& file) const;

        FileInFolder file_;
        CopiesOfFile copies_;
        bool acceptTorn_ = false;
    };

    // Throws Failure: the folder cannot be opened, or a link on the way may not be followed.
    Look LookUp() const { return Look(path_); }

    // Reads the file; the stamp becomes the file as read. Throw Failure.
    DocumentFile ReadDocument(const Look& look, BusyIndicator* busy);
    QString ReadFirstLine(const Look& look, BusyIndicator* busy, qsizetype maxBytes);
    // The text shown came from this copy: a write keeps it, and no copy of the torn file, until
    // the file is whole again.
    void TakeCopy(const FoundCopy& copy) { taken_ = copy.Identity; }

    // Writes the file back; the stamp becomes the file as written, or as put back when a failure
    // put the old content back. The copies the write went over go once it is written. Throws
    // Failure.
    void Write(Look& look, const EncodedText& encoded, BusyIndicator* busy, NewFileAccess access);

  private:
    QString path_;
    FileStamp stamp_;
    std::optional<FileIdentity> taken_;
};
