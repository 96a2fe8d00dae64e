// SPDX-License-Identifier: GPL-3.0-or-later
// A saved file stays what it was: its other names (hard links), its owner and group, its mode,
// its extended attributes and access control list. Where a new file in its place could not be
// all that, the file is written in place after a copy of its old content, and a failure on the
// way puts the old content back. The users who share a group are ids of their own, given to the
// child processes that act as them; the system's user database is not touched.
#include "app/core/CodePage.h"
#include "document/core/FileStamp.h"
#include "document/core/OldContentCopy.h"
#include "document/core/SaveFailure.h"
#include "document/core/TextFile.h"

#include "support/AsNobody.h"
#include "support/Copies.h"
#include "support/Files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

QByteArray Native(const QString& path) {
    // The bytes are in the encoding of file names, as the system calls need them. Where a caller
    // takes constData() straight from the result, the pointer holds only until that full
    // expression ends, so it must not be kept.
    return QFile::encodeName(path);
}

struct stat StatOf(const QString& path) {
    // Zeroed, because a failed stat is reported without stopping the test: the caller then
    // compares zeros, not whatever was on the stack.
    struct stat st {};
    EXPECT_EQ(::stat(Native(path).constData(), &st), 0) << path.toStdString();
    return st;
}

QStringList EntriesOf(const QString& folder) {
    // Hidden entries count too, so a leftover copy whose name starts with a dot is seen. The list
    // is sorted so that listings taken before and after a save can be compared as they are.
    QStringList entries =
        QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    entries.sort();
    return entries;
}

// Every file below a folder, at any depth.
QStringList FilesBelow(const QString& folder) {
    // Folders are not listed, so an empty folder left behind does not count as a file. The results
    // are full paths when the folder's path is one.
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

struct Attribute {
    std::string name;
    QByteArray value;
    // Equality takes in the value, while the order goes by name alone; that is enough, since a
    // file has no two attributes of one name.
    friend bool operator==(const Attribute&, const Attribute&) = default;
    friend bool operator<(const Attribute& a, const Attribute& b) { return a.name < b.name; }
};

// The extended attributes of a file as the system lists them, in name order.
std::vector<Attribute> AttributesOf(const QString& path) {
    const QByteArray native = Native(path);
    std::vector<Attribute> found;
    char names[4096];
    const ssize_t size = ::listxattr(native.constData(), names, sizeof names);
    EXPECT_GE(size, 0) << std::strerror(errno);
    // The names stand one after another, each ended by a NUL. For "user.a" and "user.bc" the size
    // is 15 and the steps are 0, 7 and 15, where the loop ends. A failed call gives -1, and then
    // the loop does not run at all.
    for (ssize_t at = 0; at < size; at += ssize_t(std::strlen(names + at)) + 1) {
        char value[4096];
        const ssize_t n = ::getxattr(native.constData(), names + at, value, sizeof value);
        EXPECT_GE(n, 0);
        // The length goes with the value because it is binary: an access list holds zero bytes, at
        // which a plain C string would end.
        found.push_back({names + at, QByteArray(value, n)});
    }
    std::sort(found.begin(), found.end());
    return found;
}

// An access control list as the kernel stores it in system.posix_acl_access or
// system.posix_acl_default: a version, then entries of tag, permissions and id, in tag order.
struct AclEntry {
    quint16 tag;
    quint16 permissions;
    quint32 id;
};
constexpr quint16 UserObj = 0x01, User = 0x02, GroupObj = 0x04, Mask = 0x10, Other = 0x20;
// Stands in the entries that name no one: owner, owning group, mask and others. A User entry
// carries a real id instead.
constexpr quint32 NoId = 0xffffffff;

QByteArray AccessList(std::initializer_list<AclEntry> entries) {
    QByteArray bytes;
    // Writes the low byte first, whatever the byte order of the machine. The entry {UserObj, 6,
    // NoId} becomes 01 00 06 00 ff ff ff ff, so a list of five entries takes 4 + 5 * 8 = 44 bytes.
    // The entries are written in the order given, and the caller must keep them in tag order.
    auto put = [&](quint32 value, int size) {
        for (int i = 0; i < size; ++i)
            bytes.append(char((value >> (8 * i)) & 0xff));
    };
    put(2, 4);
    for (const AclEntry& entry : entries) {
        put(entry.tag, 2);
        put(entry.permissions, 2);
        put(entry.id, 4);
    }
    return bytes;
}

// Sets an attribute; false, with the reason, when the file system here has no such attributes.
bool SetAttribute(const QString& path, const char* name, const QByteArray& value,
                  std::string& why) {
    if (::setxattr(Native(path).constData(), name, value.constData(), size_t(value.size()), 0) == 0)
        return true;
    why = std::string(name) + ": " + std::strerror(errno);
    // An error other than ENOTSUP fails the test here, so a caller that skips on false cannot hide
    // it.
    EXPECT_EQ(errno, ENOTSUP) << why;
    return false;
}

void Chown(const QString& path, uid_t owner, gid_t group) {
    // A failed ASSERT leaves only this helper. The test that called it is marked as failed but
    // runs on.
    ASSERT_EQ(::chown(Native(path).constData(), owner, group), 0) << path.toStdString();
}

void Chmod(const QString& path, mode_t mode) {
    ASSERT_EQ(::chmod(Native(path).constData(), mode), 0) << path.toStdString();
}

// A temporary folder that other users may enter.
class OpenTempDir {
  public:
    // QTemporaryDir makes its folder for the owner alone, and a child process acting as another
    // user could not reach the files below it.
    OpenTempDir() { Chmod(dir.path(), 0755); }
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    QString Folder(const char* name, uid_t owner, gid_t group, mode_t mode) const {
        const QString path = Path(name);
        EXPECT_TRUE(QDir().mkdir(path));
        Chown(path, owner, group);
        // The mode is set on its own because the one mkdir gives depends on the umask of whoever
        // runs the tests.
        Chmod(path, mode);
        return path;
    }
    QTemporaryDir dir;
};

// Text of a few chunks of the writes, so that later chunks of every step fail too.
QString ChunksOfText(QChar letter) {
    // The length must let the write step be reached four times, as a row of the test of failures
    // in place asks. With a much shorter text that row fails because its step is not reached.
    return QString(3 * 1024 * 1024 + 100, letter);
}

} // namespace

