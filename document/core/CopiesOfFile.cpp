// SPDX-License-Identifier: GPL-3.0-or-later
#include "CopiesOfFile.h"

#include "app/core/Failure.h"
#include "document/core/ContentDigest.h"
#include "document/core/CopyFormat.h"
#include "document/core/OldContentCopy.h"
#include "document/core/ReplacingWrite.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qsizetype Chunk = qsizetype(1) << 20;
constexpr qint64 MaxRecordBytes = qint64(64) << 20;

int OpenToRead(int folder, const char* name) {
    return ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}

// The file as the copies are judged against it: open, or gone.
struct JudgedFile {
    UniqueFd Fd;
    qint64 Size = 0;
    FileIdentity Identity;
    bool Exists() const { return Fd.get() >= 0; }
};

// A copy as read back: its header and records, open.
struct CopyOnDisk {
    UniqueFd Fd;
    CopyHeader Header;
    std::vector<WriteRecord> Records;
};

enum class Verdict { Ignore, Remove, Torn, Earlier };

// Whether a name is one that a copy of old content gets: ".yrn-backup-", its file's device and
// inode, six letters.
bool NamedLikeACopy(QByteArrayView name) {
    const qsizetype mark = name.lastIndexOf(QByteArrayView(CopyNameMark));
    if (mark < 0 || name.size() < 7 || name[name.size() - 7] != '-')
        return false;
    for (char c : name.last(6))
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// Whether a copy's name begins with this file name, or with as much of it as the name had room for.
bool NamedAfter(QByteArrayView copyName, const QByteArray& fileName) {
    const QByteArrayView before = copyName.first(copyName.lastIndexOf(QByteArrayView(CopyNameMark)));
    // The name's end takes at most 52 bytes: the mark, a device and an inode, six letters.
    constexpr qsizetype shortestCut = MaxFileNameBytes - 52 - 3;
    return before == fileName || (before.size() >= shortestCut && fileName.startsWith(before));
}

bool AllZero(QByteArrayView bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == '\0'; });
}

quint64 DigestAt(const QByteArray& digests, qint64 block) {
    quint64 value = 0;
    for (int i = BlockDigestBytes - 1; i >= 0; --i)
        value = (value << 8) |
                static_cast<unsigned char>(digests[qsizetype(block * BlockDigestBytes + i)]);
    return value;
}

// What the file holds, against the copy's old content and the contents its saves recorded: the
// old content, one of theirs (the index of the record), or blocks of those alone.
struct ContentJudgement {
    bool Old = false;
    bool Recorded = false;
    bool Torn = false;
};

