// SPDX-License-Identifier: GPL-3.0-or-later
#include "SavedFile.h"

#include "document/core/ContentDigest.h"
#include "document/core/OldContentCopy.h"
#include "document/core/SaveFailure.h"

#include <fcntl.h>
#include <sys/stat.h>

std::vector<FoundCopy> SavedFile::Look::Of(CopyUse use) const {
    std::vector<FoundCopy> copies;
    for (const FoundCopy& copy : copies_.Found())
        if (copy.Use == use)
            copies.push_back(copy);
    return copies;
}

bool SavedFile::Look::TornCopyTaken(const SavedFile& file) const {
    const FoundCopy* taken = file.taken_ ? copies_.Find(*file.taken_) : nullptr;
    return taken && taken->Use == CopyUse::Torn;
}

std::vector<FoundCopy> SavedFile::Look::TornNotTakenBy(const SavedFile& file) const {
    // The text came from the copy of the torn file: the user chose it over the file's every
    // torn state, whatever saves the other copies are of.
    if (TornCopyTaken(file))
        return {};
    return Torn();
}

bool SavedFile::Look::ChangedSince(const FileStamp& stamp) const {
    struct stat st {};
    // A file that is not there any more, or a stamp not known, counts as unchanged: saving loses
    // nothing of another program's then.
    if (!stamp.Known() ||
        ::fstatat(file_.Folder(), file_.Name().constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    return StampOf(st) != stamp;
}

QByteArray SavedFile::Look::OldContentOf(const FoundCopy& copy) const {
    return copies_.OldContentOf(copy, DocumentFileByteLimit());
}

DocumentFile SavedFile::ReadDocument(const Look& look, BusyIndicator* busy) {
    DocumentFile file = ReadDocumentFile(look.File(), busy);
    stamp_ = file.Stamp;
    return file;
}

QString SavedFile::ReadFirstLine(const Look& look, BusyIndicator* busy, qsizetype maxBytes) {
    FileStamp stamp;
    QString line = ::ReadFirstLine(look.File(), busy, maxBytes, &stamp);
    stamp_ = stamp;
    return line;
}

void SavedFile::Write(Look& look, const EncodedText& encoded, BusyIndicator* busy,
                      NewFileAccess access) {
    if (encoded.TextBytes > DocumentByteLimit())
        throw Failure(ErrorNumber::FileTooLarge, path_);
    // What the write goes over: the copy the text came from, and the copies of a torn file that
    // the user let it write over. The oldest holds the content before the tear; it is carried.
    std::vector<FoundCopy> over;
    const bool overTorn = look.acceptTorn_ || look.TornCopyTaken(*this);
    const FoundCopy* taken = taken_ ? look.copies_.Find(*taken_) : nullptr;
    // An earlier content taken as text goes with the copies of the same content.
    std::vector<FoundCopy> earlier;
    for (const FoundCopy& copy : look.copies_.Found()) {
        if (copy.Use == CopyUse::Torn && overTorn)
            over.push_back(copy);
        else if (taken && taken->Use == CopyUse::Earlier &&
                 (copy.Identity == taken->Identity ||
                  (!copy.OldDigest.isEmpty() && copy.OldDigest == taken->OldDigest)))
            earlier.push_back(copy);
    }
    std::optional<OldContentCopy> carried;
    if (!over.empty())
        carried.emplace(OldContentCopy::Carry(look.copies_.FolderOf(over.front()),
                                              over.front().Name, over.front().Path, path_));
    try {
        stamp_ = WriteTextFile(look.File(), encoded, busy, access, carried ? &*carried : nullptr);
    } catch (const RestoredFailure& failure) {
        // The file is as it was, but for a change time that would look like another program's.
        stamp_ = failure.Stamp();
        throw;
    } catch (const NotRestoredFailure& failure) {
        // The file is torn by this save, not changed by another program; its copy stays.
        stamp_ = failure.Stamp();
        throw;
    }
    // The file is whole: the copies the text came from or the write went over are not needed.
    if (carried)
        carried->Remove();
    for (size_t i = 1; i < over.size(); ++i)
        look.Remove(over[i]);
    for (const FoundCopy& copy : earlier)
        look.Remove(copy);
    taken_.reset();
}