TEST(SaveKeepsTheFile, NamesOfTheLongestLengthAreSavedInPlaceToo) {
    // The copy's name is made from the file's, cut where it must be, a Cyrillic letter never
    // split: 254 and 255 bytes, the longest a name may be.
    for (const QString& name :
         {QString(127, QChar(u'ж')), QString(QStringLiteral("a") + QString(127, QChar(u'ж')))}) {
        // In UTF-8 the letter ж takes two bytes, so the first name has 127 * 2 = 254 bytes and the
        // second 1 + 254 = 255. The leading "a" moves the letters' edges from even to odd offsets,
        // so a cut at one fixed byte would split a letter in one of the two names.
        SCOPED_TRACE(Native(name).size());
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        WriteFileBytes(path, "old\r\n");
        // With a second name the file cannot be replaced by a new one without parting the names,
        // so the save has to go in place and needs a copy of the old content.
        ASSERT_EQ(::link(Native(path).constData(),
                         Native(dir.filePath(QStringLiteral("other"))).constData()),
                  0);
        const QStringList entries = EntriesOf(dir.path());
        WriteTextFile(path, u"new", nullptr);
        EXPECT_EQ(ReadFileBytes(path), QByteArray("new\r\n"));
        EXPECT_EQ(EntriesOf(dir.path()), entries);

        // A copy kept after a failure that could not be undone is found as the file's: a
        // shorter text written over the old one, the flush that cuts the file failed, and the old
        // text not put back.
        SetFileFaultHook([](FileStep step, const QString&) {
            return step == FileStep::Flush || step == FileStep::Restore;
        });
        EXPECT_EQ(FailureOf([&] { WriteTextFile(path, u"ab", nullptr); }), ErrorNumber::DeviceIO);
        // The hook stays set until it is replaced, so it is cleared before anything else touches
        // files.
        SetFileFaultHook({});
        const QStringList copies = CopiesOf(path);
        ASSERT_EQ(copies.size(), 1);
        // The limit is in bytes and holds for the name without its folder. The next check counts
        // letters: the first 100 of the all-Cyrillic name are 200 bytes, which leaves at most 55
        // for what the copy's name adds.
        EXPECT_LE(Native(QFileInfo(copies[0]).fileName()).size(), 255);
        // Named after its file, so that a user who finds it knows what it is.
        EXPECT_TRUE(QFileInfo(copies[0]).fileName().startsWith(name.left(100)));
        EXPECT_EQ(OldContentIn(copies[0]), QByteArray("new\r\n"));
    }
}