ContentJudgement JudgeContent(const JudgedFile& file, const CopyOnDisk& copy) {
    const qint64 size = file.Size;
    const qint64 oldSize = copy.Header.OldSize;
    const std::vector<WriteRecord>& records = copy.Records;
    // The sizes the file had on the way: where a write past its end may have left a gap that a
    // power cut kept as zeros, and where one content may give way to another inside a block.
    std::vector<qint64> sizes{oldSize};
    for (const WriteRecord& record : records)
        sizes.push_back(record.Size);
    const qint64 smallest = *std::min_element(sizes.begin(), sizes.end());
    const qint64 largest = *std::max_element(sizes.begin(), sizes.end());

    ContentJudgement judgement{size == oldSize, false, size <= largest};
    std::vector<bool> recorded(records.size());
    for (size_t k = 0; k < records.size(); ++k)
        recorded[k] = records[k].Size == size;

    QByteArray fileBytes(Chunk, Qt::Uninitialized);
    QByteArray oldBytes(Chunk, Qt::Uninitialized);
    for (qint64 at = 0; at < size; at += Chunk) {
        const qint64 n = std::min<qint64>(Chunk, size - at);
        const qint64 oldN = std::clamp<qint64>(oldSize - at, 0, n);
        if (!ReadAllAt(file.Fd.get(), fileBytes.data(), n, at) ||
            (oldN > 0 && !ReadAllAt(copy.Fd.get(), oldBytes.data(), oldN,
                                    copy.Header.ContentOffset() + at)))
            return {};
        for (qint64 b = 0; b < n; b += DigestBlockBytes) {
            // The block, in the file's offsets: [start, end).
            const qint64 start = at + b;
            const qint64 end = at + std::min<qint64>(b + DigestBlockBytes, n);
            const qint64 index = start / DigestBlockBytes;
            const auto bytes = [&](qint64 from, qint64 to) {
                return QByteArrayView(fileBytes.constData() + (from - at), to - from);
            };
            const auto isOld = [&](qint64 from, qint64 to) {
                return to <= oldSize && std::memcmp(fileBytes.constData() + (from - at),
                                                    oldBytes.constData() + (from - at),
                                                    size_t(to - from)) == 0;
            };
            const auto isGap = [&](qint64 from, qint64 to) {
                return from >= smallest && AllZero(bytes(from, to));
            };
            std::map<qint64, quint64> digests;
            const auto digestOf = [&](qint64 to) {
                const auto found = digests.find(to);
                return found != digests.end() ? found->second
                                              : digests[to] = BlockDigest(bytes(start, to));
            };
            // A record's block from the block's start to `to`.
            const auto isRecorded = [&](size_t k, qint64 to) {
                const WriteRecord& record = records[k];
                return start < record.Size &&
                       std::min<qint64>(start + DigestBlockBytes, record.Size) == to &&
                       digestOf(to) == DigestAt(record.BlockDigests, index);
            };

            judgement.Old = judgement.Old && isOld(start, end);
            for (size_t k = 0; k < records.size(); ++k)
                recorded[k] = recorded[k] && isRecorded(k, end);
            if (!judgement.Torn)
                continue;
            // The block as one content up to a point, and the old content or a gap after it.
            bool whole = false;
            std::vector<qint64> cuts{end};
            for (qint64 cut : sizes)
                if (cut > start && cut < end)
                    cuts.push_back(cut);
            // What the file held in the block where a save ends, as that save began: its bytes
            // from `from` to `to`.
            const auto isEdge = [&](size_t k, qint64 from, qint64 to) {
                const WriteRecord& record = records[k];
                const qint64 edgeStart = record.Size / DigestBlockBytes * DigestBlockBytes;
                return edgeStart == start && to - edgeStart <= record.Edge.size() &&
                       bytes(from, to) ==
                           QByteArrayView(record.Edge).sliced(from - edgeStart, to - from);
            };
            for (qint64 cut : cuts) {
                bool head = isOld(start, cut) || isGap(start, cut);
                for (size_t k = 0; k < records.size() && !head; ++k)
                    head = isRecorded(k, cut) || (records[k].Size == cut && isEdge(k, start, cut));
                bool tail = cut == end || isOld(cut, end) || isGap(cut, end);
                for (size_t k = 0; k < records.size() && !tail; ++k)
                    tail = records[k].Size == cut && isEdge(k, cut, end);
                if (head && tail) {
                    whole = true;
                    break;
                }
            }
            judgement.Torn = whole;
        }
    }
    judgement.Recorded = std::find(recorded.begin(), recorded.end(), true) != recorded.end();
    return judgement;
}

