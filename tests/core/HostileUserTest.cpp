// SPDX-License-Identifier: GPL-3.0-or-later
// Another user on the machine renames folders, plants links and watches files. A save looks its
// folder up once and works in it; a link another user planted in a shared sticky folder is not
// followed; a new file that another user could open is only its owner's until it is complete;
// a cache folder that another user could read or change holds no copy.
#include "document/core/OldContentCopy.h"
#include "document/core/SaveFailure.h"
#include "document/core/TextFile.h"

#include "support/AsNobody.h"
#include "support/Files.h"
#include "support/SaveChild.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The POSIX calls below take the file name as encoded bytes. The result is a temporary that lives
// to the end of the full expression, so its constData() may go straight into a call but must not
// be kept.
QByteArray Native(const QString& path) {
    return QFile::encodeName(path);
}

// Hidden and system entries are included so that a leftover dot file shows up too. The iterator
// promises no order, so the paths are sorted to let callers compare whole lists; they keep
// `folder` as their prefix.
QStringList FilesBelow(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

// Uses lstat, so a link reports itself and not its target. The mask keeps the sticky and set-id
// bits along with the permissions and drops the file type. When lstat fails the expectation is
// recorded and the zeroed struct yields 0.
mode_t ModeOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(Native(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 07777;
}

// Sets an environment variable for one scope, so that programs started within it inherit the
// value. Copying is deleted because a second object would unset the variable while the first still
// counted on it.
class ScopedEnv {
  public:
    // setenv copies the value, so the temporary from Native() may die at once. The name is kept as
    // a bare pointer for the destructor and has to outlive the object; string literals do.
    ScopedEnv(const char* name, const QString& value) : name_(name) {
        ::setenv(name, Native(value).constData(), 1);
    }
    ~ScopedEnv() { ::unsetenv(name_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
};

} // namespace

// For each row the save is repeated with the swap at step 1, then 2, and so on, until a save ends
// before reaching its swap step. A save of five steps would be swapped five times and run
// undisturbed in the sixth round.
TEST(HostileUser, AFolderSwappedForALinkDuringASaveRedirectsNothing) {
    struct Row {
        const char* name;
        bool secondName; // written in place, with a copy of the old content
        NewFileAccess access;
    } rows[] = {
        {"a document replaced", false, NewFileAccess::Default},
        {"a document written in place", true, NewFileAccess::Default},
        {"the key file", false, NewFileAccess::OwnerOnly},
    };
    const QByteArray old = QByteArray("old\r\n").repeated(300'000);
    const QString text = QString(2 * 1024 * 1024 + 10, QChar(u'n'));
    const QByteArray saved = FileBytesOf(text);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir dir;
        const QString shared = dir.filePath(QStringLiteral("shared"));
        const QString moved = dir.filePath(QStringLiteral("shared.moved"));
        const QString secrets = dir.filePath(QStringLiteral("secrets"));
        ASSERT_TRUE(QDir().mkpath(shared));
        ASSERT_TRUE(QDir().mkpath(secrets));
        const QString name = row.access == NewFileAccess::OwnerOnly ? QStringLiteral("key.log")
                                                                    : QStringLiteral("doc.txt");
        for (int swapAt = 1;; ++swapAt) {
            SCOPED_TRACE(swapAt);
            WriteFileBytes(shared + u'/' + name, old);
            if (row.secondName) {
                // A hard link gives the file a second name. Putting a new file in place of one
                // name would leave the other on the old content, which is why this row has the
                // save write into the existing file.
                ASSERT_EQ(::link(Native(shared + u'/' + name).constData(),
                                 Native(shared + QStringLiteral("/other")).constData()),
                          0);
            }
            // The other user renames the folder and puts a link to the victim's own in its
            // place, at the `swapAt`th step of the save.
            int steps = 0;
            bool swapped = false;
            // The hook counts the steps and acts on exactly one of them, since the counter equals
            // `swapAt` once. It returns false at all of them, and the save is expected to complete
            // in spite of the swap.
            SetFileFaultHook([&](FileStep, const QString&) {
                if (++steps == swapAt) {
                    swapped = QFile::rename(shared, moved) && QFile::link(secrets, shared);
                    EXPECT_TRUE(swapped);
                }
                return false;
            });
            WriteTextFile(shared + u'/' + name, text, nullptr, row.access);
            // The hook holds references to `steps` and `swapped`, which end with this round, so it
            // is cleared before they go.
            SetFileFaultHook({});
            EXPECT_EQ(FilesBelow(secrets), QStringList()) << "nothing lands behind the link";
            // No swap means that the save had fewer than `swapAt` steps: the folder still has its
            // own name, and there are no further steps to try.
            if (!swapped) {
                EXPECT_TRUE(ReadFileBytes(shared + u'/' + name) == saved);
                // At least three steps must have been met with a swap, or the loop could end in
                // its first round without having tested anything.
                EXPECT_GT(swapAt, 3);
                break;
            }
            // The save went on in the folder it began in, under its new name.
            EXPECT_TRUE(ReadFileBytes(moved + u'/' + name) == saved);
            QStringList expected{moved + u'/' + name};
            if (row.secondName)
                expected << moved + QStringLiteral("/other");
            expected.sort();
            EXPECT_EQ(FilesBelow(moved), expected) << "no copy or new file is left";
            // `shared` is now the link, and removing it leaves the folder it points to alone. Both
            // the link and the moved folder have to go before the next round, whose rename needs
            // the name `shared.moved` free and whose document needs a real folder.
            ASSERT_TRUE(QFile::remove(shared));
            ASSERT_TRUE(QDir(moved).removeRecursively());
            ASSERT_TRUE(QDir().mkpath(shared));
        }
    }
}

TEST(HostileUser, ALinkAnotherUserPlantedInASharedStickyFolderIsNotFollowed) {
    if (!RunningAsRoot())
        GTEST_SKIP() << "not root: a link of another user's cannot be made";
    QTemporaryDir dir;
    ASSERT_EQ(::chmod(Native(dir.path()).constData(), 0755), 0);
    const QString tmp = dir.filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkdir(tmp));
    // Mode 01777 lets anyone create entries, while the sticky bit keeps users from renaming or
    // removing one another's. It is set by chmod because the mode that mkdir gives depends on the
    // umask.
    ASSERT_EQ(::chmod(Native(tmp).constData(), 01777), 0);
    const QString docs = dir.filePath(QStringLiteral("docs"));
    ASSERT_TRUE(QDir().mkdir(docs));
    const QString mine = docs + QStringLiteral("/mine.txt");
    // Never created beforehand: a save that followed the dangling link would make this file, which
    // the check after the attempts would see.
    const QString fresh = docs + QStringLiteral("/new.txt");
    WriteFileBytes(mine, "my text\r\n");

    struct Row {
        const char* name;
        QString target;
        uid_t linkOwner;
        bool followed;
    } rows[] = {
        {"another user's link to the user's file", mine, NobodyId, false},
        {"another user's dangling link", fresh, NobodyId, false},
        {"the user's own link", mine, ::geteuid(), true},
    };
    // The row that is followed comes last because its save overwrites `mine`, whose first content
    // the refused rows compare against.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString link = tmp + QStringLiteral("/draft.txt");
        QFile::remove(link);
        ASSERT_TRUE(QFile::link(row.target, link));
        // lchown changes the owner of the link itself; chown would follow it and give away the
        // target.
        ASSERT_EQ(::lchown(Native(link).constData(), row.linkOwner, row.linkOwner), 0);
        for (const bool reading : {false, true}) {
            try {
                if (reading)
                    ReadDocumentFile(link, nullptr);
                else
                    WriteTextFile(link, u"the attacker's choice", nullptr);
                EXPECT_TRUE(row.followed) << "followed";
            } catch (const Failure& failure) {
                if (row.followed && reading)
                    continue;
                EXPECT_FALSE(row.followed) << failure.Message().toStdString();
                EXPECT_EQ(failure.Number(), ErrorNumber::PathFileAccess);
                EXPECT_EQ(failure.Path(), link) << "the message names the link";
                EXPECT_TRUE(failure.Detail().contains(row.target)) << "and its target";
            }
        }
        if (!row.followed) {
            EXPECT_EQ(ReadFileBytes(mine), QByteArray("my text\r\n"));
            EXPECT_FALSE(QFileInfo::exists(fresh));
        }
    }
    // A link in the folder of the user who made it is followed: that user owns the folder too.
    const QString theirs = dir.filePath(QStringLiteral("theirs"));
    ASSERT_TRUE(QDir().mkdir(theirs));
    ASSERT_EQ(::chmod(Native(theirs).constData(), 01777), 0);
    ASSERT_EQ(::chown(Native(theirs).constData(), NobodyId, NobodyId), 0);
    const QString link = theirs + QStringLiteral("/draft.txt");
    ASSERT_TRUE(QFile::link(mine, link));
    ASSERT_EQ(::lchown(Native(link).constData(), NobodyId, NobodyId), 0);
    WriteTextFile(link, u"saved through their link", nullptr);
    EXPECT_EQ(ReadFileBytes(mine), QByteArray("saved through their link\r\n"));
}

TEST(HostileUser, WithoutUnnamedFilesTheNewFileIsTheOwnersUntilItIsComplete) {
    // The library named by this variable has to be supplied from outside; without it the test has
    // no way to make the save use a named new file.
    if (!qEnvironmentVariableIsSet("YRN_NO_UNNAMED_FILES"))
        GTEST_SKIP() << "YRN_NO_UNNAMED_FILES names no library that refuses unnamed files";
    QTemporaryDir dir;
    const QString doc = dir.filePath(QStringLiteral("doc.txt"));
    const QByteArray old = QByteArray("old\r\n").repeated(300'000);
    // 420,000 lines of 5 bytes are 2,100,000 bytes, and the save adds CR LF, so a complete file
    // has 2,100,002. Anything shorter found below counts as incomplete.
    const QByteArray text = QByteArray("new\r\n").repeated(420'000);
    ASSERT_EQ(::chmod(Native(dir.path()).constData(), 0755), 0);
    // The umask decides the mode of a new document: 0666 without the bits of 022 is 0644, the mode
    // the last row expects. The guard below puts the earlier mask back even when a failed ASSERT
    // leaves the test early.
    const mode_t mask = ::umask(022);
    struct Restore {
        mode_t mask;
        ~Restore() { ::umask(mask); }
    } restore{mask};
    // A document that others may read, one that only its owner may, a new one and the key file.
    struct Row {
        const char* name;
        const char* file;
        int mode; // -1: none yet
        mode_t final;
    } rows[] = {
        {"a document others may read", "doc.txt", 0644, 0644},
        {"a document of its owner's", "doc.txt", 0600, 0600},
        {"a new document", "doc.txt", -1, 0644},
    };
    // The dynamic loader reads LD_PRELOAD when a program starts, so the library acts in programs
    // started from here on and not in this process.
    const ScopedEnv preload("LD_PRELOAD", qEnvironmentVariable("YRN_NO_UNNAMED_FILES"));
    // Under the address sanitizer, whose library would have to come first.
    const ScopedEnv sanitizer("ASAN_OPTIONS", qEnvironmentVariable("ASAN_OPTIONS") +
                                                  QStringLiteral(":verify_asan_link_order=0"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QFile::remove(doc);
        if (row.mode >= 0) {
            WriteFileBytes(doc, old);
            ASSERT_EQ(::chmod(Native(doc).constData(), mode_t(row.mode)), 0);
        }
        // Killed at each step: the new file left beside the document is the owner's alone until
        // it holds the whole text.
        int left = 0;
        // The child is killed one step later in each round, until a save runs to its end.
        // Leftovers are checked and then removed, so that a round meets only its own.
        for (int step = 1;; ++step) {
            const ChildEnd end = SaveInChild(doc, text, step);
            for (const QString& file : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden)) {
                if (file == QStringLiteral("doc.txt"))
                    continue;
                ++left;
                const mode_t mode = ModeOf(dir.filePath(file));
                if (QFileInfo(dir.filePath(file)).size() < text.size() + 2) {
                    EXPECT_EQ(mode, 0600u) << file.toStdString();
                } else {
                    // A complete file may have either mode, because the kill can fall before or
                    // after the mode is changed.
                    EXPECT_TRUE(mode == 0600u || mode == row.final) << file.toStdString();
                }
                QFile::remove(dir.filePath(file));
            }
            if (end != ChildEnd::Killed) {
                EXPECT_EQ(end, ChildEnd::Saved);
                break;
            }
            if (row.mode >= 0) {
                ASSERT_EQ(::chmod(Native(doc).constData(), mode_t(row.mode)), 0);
            }
        }
        // Without a leftover the mode checks in the loop would never have run, and the test would
        // pass for nothing.
        EXPECT_GT(left, 0) << "the named new file was met";
        EXPECT_EQ(ModeOf(doc), row.final) << "given its mode just before the rename";
    }
}

TEST(HostileUser, ACacheFolderOthersCouldReadOrChangeHoldsNoCopy) {
    QTemporaryDir dir;
    ASSERT_EQ(::chmod(Native(dir.path()).constData(), 0755), 0);
    struct Row {
        const char* name;
        const char* parent;
        // The folder above matters as much as the cache folder: in a 0777 parent anyone can rename
        // or replace even a 0700 entry, whereas the sticky bit of 01777 leaves that to the owners.
        mode_t parentMode;
        int cacheMode; // -1: not there yet
        const char* says; // nullptr: used
    } rows[] = {
        {"the user's own, for the user alone", "home", 0755, 0700, nullptr},
        {"not there yet", "home", 0755, -1, nullptr},
        {"open to others", "home", 0755, 0777, "открыта другим пользователям"},
        {"readable by others", "home", 0755, 0755, "открыта другим пользователям"},
        {"in a folder anyone may change", "open", 0777, 0700, "может изменить другой"},
        {"in a shared folder that keeps entries to their owners", "sticky", 01777, 0700, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString parent = dir.filePath(QString::fromLatin1(row.parent));
        // Several rows share the parent "home", so it is rebuilt for each; a cache folder left by
        // an earlier row would spoil the one that expects none.
        QDir(parent).removeRecursively();
        ASSERT_TRUE(QDir().mkdir(parent));
        ASSERT_EQ(::chmod(Native(parent).constData(), row.parentMode), 0);
        const QString cache = parent + QStringLiteral("/cache");
        if (row.cacheMode >= 0) {
            ASSERT_TRUE(QDir().mkdir(cache));
            ASSERT_EQ(::chmod(Native(cache).constData(), mode_t(row.cacheMode)), 0);
        }
        const ScopedEnv home("XDG_CACHE_HOME", cache);
        try {
            const std::optional<CopyFolder> folder = CacheFolderForCopies(true);
            EXPECT_EQ(row.says, nullptr) << "used";
            ASSERT_TRUE(folder.has_value());
            EXPECT_EQ(ModeOf(folder->Path), 0700u);
        } catch (const Failure& failure) {
            // This has to stop the row before the text is compared: a null `says` would become an
            // empty string, which any detail contains, and an unexpected refusal would pass.
            ASSERT_NE(row.says, nullptr) << failure.Message().toStdString();
            EXPECT_TRUE(failure.Detail().contains(QString::fromUtf8(row.says)))
                << failure.Message().toStdString();
        }
    }
}
