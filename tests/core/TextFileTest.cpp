// SPDX-License-Identifier: GPL-3.0-or-later
#include "document/core/TextFile.h"
#include "app/core/CodePage.h"
#include "app/core/Failure.h"

#include "support/DocumentText.h"
#include "support/Files.h"
#include "support/TextLiteral.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>

#include <iostream>
#include <vector>

namespace {

// Runs the reading and writing of text files on real files in a temporary folder made anew for
// each test. Text goes out through WriteTextFile, which puts a line break after it, and comes back
// through ReadDocumentFile or ReadDocumentText, which take one off; ReadFirstLine and
// ReadFirstLineInto stop at the first CR. Failures come from real paths or from a hook that makes
// a chosen step fail and stays set until it is cleared. A counter passed as the busy indicator
// shows whether each begin gets its end, even when an exception leaves the call.
class CountingBusy final : public BusyIndicator {
  public:
    int Begun = 0;
    int Ended = 0;
    void Begin() override { ++Begun; }
    void End() override { ++Ended; }
};

class TextFileTest : public ::testing::Test {
  protected:
    // Runs also after an ASSERT has left the test early, where a hook still set would make steps
    // fail in later tests.
    void TearDown() override { SetFileFaultHook({}); }
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    // Hidden entries are listed too, so a leftover temporary file with a leading dot does not go
    // unseen.
    QStringList Entries() const {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
    QTemporaryDir dir;
};

} // namespace

TEST_F(TextFileTest, ReadingWhatWasWrittenGivesTheTextBack) {
    // Random texts over all 256 code-page characters, line breaks of every kind among them.
    const QString alphabet = AllCodePageCharacters() + QStringLiteral("\r\n\r\n\r\r\n\n");
    QRandomGenerator random(1251);
    const QString path = Path("doc.txt");
    for (int round = 0; round < 200; ++round) {
        QString text;
        // The first ten rounds have 0 to 9 characters, so the empty text and very short ones are
        // sure to be tried; later rounds have up to 1999.
        const int length = round < 10 ? round : random.bounded(2000);
        // CR and LF hold five of the alphabet's 264 places each, so pairs of them turn up, also at
        // the end of a text, where they meet the break that saving adds.
        for (int i = 0; i < length; ++i)
            text += alphabet[random.bounded(alphabet.size())];
        WriteTextFile(path, text, nullptr);
        // Only the break that saving added may come off: the text "a\r" is stored as "a\r\r\n" and
        // has to be read as "a\r" again.
        ASSERT_EQ(ReadDocumentText(path), text) << "round " << round;
    }
}

TEST_F(TextFileTest, FilesAsTheyAreReadAndSavedBack) {
    // Saved back with the line break that ended it, a file comes back byte for byte; one that
    // ended without a line break gains CR LF.
    struct Row {
        const char* name;
        QByteArray file;
        TextLiteral text;
        LineBreak ending;
        QByteArray savedBack;
    } rows[] = {
        {"empty", "", "", LineBreak::CrLf, "\r\n"},
        {"CR LF ended", "one\r\ntwo\r\n", "one\r\ntwo", LineBreak::CrLf, "one\r\ntwo\r\n"},
        {"LF only", "one\ntwo\n", "one\ntwo", LineBreak::Lf, "one\ntwo\n"},
        {"lone CR", "one\rtwo", "one\rtwo", LineBreak::CrLf, "one\rtwo\r\n"},
        {"no final break", "one\r\ntwo", "one\r\ntwo", LineBreak::CrLf, "one\r\ntwo\r\n"},
        {"CR LF CR LF", "one\r\n\r\n", "one\r\n", LineBreak::CrLf, "one\r\n\r\n"},
        {"final lone CR", "one\r", "one", LineBreak::Cr, "one\r"},
        {"CR lines", "one\rtwo\r", "one\rtwo", LineBreak::Cr, "one\rtwo\r"},
        {"LF then CR", "one\n\r", "one\n", LineBreak::Cr, "one\n\r"},
        {"CR LF then LF", "one\r\n\n", "one\r\n", LineBreak::Lf, "one\r\n\n"},
        {"a lone LF", "\n", "", LineBreak::Lf, "\n"},
        {"Cyrillic", "\xcf\xf0\xe8\xe2\xe5\xf2\r\n", QStringLiteral("Привет"), LineBreak::CrLf,
         "\xcf\xf0\xe8\xe2\xe5\xf2\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = Path("table.txt");
        WriteFileBytes(path, row.file);
        const DocumentFile file = ReadDocumentFile(path, nullptr);
        const QString text = CodePage::ToText(file.Bytes);
        EXPECT_EQ(text, row.text);
        EXPECT_EQ(file.Ending, row.ending);
        EXPECT_EQ(ReadDocumentText(path), row.text);
        // The ending found by reading has to be handed back here. For "one\n\r" the text is
        // "one\n" and the ending CR; with the default ending the file would become "one\n\r\n".
        WriteTextFile(path, text, nullptr, NewFileAccess::Default, file.Ending);
        EXPECT_EQ(ReadFileBytes(path), row.savedBack);
    }
}

TEST_F(TextFileTest, EveryByteValueSurvivesSaveAndOpen) {
    const QString text = AllCodePageCharacters();
    const QString path = Path("bytes.yrn");
    WriteTextFile(path, text, nullptr);
    // The 256 values in order and the CR LF that saving adds make 258 bytes. LF and CR stand among
    // them at 10 and 13, apart from each other, and must not be turned into other breaks.
    QByteArray expected;
    for (int b = 0; b < 256; ++b)
        expected.append(static_cast<char>(b));
    expected.append("\r\n");
    EXPECT_EQ(ReadFileBytes(path), expected);
    EXPECT_EQ(ReadDocumentText(path), text);
}

TEST_F(TextFileTest, FirstLineRule) {
    struct Row {
        const char* name;
        QByteArray file;
        // Only a CR ends the line, with or without an LF after it. An LF before that belongs to
        // the line, so "a\nb\r\nc" gives "a\nb".
        TextLiteral line;
    } rows[] = {
        {"CR LF", "key\r\nrest\r\n", "key"},    {"lone CR", "key\rrest", "key"},
        {"end of file", "key", "key"},          {"LF lines", "a\nb\nc\n", "a\nb\nc\n"},
        {"LF then CR LF", "a\nb\r\nc", "a\nb"}, {"starts with CR LF", "\r\nkey", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WriteFileBytes(Path("key.log"), row.file);
        EXPECT_EQ(ReadFirstLine(Path("key.log"), nullptr, 100), row.line);
    }
    // A file with no bytes is a failure, unlike one that starts with CR LF, whose first line is
    // there but empty.
    WriteFileBytes(Path("key.log"), "");
    EXPECT_EQ(FailureOf([&] { ReadFirstLine(Path("key.log"), nullptr, 100); }),
              ErrorNumber::InputPastEndOfFile);
}

TEST_F(TextFileTest, TheFirstLineReadIntoTheCallersMemoryIsTheSameLineAndStaysInIt) {
    // CR is left out because it would end the line after 13 bytes, and the higher values would not
    // be reached.
    QByteArray everyByte;
    for (int b = 0; b < 256; ++b)
        if (b != '\r')
            everyByte.append(static_cast<char>(b));
    struct Row {
        const char* name;
        QByteArray file;
    } rows[] = {
        {"CR LF", "key\r\nrest\r\n"},
        {"lone CR", "key\rrest"},
        {"end of file", "key"},
        {"LF lines", "a\nb\nc\n"},
        {"starts with CR LF", "\r\nkey"},
        {"every byte but CR", everyByte + "\r\n"},
        {"a CR at the limit", QByteArray(100, 'k') + "\r\n"},
        {"a CR one past it", QByteArray(101, 'k') + "\r"},
        {"longer than reads go at once", QByteArray(300'000, 'k') + "\r\n"},
    };
    const QString path = Path("key.log");
    // Rooms of a short line and of more than one read; the bytes after each must stay as they are.
    for (const std::size_t room : {std::size_t(101), std::size_t(200'000)}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + ", room " + std::to_string(room));
            WriteFileBytes(path, row.file);
            std::vector<char> memory(room + 16, '\x5A');
            const qsizetype length = ReadFirstLineInto(path, nullptr, {memory.data(), room});
            // The limit is one less than the room because a line over the limit comes back one
            // character over it: with room 101 the limit is 100, and a line of 101 or of 300000
            // letters gives 101, which fills the room exactly.
            EXPECT_EQ(CodePage::ToText(QByteArrayView(memory.data(), length)),
                      ReadFirstLine(path, nullptr, qsizetype(room) - 1));
            EXPECT_EQ(QByteArrayView(memory.data() + room, 16), QByteArray(16, '\x5A'));
        }
    }
    WriteFileBytes(path, "");
    char memory[8];
    EXPECT_EQ(FailureOf([&] { ReadFirstLineInto(path, nullptr, memory); }),
              ErrorNumber::InputPastEndOfFile);
    EXPECT_EQ(FailureOf([&] { ReadFirstLineInto(Path("missing"), nullptr, memory); }),
              ErrorNumber::FileNotFound);
    EXPECT_EQ(FailureOf([&] { ReadFirstLineInto(dir.path(), nullptr, memory); }),
              ErrorNumber::NotARegularFile);
}

TEST_F(TextFileTest, ReadFailuresNameTheirCause) {
    const QString fifo = Path("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString big = Path("big.txt");
    {
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // One byte more than the limit with the longest line break, CR LF, after it, so no ending
        // could make the file fit.
        ASSERT_TRUE(file.resize(MaxFileBytes + 3)); // sparse: no disk used
    }
    struct Row {
        QString path;
        ErrorNumber number;
        bool firstLineFails; // with the same failure
    } rows[] = {
        {Path("missing.txt"), ErrorNumber::FileNotFound, true},
        {Path("no-such-dir/file.txt"), ErrorNumber::PathNotFound, true},
        {dir.path(), ErrorNumber::NotARegularFile, true},
        {fifo, ErrorNumber::NotARegularFile, true}, // never blocks waiting for a writer
        {big, ErrorNumber::FileTooLarge, false},    // its first line is read, however large
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path.toStdString());
        try {
            ReadDocumentText(row.path);
            ADD_FAILURE() << "read succeeded";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.Number(), row.number);
            EXPECT_EQ(failure.Path(), row.path);
        }
        // The big file is all NULs and holds no CR, so its first line passes the limit of 100 and
        // 101 of them come back.
        if (row.firstLineFails)
            EXPECT_EQ(FailureOf([&] { ReadFirstLine(row.path, nullptr, 100); }), row.number);
        else
            EXPECT_EQ(ReadFirstLine(row.path, nullptr, 100), QString(101, QChar(0)))
                << "a line over the limit comes back one character over it";
    }
}

TEST_F(TextFileTest, TheLargestDocumentSavedCanBeOpenedAgain) {
    // A text of the limit is saved with its line break after it; such a file must open. Sparse
    // files of NUL characters, with the bytes that matter at the end.
    struct Row {
        const char* name;
        // One line break at most is left out of the size: "\r\n" leaves exactly the limit, while
        // "\r\r" leaves one byte over it and "\r\n\n" leaves two.
        QByteArray tail; // after MaxFileBytes bytes
        bool opens;
        LineBreak ending;
    } rows[] = {
        {"the limit", "", true, LineBreak::CrLf},
        {"the limit and CR LF", "\r\n", true, LineBreak::CrLf},
        {"the limit and LF", "\n", true, LineBreak::Lf},
        {"the limit and CR", "\r", true, LineBreak::Cr},
        {"one character more", "x", false, LineBreak::CrLf},
        {"one character more and LF", "x\n", false, LineBreak::CrLf},
        {"two line breaks more", "\r\r", false, LineBreak::CrLf},
        {"three bytes more", "\r\n\n", false, LineBreak::CrLf},
    };
    const QString path = Path("limit.txt");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        {
            // The block closes the file before it is read, since QFile may hold the tail in its
            // buffer until then.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_TRUE(file.resize(MaxFileBytes));
            // Resizing leaves the position at 0; without the seek the tail would overwrite the
            // first bytes instead of following the last.
            ASSERT_TRUE(file.seek(MaxFileBytes));
            ASSERT_EQ(file.write(row.tail), row.tail.size());
        }
        if (row.opens) {
            const DocumentFile file = ReadDocumentFile(path, nullptr);
            EXPECT_EQ(file.Bytes.size(), MaxFileBytes);
            EXPECT_EQ(file.Ending, row.ending);
        } else {
            EXPECT_EQ(FailureOf([&] { ReadDocumentFile(path, nullptr); }),
                      ErrorNumber::FileTooLarge);
        }
    }
}

TEST_F(TextFileTest, WriteFailuresLeaveTheOldFileAndNoTemporaryFile) {
    const QString path = Path("doc.txt");
    WriteFileBytes(path, "old\r\n");
    for (FileStep step :
         {FileStep::OpenWrite, FileStep::Write, FileStep::Commit, FileStep::Rename}) {
        SCOPED_TRACE(static_cast<int>(step));
        SetFileFaultHook([step](FileStep at, const QString&) { return at == step; });
        CountingBusy busy;
        EXPECT_NE(FailureOf([&] { WriteTextFile(path, QStringLiteral("new"), &busy); }),
                  ErrorNumber::Cancelled);
        // The counts are compared with each other, not with 1, so the rule also covers a step that
        // fails before the indication begins.
        EXPECT_EQ(busy.Begun, busy.Ended);
        EXPECT_EQ(ReadFileBytes(path), QByteArray("old\r\n"));
        EXPECT_EQ(Entries(), QStringList{QStringLiteral("doc.txt")});
    }
    // The hook for Rename is still set at this point, and the failures below have to come from the
    // paths themselves.
    SetFileFaultHook({});
    EXPECT_EQ(FailureOf([&] { WriteTextFile(Path("none/doc.txt"), u"x", nullptr); }),
              ErrorNumber::PathNotFound);
    EXPECT_EQ(FailureOf([&] { WriteTextFile(dir.path(), u"x", nullptr); }),
              ErrorNumber::NotARegularFile);
}

TEST_F(TextFileTest, AFifoOrADeviceIsNeverReplacedByAFile) {
    struct Row {
        QString path;
        mode_t type;
    };
    std::vector<Row> rows;
    const QString fifo = Path("fifo");
    ASSERT_EQ(::mknod(QFile::encodeName(fifo).constData(), S_IFIFO | 0666, 0), 0);
    rows.push_back({fifo, S_IFIFO});
    // The numbers of the null device: whatever reached it would be dropped.
    const QString device = Path("device");
    // Making a device node needs a privilege that an ordinary user lacks; the FIFO and the link
    // are then still tried instead of the whole test being skipped.
    if (::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0)
        rows.push_back({device, S_IFCHR});
    else
        std::cout << "mknod of a device is not allowed here: the device case is not run\n";
    // Saving through a link must spare its target as well, and the failure has to name the link,
    // which is the path the caller gave.
    const QString link = Path("link-to-fifo");
    ASSERT_TRUE(QFile::link(fifo, link));
    rows.push_back({link, S_IFIFO});
    const QStringList before = Entries();

    for (const Row& row : rows) {
        SCOPED_TRACE(row.path.toStdString());
        CountingBusy busy;
        try {
            WriteTextFile(row.path, u"text", &busy);
            ADD_FAILURE() << "written";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.Number(), ErrorNumber::NotARegularFile);
            EXPECT_EQ(failure.Path(), row.path);
            EXPECT_TRUE(
                failure.Message().startsWith(QStringLiteral("Ошибка 321: Это не обычный файл")));
        }
        EXPECT_EQ(busy.Begun, 0) << "nothing was written";
        struct stat st {};
        // stat follows links, so for the link this looks at the FIFO behind it.
        ASSERT_EQ(::stat(QFile::encodeName(row.path).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & S_IFMT, row.type);
    }
    EXPECT_EQ(Entries(), before) << "no temporary file is left";
}

TEST_F(TextFileTest, AFailedReadEndsTheBusyIndicationAndReportsTheDevice) {
    const QString path = Path("doc.txt");
    WriteFileBytes(path, "text\r\n");
    SetFileFaultHook([](FileStep at, const QString&) { return at == FileStep::Read; });
    CountingBusy busy;
    EXPECT_EQ(FailureOf([&] { ReadDocumentText(path, &busy); }), ErrorNumber::DeviceIO);
    // One begin shows that the fault struck after the indication had started, so its end had to
    // come while the exception was on its way out.
    EXPECT_EQ(busy.Begun, 1);
    EXPECT_EQ(busy.Ended, 1);
}

TEST_F(TextFileTest, PermissionsOfCreatedAndReplacedFiles) {
    const QString secret = Path("key.log");
    WriteTextFile(secret, u"k", nullptr, NewFileAccess::OwnerOnly);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(secret).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const QString shared = Path("doc.txt");
    WriteFileBytes(shared, "old");
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0640), 0);
    // OwnerOnly is asked for here too, but it decides the mode of a new file only: this one exists
    // and keeps its 0640 instead of becoming 0600.
    WriteTextFile(shared, u"new", nullptr, NewFileAccess::OwnerOnly);
    ASSERT_EQ(::stat(QFile::encodeName(shared).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}