// Whether the file at `path` (as a copy's header names it) is the file with this identity.
bool PathNamesFile(const QByteArray& path, const FileIdentity& identity) {
    const UniqueFd fd(::open(path.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0)
        return false;
    const std::optional<FileIdentity> other = IdentityOf(fd.get());
    return other && other->SameFileAs(identity);
}

std::optional<CopyOnDisk> ReadCopy(UniqueFd fd, qint64 copySize) {
    QByteArray head(CopyFixedHeaderBytes + MaxCopyPathBytes, Qt::Uninitialized);
    const ssize_t got = ReadAt(fd.get(), head.data(), head.size(), 0);
    if (got < 0)
        return std::nullopt;
    head.truncate(got);
    std::optional<CopyHeader> header = ParseCopyHeader(head, copySize);
    if (!header)
        return std::nullopt;
    CopyOnDisk copy{std::move(fd), std::move(*header), {}};
    const qint64 recordBytes = copySize - copy.Header.RecordsOffset();
    if (copy.Header.Version == 2 && recordBytes > 0) {
        QByteArray bytes(std::min(recordBytes, MaxRecordBytes), Qt::Uninitialized);
        if (!ReadAllAt(copy.Fd.get(), bytes.data(), bytes.size(), copy.Header.RecordsOffset()))
            return std::nullopt;
        copy.Records = ParseWriteRecords(bytes);
    }
    return copy;
}

Verdict Judge(int folder, const QByteArray& name, const JudgedFile& file,
              const QByteArray& targetPath, FoundCopy& found) {
    UniqueFd fd(OpenToRead(folder, name.constData()));
    struct stat own {};
    if (fd.get() < 0 || ::fstat(fd.get(), &own) != 0 || !S_ISREG(own.st_mode) ||
        own.st_uid != ::geteuid() || own.st_nlink != 1)
        return Verdict::Ignore;
    // A save that is writing this copy right now holds its lock.
    if (::flock(fd.get(), LOCK_SH | LOCK_NB) != 0)
        return Verdict::Ignore;
    char magic[7] = {};
    const ssize_t got = ReadAt(fd.get(), magic, sizeof magic, 0);
    // One that never got its header: a save killed as it made it.
    if (got >= 0 && (got < qint64(sizeof magic) || std::memcmp(magic, "YRNCOPY", 7) != 0))
        return Verdict::Remove;
    const std::optional<FileIdentity> identity = IdentityOf(fd.get());
    std::optional<CopyOnDisk> copy = ReadCopy(std::move(fd), own.st_size);
    if (!copy || !identity)
        return Verdict::Ignore;
    const CopyHeader& header = copy->Header;
    // Not complete: the save had not begun to write over the file.
    if (header.State == CopyBeingWritten)
        return Verdict::Remove;
    const bool sameFile = file.Exists() && header.Identity.SameFileAs(file.Identity);
    // The copy's path names this file, or another of its names does.
    if (header.Path != targetPath && !(sameFile && PathNamesFile(header.Path, file.Identity)))
        return Verdict::Ignore;
    found.Identity = *identity;
    found.MadeNs = header.MadeNs;
    found.OldDigest = header.OldDigest;
    if (!file.Exists())
        return Verdict::Earlier;
    const ContentJudgement content = JudgeContent(file, *copy);
    if (content.Old || content.Recorded)
        return Verdict::Remove;
    return header.Version == 2 && sameFile && content.Torn ? Verdict::Torn : Verdict::Earlier;
}

// Judges the copies in `folder` named like the file's, against the file as `judged` (stat `st`).
void LookIn(int folder, const QString& folderPath, bool inCache, const FileInFolder& file,
            const JudgedFile& judged, const struct stat& st, std::vector<FoundCopy>& result) {
    const QByteArray idMark = judged.Exists() ? CopyNameStart(QByteArray(), st) : QByteArray();
    const QByteArray targetPath = QFile::encodeName(file.TargetPath());

    DIR* dir = ::fdopendir(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir)
        return;
    std::vector<QByteArray> names;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArrayView name(entry->d_name);
        if (NamedLikeACopy(name) &&
            (NamedAfter(name, file.Name()) || (!idMark.isEmpty() && name.contains(idMark))))
            names.emplace_back(name.toByteArray());
    }
    ::closedir(dir);
    for (const QByteArray& name : names) {
        FoundCopy found;
        found.Name = name;
        found.InCache = inCache;
        found.Path = folderPath + u'/' + QFile::decodeName(name);
        switch (Judge(folder, name, judged, targetPath, found)) {
        case Verdict::Ignore:
            break;
        case Verdict::Remove:
            RemoveCopyAt(folder, name);
            break;
        case Verdict::Torn:
            found.Use = CopyUse::Torn;
            result.push_back(found);
            break;
        case Verdict::Earlier:
            found.Use = CopyUse::Earlier;
            result.push_back(found);
            break;
        }
    }
}

} // namespace