TEST(SaveKeepsTheFile, OnlyARealCacheFolderOfTheUsersOwnHoldsCopies) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("cache"));
    ::setenv("XDG_CACHE_HOME", Native(folder).constData(), 1);
    // Takes the variable away however the test ends, also when an ASSERT returns early, so that
    // later tests in this process do not look for copies in a folder that is gone.
    struct Unset {
        ~Unset() { ::unsetenv("XDG_CACHE_HOME"); }
    } unset;
    // None yet: looking makes none, saving makes one for its owner only.
    EXPECT_FALSE(CacheFolderForCopies(false).has_value());
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(CacheFolderForCopies(true)->Path, folder);
    // The mask drops the file type bits and keeps the permissions with the set-id and sticky bits,
    // so an extra bit of those would show too.
    EXPECT_EQ(StatOf(folder).st_mode & 07777, 0700u);

    // Each row plants something at the folder's path. The failure must have the given number and
    // name that path; its detail must hold the words in says or, where says is null, its message
    // must hold the system's own text for ENOTDIR.
    struct Row {
        const char* name;
        std::function<void()> plant;
        int number;
        const char* says;
    } rows[] = {
        {"a symbolic link to a folder", [&] { ASSERT_TRUE(QFile::link(dir.path(), folder)); }, 75,
         "символьная ссылка"},
        {"a file", [&] { WriteFileBytes(folder, "x"); }, 76, nullptr},
        {"another user's folder",
         [&] {
             ASSERT_TRUE(QDir().mkdir(folder));
             // Only root can give a folder away. Without root the folder stays the user's own,
             // which is no case for a refusal, and the loop passes over this row after planting
             // it.
             if (RunningAsRoot())
                 Chown(folder, NobodyId, NobodyId);
         },
         75, "другому пользователю"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Clears what the row before has planted, be it a folder, a link or a file. Making the
        // next one would fail on a name already taken.
        QDir(folder).removeRecursively();
        QFile::remove(folder);
        row.plant();
        if (std::string(row.name) == "another user's folder" && !RunningAsRoot())
            continue;
        // Looking for copies must refuse such a folder just as saving does, so both ways of
        // calling have to throw.
        for (bool create : {false, true}) {
            try {
                CacheFolderForCopies(create);
                ADD_FAILURE() << "used";
            } catch (const Failure& failure) {
                EXPECT_EQ(int(failure.Number()), row.number);
                EXPECT_EQ(failure.Path(), folder);
                if (row.says)
                    EXPECT_TRUE(failure.Detail().contains(QString::fromUtf8(row.says)))
                        << failure.Message().toStdString();
                else
                    EXPECT_TRUE(failure.Message().contains(SystemReasonText(ENOTDIR)))
                        << "the real reason: " << failure.Message().toStdString();
            }
        }
    }
}

