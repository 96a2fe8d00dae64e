// SPDX-License-Identifier: GPL-3.0-or-later
#include "CrashStates.h"

#include "document/core/FileCalls.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <set>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace {

// Turns a recorded run into the disk contents that an interruption could leave, and puts any of
// them back on a real disk. Observed file calls become a list of operations on numbered files and
// folders; replaying parts of that list over the initial contents gives the states. The numbers,
// not paths or inodes, tie names, contents and identities together. Recording must therefore come
// before asking for states, and a state belongs to the model that made it. Laying one out also
// fills a table, shared through a global list, by which new files answer with their recorded
// identities.
constexpr qint64 Block = 4096;

// A real file, as the identity seam sees it: its inode, and its birth, so that an inode the
// system hands out again is another file.
using RealKey = std::tuple<quint64, quint64, qint64, quint32>;

// Takes the inode and birth from statx, which splits the device number in two, and the device from
// fstat, which gives it whole. Nothing comes back when either call fails.
std::optional<RealKey> RealKeyOf(int fd) {
    struct statx st {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &st) != 0)
        return std::nullopt;
    struct stat plain {};
    if (::fstat(fd, &plain) != 0)
        return std::nullopt;
    return RealKey{quint64(plain.st_dev), st.stx_ino, st.stx_btime.tv_sec, st.stx_btime.tv_nsec};
}

// The layouts in force, innermost last: a state laid out inside a state laid out.
std::vector<const std::map<RealKey, FileIdentity>*>& Layouts() {
    // Holds pointers into living models, so a model must take its own out before it is deleted.
    static std::vector<const std::map<RealKey, FileIdentity>*> layouts;
    return layouts;
}

// The hook keeps no state of its own: with no layout in force, or for a file that the layout did
// not make, it gives back the real identity. Installing it again for another model changes
// nothing.
void InstallIdentityHook() {
    SetFileIdentityHook([](const FileIdentity& real) {
        // Without a birth time the key could match a later file in the same inode.
        if (!real.BirthKnown)
            return real;
        // Only the layout laid last is on the disk: the files of those before it are gone.
        const RealKey key{real.Device, real.Inode, real.BirthSeconds, real.BirthNanoseconds};
        if (!Layouts().empty())
            if (const auto found = Layouts().back()->find(key); found != Layouts().back()->end())
                return found->second;
        return real;
    });
}

} // namespace

// One recorded change. Which fields count depends on the kind: Offset is the new length for
// Truncate, and Name is the old name for Rename. Rename and RemoveName carry no file number, since
// the name is looked up when they are replayed. IsDataOp and IsFolderOp test these kinds by their
// numeric values, so the order of the enumerators must not change without them.
struct DiskModel::Op {
    enum Kind { Data, Truncate, SyncFile, AddName, RemoveName, Rename, SyncFolder } Kind;
    int File = -1;
    qint64 Offset = 0;
    QByteArray Bytes;
    int Folder = -1;
    QByteArray Name;
    QByteArray ToName;
    QString Label;
};

struct DiskModel::Impl {
    QStringList Folders;
    // In the same order as Folders: an index here is the folder's number in operations and states.
    std::vector<std::pair<dev_t, ino_t>> FolderIds;
    DiskState Initial;
    // From a real file to its number in the model. Numbers come from NextFile and are not used
    // twice.
    std::map<RealKey, int> Live;
    // Taken when a file is first seen; LayOut hands them to the files it makes.
    std::map<int, FileIdentity> Identities;
    std::map<int, QByteArray> FileNames; // for labels
    int NextFile = 0;
    std::vector<Op> Ops;
    // The files that this model's last LayOut made, with the identities they are to show.
    // Layouts() points at this map, so it must stay at one address.
    std::map<RealKey, FileIdentity> LaidOut;
    bool Installed = false;

    // Compares device and inode, so it does not matter by what path the folder was opened. Gives
    // -1 for a folder that is not watched, which callers take as a sign to ignore the call.
    int FolderOf(int fd) const {
        struct stat st {};
        if (::fstat(fd, &st) != 0)
            return -1;
        for (size_t i = 0; i < FolderIds.size(); ++i)
            if (FolderIds[i] == std::pair(st.st_dev, st.st_ino))
                return int(i);
        return -1;
    }