CopiesOfFile::CopiesOfFile(const FileInFolder& file) {
    JudgedFile judged;
    judged.Fd.Reset(OpenToRead(file.Folder(), file.Name().constData()));
    struct stat st {};
    if (judged.Fd.get() >= 0) {
        const std::optional<FileIdentity> identity = IdentityOf(judged.Fd.get());
        if (::fstat(judged.Fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || !identity)
            return;
        judged.Size = st.st_size;
        judged.Identity = *identity;
        RemoveUnfinishedReplacementsOf(file.Folder(), file.Name());
    } else if (errno != ENOENT) {
        // A file that cannot be read cannot be judged: its copies are left as they are.
        return;
    }
    beside_.Reset(::fcntl(file.Folder(), F_DUPFD_CLOEXEC, 0));
    LookIn(beside_.get(), file.FolderPath(), false, file, judged, st, found_);
    try {
        if (std::optional<CopyFolder> cache = CacheFolderForCopies(false)) {
            struct stat cacheStat {};
            struct stat folderStat {};
            // The file's own folder may be the cache folder.
            if (::fstat(cache->Fd.get(), &cacheStat) == 0 &&
                ::fstat(file.Folder(), &folderStat) == 0 &&
                (cacheStat.st_dev != folderStat.st_dev || cacheStat.st_ino != folderStat.st_ino)) {
                cache_ = std::move(cache->Fd);
                LookIn(cache_.get(), cache->Path, true, file, judged, st, found_);
            }
        }
    } catch (const Failure&) {
        // A cache folder that is not the user's alone holds no copy to trust.
    }
    std::stable_sort(found_.begin(), found_.end(),
                     [](const FoundCopy& a, const FoundCopy& b) { return a.MadeNs < b.MadeNs; });
}

const FoundCopy* CopiesOfFile::Find(const FileIdentity& copy) const {
    const auto at = std::find_if(found_.begin(), found_.end(), [&](const FoundCopy& found) {
        return found.Identity == copy;
    });
    return at == found_.end() ? nullptr : &*at;
}

int CopiesOfFile::FolderOf(const FoundCopy& copy) const {
    return copy.InCache ? cache_.get() : beside_.get();
}

QByteArray CopiesOfFile::OldContentOf(const FoundCopy& found, qint64 maxBytes) const {
    UniqueFd fd(OpenToRead(FolderOf(found), found.Name.constData()));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0)
        throw Failure(ErrorNumber::PathFileAccess, found.Path).WithSystemReason(errno);
    const std::optional<FileIdentity> identity = IdentityOf(fd.get());
    std::optional<CopyOnDisk> copy = ReadCopy(std::move(fd), st.st_size);
    const Failure damaged(ErrorNumber::DeviceIO, found.Path,
                          QStringLiteral("Копия прежнего содержимого файла повреждена: её "
                                         "содержимое не совпадает с тем, что было записано."));
    if (!copy || !identity || !(*identity == found.Identity))
        throw damaged;
    if (copy->Header.OldSize > maxBytes)
        throw Failure(ErrorNumber::FileTooLarge, found.Path);
    QByteArray bytes(qsizetype(copy->Header.OldSize), Qt::Uninitialized);
    if (!ReadAllAt(copy->Fd.get(), bytes.data(), bytes.size(), copy->Header.ContentOffset()))
        throw Failure(ErrorNumber::DeviceIO, found.Path).WithSystemReason(errno ? errno : EIO);
    if (copy->Header.Version == 2 && ContentDigestOf(bytes) != copy->Header.OldDigest)
        throw damaged;
    return bytes;
}

bool CopiesOfFile::Remove(const FoundCopy& copy) {
    if (!RemoveCopyAt(FolderOf(copy), copy.Name))
        return false;
    found_.erase(std::remove_if(found_.begin(), found_.end(),
                                [&](const FoundCopy& f) { return f.Identity == copy.Identity; }),
                 found_.end());
    return true;
}