TEST(SaveKeepsTheFile, HardLinksStayNamesOfTheSavedFile) {
    struct Row {
        const char* name;
        const char* file;
        NewFileAccess access;
    } rows[] = {
        {"a document", "doc.txt", NewFileAccess::Default},
        {"the key file", "key.log", NewFileAccess::OwnerOnly},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QString::fromLatin1(row.file));
        const QString other = path + QStringLiteral(".other-name");
        WriteFileBytes(path, "old\r\n");
        ASSERT_EQ(::link(Native(path).constData(), Native(other).constData()), 0);
        // The inode number tells writing in place from replacing: a new file put under one name
        // would have another number and leave the second name with the old content.
        const ino_t inode = StatOf(path).st_ino;
        // Saved through either of its names, it is one file.
        for (const QString& through : {path, other}) {
            SCOPED_TRACE(through.toStdString());
            // The text differs for each name, so the second round cannot pass on what the first
            // one wrote.
            const QString text = QStringLiteral("new through ") + QFileInfo(through).fileName();
            const FileStamp written = WriteTextFile(through, text, nullptr, row.access);
            const QByteArray expected = text.toLatin1() + "\r\n";
            EXPECT_EQ(ReadFileBytes(path), expected);
            EXPECT_EQ(ReadFileBytes(other), expected);
            EXPECT_EQ(StatOf(path).st_ino, inode);
            EXPECT_EQ(StatOf(path).st_nlink, 2u);
            EXPECT_FALSE(ChangedSince(through, written)) << "the stamp is the file as written";
        }
        EXPECT_EQ(EntriesOf(dir.path()).size(), 2) << "no copy is left";
    }
}

TEST(SaveKeepsTheFile, ExtendedAttributesAndTheAccessListGoOver) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkdir(folder));
    // With an access list the group bits of the file's mode show the mask, not the owning group's
    // entry. This list therefore turns 0640 into 0660: owner 6, mask 6, others 0.
    const QByteArray userList = AccessList({{UserObj, 6, NoId},
                                            {User, 6, NobodyId},
                                            {GroupObj, 4, NoId},
                                            {Mask, 6, NoId},
                                            {Other, 0, NoId}});
    std::string why;
    struct Row {
        const char* name;
        const char* attribute; // set on the old file; nullptr: none
        QByteArray value;
        bool folderDefaultList; // a default list in the folder that a new file would inherit
    } rows[] = {
        {"a user attribute", "user.yrn.origin", "письмо", false},
        {"an access control list", "system.posix_acl_access", userList, false},
        {"none, in a folder whose default list a new file inherits", nullptr, {}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = folder + QStringLiteral("/doc.txt");
        // Attributes and lists belong to the file, not to its name. Without a new file for each
        // row, the user attribute of the first would still be there in the next.
        QFile::remove(path);
        WriteFileBytes(path, "old\r\n");
        Chmod(path, 0640);
        // The skip leaves the whole test, so the rows after it are not run either.
        if (row.attribute && !SetAttribute(path, row.attribute, row.value, why))
            GTEST_SKIP() << "this file system keeps no such attribute (" << why
                         << "): the attribute cases are not run";
        // Set only after the file was made, so the file itself has no list while a new one made
        // beside it would inherit one. The list stays on the folder, so this row has to come last.
        if (row.folderDefaultList && !SetAttribute(folder, "system.posix_acl_default",
                                                   AccessList({{UserObj, 7, NoId},
                                                               {User, 7, NobodyId},
                                                               {GroupObj, 5, NoId},
                                                               {Mask, 7, NoId},
                                                               {Other, 5, NoId}}),
                                                   why))
            GTEST_SKIP() << "this file system keeps no access lists (" << why
                         << "): the folder case is not run";
        const std::vector<Attribute> before = AttributesOf(path);
        // Read back, not taken as 0640, because setting an access list may have changed it.
        const mode_t mode = StatOf(path).st_mode;

        WriteTextFile(path, u"new", nullptr);
        EXPECT_EQ(ReadFileBytes(path), QByteArray("new\r\n"));
        EXPECT_EQ(AttributesOf(path), before);
        EXPECT_EQ(StatOf(path).st_mode, mode);
        EXPECT_EQ(EntriesOf(folder), QStringList{QStringLiteral("doc.txt")});
    }
}