    int FileOf(int fd) const {
        const std::optional<RealKey> key = RealKeyOf(fd);
        if (!key)
            return -1;
        const auto found = Live.find(*key);
        return found == Live.end() ? -1 : found->second;
    }

    // The number is given out even when the key or the identity cannot be read; such a file is
    // then not found again by FileOf, or keeps its real identity when laid out.
    int NewFile(int fd) {
        const int file = NextFile++;
        if (const std::optional<RealKey> key = RealKeyOf(fd))
            Live[*key] = file;
        if (const std::optional<FileIdentity> identity = IdentityOf(fd))
            Identities[file] = *identity;
        return file;
    }

    QByteArray NameOf(int file) const {
        const auto found = FileNames.find(file);
        return found == FileNames.end() ? "file " + QByteArray::number(file) : found->second;
    }

    // Translates one call into operations. Calls on folders or files outside the model are
    // dropped, so the run may touch other places without changing the states.
    void Observe(const FileCallEvent& event) {
        switch (event.Call) {
        case FileCall::Create:
        case FileCall::CreateUnnamed: {
            const int folder = FolderOf(event.Folder);
            if (folder < 0)
                return;
            const int file = NewFile(event.Fd);
            if (event.Call == FileCall::Create) {
                FileNames[file] = event.Name.toByteArray();
                Ops.push_back({Op::AddName, file, 0, {}, folder, event.Name.toByteArray(), {},
                               QStringLiteral("create ") + QString::fromUtf8(event.Name)});
            } else {
                // No AddName here: the file's writes are recorded under its number, but no folder
                // shows it until a Link gives it a name.
                FileNames[file] = "unnamed file " + QByteArray::number(file);
            }
            return;
        }
        case FileCall::Write: {
            const int file = FileOf(event.Fd);
            if (file < 0)
                return;
            // A write reaches the disk block by block.
            qint64 at = event.Offset;
            qint64 done = 0;
            // Pieces end at multiples of 4096 in the file, not in the buffer. 5000 bytes at offset
            // 4000 become 96 bytes at 4000, 4096 at 4096 and 808 at 8192. An empty write records
            // nothing.
            while (done < event.Bytes.size()) {
                const qint64 end = std::min<qint64>((at / Block + 1) * Block,
                                                    event.Offset + event.Bytes.size());
                Ops.push_back({Op::Data, file, at, event.Bytes.sliced(done, end - at).toByteArray(),
                               -1, {}, {},
                               QStringLiteral("write %1 at %2").arg(QString::fromUtf8(NameOf(file)))
                                   .arg(at)});
                done += end - at;
                at = end;
            }
            return;
        }
        case FileCall::Truncate:
            if (const int file = FileOf(event.Fd); file >= 0)
                Ops.push_back({Op::Truncate, file, event.Offset, {}, -1, {}, {},
                               QStringLiteral("cut %1 to %2")
                                   .arg(QString::fromUtf8(NameOf(file)))
                                   .arg(event.Offset)});
            return;
        case FileCall::SyncData:
            if (const int file = FileOf(event.Fd); file >= 0)
                Ops.push_back({Op::SyncFile, file, 0, {}, -1, {}, {},
                               QStringLiteral("sync ") + QString::fromUtf8(NameOf(file))});
            return;
        case FileCall::SyncFolder:
            if (const int folder = FolderOf(event.Fd); folder >= 0)
                Ops.push_back({Op::SyncFolder, -1, 0, {}, folder, {}, {},
                               QStringLiteral("sync folder %1").arg(folder)});
            return;
        case FileCall::Link: {
            const int folder = FolderOf(event.ToFolder);
            const int file = FileOf(event.Fd);
            if (folder < 0 || file < 0)
                return;
            FileNames[file] = event.ToName.toByteArray();
            Ops.push_back({Op::AddName, file, 0, {}, folder, event.ToName.toByteArray(), {},
                           QStringLiteral("name ") + QString::fromUtf8(event.ToName)});
            return;
        }
        case FileCall::Rename: {
            const int folder = FolderOf(event.Folder);
            if (folder < 0)
                return;
            // The operation holds one folder number for both names, so a rename across folders
            // could not be replayed.
            EXPECT_EQ(folder, FolderOf(event.ToFolder)) << "a rename between folders";
            Ops.push_back({Op::Rename, -1, 0, {}, folder, event.Name.toByteArray(),
                           event.ToName.toByteArray(),
                           QStringLiteral("rename %1 to %2")
                               .arg(QString::fromUtf8(event.Name), QString::fromUtf8(event.ToName))});
            return;
        }
        case FileCall::Unlink:
            if (const int folder = FolderOf(event.Folder); folder >= 0)
                Ops.push_back({Op::RemoveName, -1, 0, {}, folder, event.Name.toByteArray(), {},
                               QStringLiteral("remove ") + QString::fromUtf8(event.Name)});
            return;
        // The model holds only the files directly in the watched folders, so a new folder changes
        // no state.
        case FileCall::MakeFolder:
            return;
        }
    }
};

namespace {

// The one place that says what an operation does to a state; both kinds of states are built with
// it. The parameter is `auto` because Op is private to DiskModel and cannot be named here.
void Apply(const auto& op, DiskState& state) {
    using Op = std::remove_cvref_t<decltype(op)>;
    switch (op.Kind) {
    case Op::Data: {
        QByteArray& content = state.Contents[op.File];
        // Only grows the content. When an earlier block was lost and the one at 4096 was kept, the
        // first 4096 bytes read as zeros, like a hole in a file.
        if (content.size() < op.Offset + op.Bytes.size())
            content.resize(op.Offset + op.Bytes.size(), '\0');
        std::copy(op.Bytes.begin(), op.Bytes.end(), content.begin() + op.Offset);
        break;
    }
    case Op::Truncate:
        state.Contents[op.File].resize(op.Offset, '\0');
        break;
    case Op::AddName:
        state.Names[op.Folder][op.Name] = op.File;
        break;
    case Op::RemoveName:
        // The content stays in the state, since another name may still lead to it.
        state.Names[op.Folder].erase(op.Name);
        break;
    case Op::Rename: {
        auto& names = state.Names[op.Folder];
        // A source name that the state lacks makes the rename do nothing. A file already under the
        // new name loses that name, as with a real rename. The number is copied out first because
        // erasing ends the iterator.
        if (const auto from = names.find(op.Name); from != names.end()) {
            const int file = from->second;
            names.erase(from);
            names[op.ToName] = file;
        }
        break;
    }
    case Op::SyncFile:
    case Op::SyncFolder:
        break;
    }
}

// Data operations wait for a sync of their file, folder operations for a sync of their folder;
// PowerCutStates sorts them by these two tests. Plain numbers are used because the enumeration is
// private.
bool IsDataOp(int kind) {
    return kind == 0 || kind == 1; // Data, Truncate
}

bool IsFolderOp(int kind) {
    return kind == 3 || kind == 4 || kind == 5; // AddName, RemoveName, Rename
}

} // namespace

// Numbers the files already present and reads their contents, the starting point of all states.
// The folders must hold their initial files by now.
DiskModel::DiskModel(const QStringList& folders) : impl_(new Impl) {
    impl_->Folders = folders;
    impl_->Initial.Names.resize(folders.size());
    for (int i = 0; i < folders.size(); ++i) {
        struct stat st {};
        EXPECT_EQ(::stat(QFile::encodeName(folders[i]).constData(), &st), 0);
        impl_->FolderIds.emplace_back(st.st_dev, st.st_ino);
        const QStringList entries = QDir(folders[i]).entryList(QDir::Files | QDir::Hidden);
        for (const QString& entry : entries) {
            const QByteArray path = QFile::encodeName(folders[i] + u'/' + entry);
            // A symbolic link fails to open because of O_NOFOLLOW and is left out of the model.
            const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0)
                continue;
            // A second hard link finds the number that the first name got, so both names share one
            // content.
            int file = impl_->FileOf(fd);
            if (file < 0) {
                file = impl_->NewFile(fd);
                QFile content(QFile::decodeName(path));
                EXPECT_TRUE(content.open(QIODevice::ReadOnly));
                impl_->Initial.Contents[file] = content.readAll();
                impl_->FileNames[file] = QFile::encodeName(entry);
            }
            ::close(fd);
            impl_->Initial.Names[i][QFile::encodeName(entry)] = file;
        }
    }
}