TEST(SaveKeepsTheFile, OwnerAndGroupStayWhoeverSaves) {
    if (!RunningAsRoot())
        GTEST_SKIP() << "not root: cannot act as two users of one group, the owner and group "
                        "cases are not run";
    const std::vector<unsigned> ids = UnusedIds(61000, 3);
    const uid_t alice = ids[0], bob = ids[1];
    const gid_t team = ids[2];
    // Bob's only groups are one with the number of his own id and the team. The group with Alice's
    // number is not among them, which one of the rows relies on.
    const TestUser bobInTeam{bob, bob, {team}};
    OpenTempDir dir;
    const QString shared = dir.Folder("shared", 0, team, 0775);
    // In a sticky folder anyone may make files, but only a file's owner, the folder's owner or
    // root may rename over one. Bob can write such a file and yet not replace it.
    const QString sticky = dir.Folder("sticky", 0, 0, 01777);

    struct Row {
        const char* name;
        QString path;
        uid_t owner;
        gid_t group;
        mode_t mode;
        const TestUser* savedBy; // nullptr: root
        // Follows from what the saver may give a new file. Bob cannot make Alice the owner, nor
        // set a group he is not in, so those files are written in place. His own file of the team
        // can be replaced, since an owner may choose among his groups, and root can set any owner
        // and group.
        bool sameFile;           // written in place, not replaced
    } rows[] = {
        {"another member's file, the group may write", shared + QStringLiteral("/alice.txt"), alice,
         team, 0664, &bobInTeam, true},
        {"one's own file given to the group", shared + QStringLiteral("/bob.txt"), bob, team, 0664,
         &bobInTeam, false},
        {"one's own file of a group one is not in", shared + QStringLiteral("/bob-alice.txt"), bob,
         gid_t(alice), 0664, &bobInTeam, true},
        {"another's writable file in a sticky shared folder", sticky + QStringLiteral("/doc.txt"),
         0, 0, 0666, &bobInTeam, true},
        {"a user's file saved by root", shared + QStringLiteral("/by-root.txt"), alice, team, 0640,
         nullptr, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WriteFileBytes(row.path, "old\r\n");
        Chown(row.path, row.owner, row.group);
        Chmod(row.path, row.mode);
        const QString folder = QFileInfo(row.path).absolutePath();
        // Taken once the row's file exists, so the list holds it and the files that earlier rows
        // left in the same folder.
        const QStringList entries = EntriesOf(folder);
        const ino_t inode = StatOf(row.path).st_ino;
        const auto save = [&] { WriteTextFile(row.path, u"new", nullptr); };
        if (row.savedBy) {
            const std::optional<FailureSeen> seen = FailureAs(*row.savedBy, save);
            // The text after the check is evaluated only when there is a failure, so reading
            // through seen is valid there.
            ASSERT_FALSE(seen.has_value()) << seen->Number << " " << seen->Path.toStdString() << " "
                                           << seen->Detail.toStdString();
        } else {
            save();
        }
        EXPECT_EQ(ReadFileBytes(row.path), QByteArray("new\r\n"));
        const struct stat st = StatOf(row.path);
        EXPECT_EQ(st.st_uid, row.owner);
        EXPECT_EQ(st.st_gid, row.group);
        EXPECT_EQ(st.st_mode & 07777, row.mode);
        EXPECT_EQ(st.st_ino == inode, row.sameFile)
            << "replaced atomically wherever the new file can be all the old one was";
        EXPECT_EQ(EntriesOf(folder), entries) << "no copy or temporary file is left";
    }
}

TEST(SaveKeepsTheFile, AWritableFileInAFolderThatMayNotBeWritten) {
    if (!RunningAsRoot())
        GTEST_SKIP() << "not root: cannot act as another user, the read-only folder cases are "
                        "not run";
    OpenTempDir dir;
    // Others may enter and read this folder but make nothing in it, so neither a new file nor a
    // copy can stand beside the document. The copy has to go to the user's cache folder.
    const QString folder = dir.Folder("read-only", 0, 0, 0555);
    const QString cache = dir.Folder("cache", NobodyId, NobodyId, 0700);
    // Nobody cannot enter this folder, so a cache folder below it can be neither found nor made.
    const QString locked = dir.Folder("locked", 0, 0, 0700);
    // Another user's folder that anyone may write, and a link to it where the cache would be.
    const QString others = dir.Folder("others", 0, 0, 0777);
    const QString link = dir.Path("cache-link");
    ASSERT_TRUE(QFile::link(others, link));

    struct Row {
        const char* name;
        const char* file;
        NewFileAccess access;
        QString cache;     // the user's cache folder
        bool restoreFails; // the new content fails, and putting the old one back too
        int failure;       // 0: saved
        QString named;     // the folder or file that the failure names
    } rows[] = {
        {"a document", "doc.txt", NewFileAccess::Default, cache, false, 0, {}},
        {"the key file", "key.log", NewFileAccess::OwnerOnly, cache, false, 0, {}},
        {"no cache folder that may be written", "doc.txt", NewFileAccess::Default,
         locked + QStringLiteral("/cache"), false, 75, locked + QStringLiteral("/cache")},
        {"a failure that cannot be undone leaves the copy in the cache", "doc.txt",
         NewFileAccess::Default, cache, true, 57, folder + QStringLiteral("/doc.txt")},
        {"a cache folder that is a link to another user's folder", "doc.txt",
         NewFileAccess::Default, link, false, 75, link},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = folder + u'/' + QString::fromLatin1(row.file);
        WriteFileBytes(path, "old\r\n");
        // The file is the saving user's own and writable by him although its folder is not. Root
        // can write it again for each row whatever these modes say.
        Chown(path, NobodyId, NobodyId);
        Chmod(path, 0600);
        const QStringList entries = EntriesOf(folder);
        // This runs in the child process, so the variable and the fault hook end with it and need
        // no clearing here.
        const std::optional<FailureSeen> seen = FailureAsNobody([&] {
            ::setenv("XDG_CACHE_HOME", Native(row.cache).constData(), 1);
            if (row.restoreFails)
                SetFileFaultHook([](FileStep step, const QString&) {
                    // The write fails once the copy is made, and putting the old content back
                    // fails too. This is the one row in which the copy must outlive the save.
                    return step == FileStep::Write || step == FileStep::Restore;
                });
            WriteTextFile(path, u"new", nullptr, row.access);
        });
        EXPECT_EQ(EntriesOf(folder), entries) << "no copy or temporary file is left";
        EXPECT_EQ(StatOf(path).st_uid, NobodyId);
        EXPECT_EQ(StatOf(path).st_mode & 07777, 0600u);
        if (!row.failure) {
            EXPECT_FALSE(seen.has_value()) << seen->Number << " " << seen->Path.toStdString();
            EXPECT_EQ(ReadFileBytes(path), QByteArray("new\r\n"));
            // The search goes to any depth, so it does not depend on where below the cache the
            // copies are kept. An empty cache here also lets a later row count on finding just its
            // own copy.
            EXPECT_EQ(FilesBelow(cache), QStringList()) << "the copy of the old content is gone";
            continue;
        }
        ASSERT_TRUE(seen.has_value()) << "saved";
        EXPECT_EQ(seen->Number, row.failure);
        EXPECT_EQ(seen->Path, row.named);
        EXPECT_EQ(FilesBelow(others), QStringList()) << "nothing goes through the link";
        // Without a usable cache folder no copy can be made, and the save must stop before the
        // first byte of the file is changed.
        if (!row.restoreFails) {
            EXPECT_EQ(ReadFileBytes(path), QByteArray("old\r\n")) << "the file is unchanged";
            continue;
        }
        // The old content is where the message says, readable by its owner only.
        const QStringList copies = FilesBelow(cache);
        ASSERT_EQ(copies.size(), 1);
        // The failure's path is the document's, so the detail is what leads the user to the copy.
        EXPECT_TRUE(seen->Detail.endsWith(copies[0])) << seen->Detail.toStdString();
        EXPECT_EQ(OldContentIn(copies[0]), QByteArray("old\r\n"));
        EXPECT_EQ(StatOf(copies[0]).st_mode & 0777, 0600u);
        QFile::remove(copies[0]);
    }
}

TEST(SaveKeepsTheFile, AFailureWritingInPlacePutsTheOldContentBack) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.txt"));
    const QString other = dir.filePath(QStringLiteral("doc-other-name.txt"));
    const QString oldText = ChunksOfText(u'o');
    const QByteArray old = FileBytesOf(oldText);
    WriteFileBytes(path, old);
    ASSERT_EQ(::link(Native(path).constData(), Native(other).constData()), 0);
    const QStringList entries = EntriesOf(dir.path());

    struct Row {
        FileStep step;
        // Which time the step is reached is the one that fails. {Write, 4} lets three writes
        // through, so most of the file is already new when the old content has to come back.
        int nth;
        bool namesFolder; // the failure is the copy's, whose folder it names
    } rows[] = {
        {FileStep::OpenWrite, 1, false},  {FileStep::BackupCreate, 1, true},
        {FileStep::Read, 1, false},       {FileStep::Read, 3, false},
        {FileStep::BackupWrite, 1, true}, {FileStep::BackupWrite, 2, true},
        {FileStep::BackupFlush, 1, true}, {FileStep::Write, 1, false},
        {FileStep::Write, 2, false},      {FileStep::Write, 4, false},
        {FileStep::Flush, 1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(static_cast<int>(row.step)) + " #" + std::to_string(row.nth));
        // Read afresh for each row, because a row that wrote and put back has changed the file's
        // times. It comes before the hook is set, so these reads do not count towards a Read row.
        FileStamp stamp = ReadDocumentFile(path, nullptr).Stamp;
        int reached = 0;
        SetFileFaultHook(
            [&](FileStep step, const QString&) { return step == row.step && ++reached == row.nth; },
            ENOSPC);
        try {
            WriteTextFile(path, ChunksOfText(u'n'), nullptr);
            ADD_FAILURE() << "saved";
        } catch (const RestoredFailure& failure) {
            // Written over and put back: the file's stamp as it is now comes with the failure.
            EXPECT_TRUE(row.step == FileStep::Write || row.step == FileStep::Flush);
            EXPECT_EQ(failure.Number(), ErrorNumber::DiskFull);
            EXPECT_EQ(failure.Path(), path);
            // Putting the content back is a write too and gives the file a new stamp. The one
            // taken before the save would make the file look changed by someone else.
            stamp = failure.Stamp();
        } catch (const Failure& failure) {
            // The file was not written over here, so the stamp read before the save must still
            // hold.
            EXPECT_EQ(failure.Number(), ErrorNumber::DiskFull);
            EXPECT_EQ(failure.Path(), row.namesFolder ? dir.path() : path);
        }
        SetFileFaultHook({});
        EXPECT_EQ(reached, row.nth) << "the step was reached";
        // Compared inside EXPECT_TRUE so that a mismatch does not print two texts of about three
        // megabytes each.
        EXPECT_TRUE(ReadFileBytes(path) == old) << "the old content is back";
        EXPECT_EQ(StatOf(path).st_nlink, 2u);
        EXPECT_EQ(EntriesOf(dir.path()), entries) << "no copy is left";
        EXPECT_FALSE(ChangedSince(path, stamp))
            << "the file looks as it did, so the next save asks nothing about another program";
    }

    // When the old content cannot be put back either, its copy stays, and the message names it.
    SetFileFaultHook([](FileStep step, const QString&) {
        return step == FileStep::Write || step == FileStep::Restore;
    });
    try {
        WriteTextFile(path, u"new", nullptr);
        ADD_FAILURE() << "saved";
    } catch (const Failure& failure) {
        // Cleared first, since the ASSERT below may leave the test from here. The call after the
        // handler is for the case that nothing was thrown.
        SetFileFaultHook({});
        const QStringList now = EntriesOf(dir.path());
        ASSERT_EQ(now.size(), entries.size() + 1);
        QString copy;
        // The name that was not there before is the copy, whatever it is called, so this does not
        // rest on how copies are named.
        for (const QString& name : now)
            if (!entries.contains(name))
                copy = dir.filePath(name);
        EXPECT_TRUE(OldContentIn(copy) == old);
        EXPECT_EQ(failure.Path(), path);
        EXPECT_TRUE(
            failure.Message().contains(QStringLiteral("Его копия сохранена в файле:\n") + copy))
            << failure.Message().toStdString();
    }
    SetFileFaultHook({});
}