// The identity hook outlives the model, so the pointer to LaidOut must leave the list before the
// map is freed.
DiskModel::~DiskModel() {
    const auto at = std::find(Layouts().begin(), Layouts().end(), &impl_->LaidOut);
    if (at != Layouts().end())
        Layouts().erase(at);
    delete impl_;
}

bool DiskModel::BirthTimesKept(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct statx st {};
    // The call can succeed on a file system without birth times; the returned mask tells whether
    // the field was filled. A folder that cannot be opened counts as not keeping them.
    const bool kept = fd >= 0 && ::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &st) == 0 &&
                      (st.stx_mask & STATX_BTIME);
    if (fd >= 0)
        ::close(fd);
    return kept;
}

void DiskModel::Record(const std::function<void()>& run) {
    SetFileCallObserver([this](const FileCallEvent& event) { impl_->Observe(event); });
    // The observer refers to this model, so it is taken off even when `run` throws. What was
    // recorded up to the throw stays in Ops, and a further Record adds to it.
    struct Stop {
        ~Stop() { SetFileCallObserver({}); }
    } stop;
    run();
    // For a person reading a failure: the calls recorded, numbered as the states name them.
    if (qEnvironmentVariableIsSet("YRN_CRASH_CALLS"))
        for (size_t i = 0; i < impl_->Ops.size(); ++i)
            std::fprintf(stderr, "call %zu: %s\n", i, qPrintable(impl_->Ops[i].Label));
}

std::vector<DiskState> DiskModel::CrashStates() const {
    std::vector<DiskState> states;
    DiskState state = impl_->Initial;
    state.Label = QStringLiteral("before the run");
    states.push_back(state);
    for (size_t k = 0; k < impl_->Ops.size(); ++k) {
        Apply(impl_->Ops[k], state);
        // A sync changes no content, so its state would repeat the one before. Its number is still
        // used up: create, write, sync, rename give the initial state and those after calls 0, 1
        // and 3.
        if (impl_->Ops[k].Kind == Op::SyncFile || impl_->Ops[k].Kind == Op::SyncFolder)
            continue;
        state.Label = QStringLiteral("crash after call %1: %2").arg(k).arg(impl_->Ops[k].Label);
        states.push_back(state);
    }
    return states;
}

std::vector<DiskState> DiskModel::PowerCutStates(int most) const {
    const std::vector<Op>& ops = impl_->Ops;
    std::vector<DiskState> states;
    // k is the number of calls made before the cut, so k = 0 gives the initial state and k =
    // ops.size() a cut after the whole run.
    for (size_t k = 0; k <= ops.size(); ++k) {
        // What is surely on the disk: each file's data up to its last sync before k, each
        // folder's names up to its last sync; and what may be, after those.
        std::map<int, size_t> fileSynced;
        std::map<int, size_t> folderSynced;
        for (size_t i = 0; i < k; ++i) {
            if (ops[i].Kind == Op::SyncFile)
                fileSynced[ops[i].File] = i + 1;
            if (ops[i].Kind == Op::SyncFolder)
                folderSynced[ops[i].Folder] = i + 1;
        }
        // Certain operations go straight into this state in recorded order; the others are grouped
        // by file or folder. Names and data are separate groups, so a file's name can survive
        // without its bytes, or its bytes without the name.
        DiskState base = impl_->Initial;
        std::vector<std::vector<size_t>> pending; // groups of ops that may or may not be there
        std::vector<bool> groupIsFolder;
        std::map<int, size_t> fileGroup;
        std::map<int, size_t> folderGroup;
        for (size_t i = 0; i < k; ++i) {
            const Op& op = ops[i];
            if (IsDataOp(op.Kind)) {
                const auto synced = fileSynced.find(op.File);
                if (synced != fileSynced.end() && i < synced->second) {
                    Apply(op, base);
                    continue;
                }
                if (!fileGroup.count(op.File)) {
                    fileGroup[op.File] = pending.size();
                    pending.emplace_back();
                    groupIsFolder.push_back(false);
                }
                pending[fileGroup[op.File]].push_back(i);
            } else if (IsFolderOp(op.Kind)) {
                const auto synced = folderSynced.find(op.Folder);
                if (synced != folderSynced.end() && i < synced->second) {
                    Apply(op, base);
                    continue;
                }
                if (!folderGroup.count(op.Folder)) {
                    folderGroup[op.Folder] = pending.size();
                    pending.emplace_back();
                    groupIsFolder.push_back(true);
                }
                pending[folderGroup[op.Folder]].push_back(i);
            }
        }
        // The choices for each group: for a file, which of its writes reached the disk (all
        // subsets of a few, else prefixes, all but one, and some drawn); for a folder, how many
        // of its changes did, in order, as its journal keeps them.
        std::vector<std::vector<std::vector<size_t>>> choices;
        // Seeded from k alone, so a failing state comes up again in the next run. The raw
        // generator is used without a library distribution, whose results may differ between
        // implementations.
        std::mt19937 random(unsigned(k) * 7919u + 17u);
        for (size_t g = 0; g < pending.size(); ++g) {
            const std::vector<size_t>& group = pending[g];
            // The set drops choices reached in two ways, such as leaving out the last write and
            // the prefix one shorter. It also sorts the empty choice first.
            std::set<std::vector<size_t>> options;
            const size_t m = group.size();
            for (size_t p = 0; p <= m; ++p)
                options.insert(std::vector<size_t>(group.begin(), group.begin() + p));
            if (!groupIsFolder[g]) {
                // Four writes give at most 16 subsets. Five already take the other branch: 6
                // prefixes, 4 new ones with one write left out, and up to 8 drawn, so at most 18
                // rather than 32.
                if (m <= 4) {
                    for (unsigned mask = 0; mask < (1u << m); ++mask) {
                        std::vector<size_t> subset;
                        for (size_t j = 0; j < m; ++j)
                            if (mask & (1u << j))
                                subset.push_back(group[j]);
                        options.insert(subset);
                    }
                } else {
                    for (size_t skip = 0; skip < m; ++skip) {
                        std::vector<size_t> subset;
                        for (size_t j = 0; j < m; ++j)
                            if (j != skip)
                                subset.push_back(group[j]);
                        options.insert(subset);
                    }
                    for (int draw = 0; draw < 8; ++draw) {
                        std::vector<size_t> subset;
                        for (size_t j = 0; j < m; ++j)
                            if (random() & 1)
                                subset.push_back(group[j]);
                        options.insert(subset);
                    }
                }
            }
            choices.emplace_back(options.begin(), options.end());
        }
        // Every combination of the groups' choices, or `most` of them drawn, the two ends kept.
        size_t combinations = 1;
        // Limited at each step, so that many groups cannot make the product overflow. With nothing
        // pending it stays 1, and the single empty pick yields the certain state itself.
        for (const auto& c : choices)
            combinations = std::min<size_t>(combinations * c.size(), 1u << 30);
        std::vector<std::vector<size_t>> picks;
        // Reads n as a number whose digits have the sizes of the groups. With groups of 3 and 2
        // choices, n = 4 gives 4 % 3 = 1, then 4 / 3 = 1 and 1 % 2 = 1, so the pick is {1, 1}; n
        // from 0 to 5 meets each pair once.
        const auto pickAt = [&](size_t n) {
            std::vector<size_t> pick;
            for (const auto& c : choices) {
                pick.push_back(n % c.size());
                n /= c.size();
            }
            return pick;
        };
        if (combinations <= size_t(most)) {
            for (size_t n = 0; n < combinations; ++n)
                picks.push_back(pickAt(n));
        } else {
            std::vector<size_t> none, all;
            for (const auto& c : choices) {
                // Index 0 is the empty choice in every group, so this pick loses all that was not
                // synced.
                none.push_back(0);
                all.push_back(c.size() - 1);
            }
            picks.push_back(none);
            picks.push_back(all);
            // Starts at 2 for the two picks already made: with `most` at 10, eight are drawn.
            // Drawn picks may repeat.
            for (int n = 2; n < most; ++n) {
                std::vector<size_t> pick;
                for (const auto& c : choices)
                    pick.push_back(random() % c.size());
                picks.push_back(pick);
            }
        }
        for (const std::vector<size_t>& pick : picks) {
            std::vector<size_t> chosen;
            for (size_t g = 0; g < pick.size(); ++g)
                for (size_t i : choices[g][pick[g]])
                    chosen.push_back(i);
            // The groups interleave in the recording; sorting the indices puts the kept operations
            // back in the order of the calls, for the replay and for the label.
            std::sort(chosen.begin(), chosen.end());
            DiskState state = base;
            QStringList kept;
            for (size_t i : chosen) {
                Apply(ops[i], state);
                kept << QString::number(i) + QStringLiteral(" (") + ops[i].Label + u')';
            }
            state.Label = QStringLiteral("power cut after %1 calls (the last: %2), of the "
                                         "unsynced ones kept: %3")
                              .arg(k)
                              .arg(k > 0 ? ops[k - 1].Label : QStringLiteral("none"))
                              .arg(kept.join(QStringLiteral(", ")));
            states.push_back(std::move(state));
        }
    }
    return states;
}

void DiskModel::LayOut(const DiskState& state) {
    if (!impl_->Installed) {
        InstallIdentityHook();
        impl_->Installed = true;
    }
    // This layout is the one on the disk now.
    const auto at = std::find(Layouts().begin(), Layouts().end(), &impl_->LaidOut);
    // Moves this model's entry to the end rather than adding a second one, since the hook asks
    // only the last layout and the destructor erases one entry.
    if (at != Layouts().end())
        Layouts().erase(at);
    Layouts().push_back(&impl_->LaidOut);
    // The old keys belong to files that are about to be removed.
    impl_->LaidOut.clear();
    for (int i = 0; i < impl_->Folders.size(); ++i) {
        QDir folder(impl_->Folders[i]);
        for (const QString& entry : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
            EXPECT_TRUE(folder.remove(entry)) << entry.toStdString();
    }
    // The first path written for each file number. Further names become hard links to it, so they
    // share an inode as they did in the recording.
    std::map<int, QByteArray> made;
    for (int i = 0; i < impl_->Folders.size(); ++i) {
        for (const auto& [name, file] : state.Names[size_t(i)]) {
            const QByteArray path = QFile::encodeName(impl_->Folders[i]) + '/' + name;
            if (const auto other = made.find(file); other != made.end()) {
                EXPECT_EQ(::link(other->second.constData(), path.constData()), 0);
                continue;
            }
            // The folder was just emptied, so O_EXCL turns any leftover of that name into a test
            // failure instead of writing into it.
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            EXPECT_GE(fd, 0) << path.constData();
            const auto content = state.Contents.find(file);
            // A file whose name was kept but whose writes were all lost has no entry here and is
            // laid out empty.
            if (content != state.Contents.end()) {
                EXPECT_EQ(::write(fd, content->second.constData(), size_t(content->second.size())),
                          content->second.size());
            }
            // The key exists only once the file does, so it is read from the open descriptor. The
            // count keeps a file without a recorded identity from getting a blank one.
            if (const std::optional<RealKey> key = RealKeyOf(fd);
                key && impl_->Identities.count(file))
                impl_->LaidOut[*key] = impl_->Identities[file];
            ::close(fd);
            made[file] = path;
        }
    }
}
