// SPDX-License-Identifier: GPL-3.0-or-later
// Memory running out while a changed text is saved on a way out of it: the close box, "Выход",
// a signal (also over the key dialog), the session's end, and the save question of New and
// Open, as Save itself. Real
// allocations fail, the large ones from the Nth on, for every N until the way runs to its end:
// each time exactly one message says so, the text stays in the editor and counts as changed,
// the program goes on, the file is as it was, and a plain Save then writes the text.
#include "support/EndRequestsFixture.h"
#include "support/EventLoop.h"
#include "support/FailingAllocations.h"
#include "support/FakeSessionEnd.h"

#include "app/EndRequests.h"
#include "app/core/CodePage.h"

#include <QElapsedTimer>

#include <csignal>
#include <memory>
#include <unistd.h>

namespace {

enum class Way { Save, CloseBox, Exit, Signal, SignalOverKeyDialog, SessionEnd, New, Open };
enum class File { Replaced, WrittenInPlace };

struct WayCase {
    Way way;
    File file;
};

const char* NameOf(Way way) {
    switch (way) {
    case Way::Save:
        return "Save";
    case Way::CloseBox:
        return "CloseBox";
    case Way::Exit:
        return "Exit";
    case Way::Signal:
        return "Signal";
    case Way::SignalOverKeyDialog:
        return "SignalOverKeyDialog";
    case Way::SessionEnd:
        return "SessionEnd";
    case Way::New:
        return "New";
    case Way::Open:
        return "Open";
    }
    return "?";
}

std::string NameOf(const WayCase& c) {
    return std::string(NameOf(c.way)) + (c.file == File::Replaced ? "_Replaced" : "_InPlace");
}

void PrintTo(const WayCase& c, std::ostream* os) {
    *os << NameOf(c);
}

class OutOfMemorySaving : public EndRequestsFixture, public ::testing::WithParamInterface<WayCase> {
  protected:
    // A document of some MiB, whose copies on the way to the disk are allocations of their own.
    static QString LargeText() {
        return QStringLiteral("Съешь же ещё этих мягких французских булок, да выпей чаю.\r\n")
            .repeated(40000);
    }
    bool Asks() const { return GetParam().way != Way::Save; }
    bool Ends() const {
        const Way way = GetParam().way;
        return way != Way::Save && way != Way::New && way != Way::Open;
    }
    // Takes the way; the session's end tells whether it was asked not to end.
    void Take(FakeSessionEnd& session) {
        switch (GetParam().way) {
        case Way::Save:
            Menu("menuSave")->trigger();
            break;
        case Way::CloseBox:
            window->close();
            break;
        case Way::Exit:
            Menu("menuExit")->trigger();
            break;
        case Way::Signal:
        case Way::SignalOverKeyDialog: {
            const size_t before = MessageCount();
            ASSERT_EQ(::raise(SIGTERM), 0);
            EXPECT_TRUE(Within(
                [&] { return MessageCount() >= before + 2 || services.EndProgramCalls > 0; }));
            break;
        }
        case Way::SessionEnd:
            ends->SessionEnding(session);
            break;
        case Way::New:
            Menu("menuNew")->trigger();
            break;
        case Way::Open:
            Menu("menuOpen")->trigger();
            break;
        }
    }
};

} // namespace

TEST_P(OutOfMemorySaving, KeepsTheTextTheProgramAndTheFile) {
    const QString doc = Path("doc.txt");
    const QString text = LargeText();
    WriteFileBytes(doc, FileBytesOf(text));
    const QString other = Path("doc-other-name.txt");
    if (GetParam().file == File::WrittenInPlace) {
        // A second name makes the save write into the file itself, after a copy of it. (Made
        // before the file is opened: a new name changes the file's change time.)
        ASSERT_EQ(::link(QFile::encodeName(doc).constData(), QFile::encodeName(other).constData()),
                  0);
    }
    OpenDocument(doc);
    ASSERT_EQ(DocumentPath(), doc);
    const bool stopsAtTheDialog = GetParam().way == Way::New || GetParam().way == Way::Open;
    // New and Open go on to their file dialog only after a save that worked.
    if (stopsAtTheDialog)
        services.FileDialogAnswers.push_back(QString());

    for (int nth = 1;; ++nth) {
        SCOPED_TRACE(nth);
        Editor().SetSelStart(0);
        Editor().SetSelText(QStringLiteral("Правка %1. ").arg(nth));
        const QString edited = Editor().Text();
        const QByteArray before = ReadFileBytes(doc);
        if (GetParam().way == Way::SignalOverKeyDialog) {
            Menu("menuKey")->trigger();
            ASSERT_FALSE(window->isEnabled()) << "the key dialog is open";
        }
        const size_t messages = MessageCount();
        if (Asks())
            services.MsgBoxAnswers.push_back(MsgBoxAnswer::Yes);
        FakeSessionEnd session(true);
        bool struck = false;
        {
            const FailingAllocations failing(nth);
            Take(session);
            struck = failing.Struck();
        }

        if (!struck) {
            // Memory enough for every step: the way ran to its end.
            EXPECT_GT(nth, 1) << "the way makes no large allocation: nothing was tried";
            EXPECT_EQ(ReadFileBytes(doc), FileBytesOf(edited));
            EXPECT_EQ(services.EndProgramCalls, Ends() ? 1 : 0);
            EXPECT_EQ(session.Cancelled, 0);
            EXPECT_EQ(MessageCount(), messages + (Asks() ? 1 : 0));
            if (stopsAtTheDialog) {
                EXPECT_TRUE(services.FileDialogAnswers.empty());
            }
            break;
        }
        ASSERT_EQ(MessageCount(), messages + (Asks() ? 2 : 1));
        EXPECT_TRUE(
            LastMessage().Prompt.startsWith(QStringLiteral("Ошибка 7: Недостаточно памяти")))
            << LastMessage().Prompt.toStdString();
        EXPECT_EQ(LastMessage().Style, MsgBoxStyle::Critical);
        EXPECT_TRUE(Editor().Text() == edited) << "the text is in the editor";
        EXPECT_TRUE(window->TextChanged());
        EXPECT_EQ(services.EndProgramCalls, 0);
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->isEnabled());
        EXPECT_TRUE(ReadFileBytes(doc) == before) << "the file is as it was";
        EXPECT_EQ(QDir(services.ProgramDir())
                      .entryList({QStringLiteral("*yrn-backup*")}, QDir::Files | QDir::Hidden),
                  QStringList())
            << "no copy of the old content is left";
        if (GetParam().way == Way::SessionEnd) {
            EXPECT_EQ(session.Cancelled, 1) << "the session is asked not to end";
        }
        if (stopsAtTheDialog) {
            EXPECT_EQ(services.FileDialogAnswers.size(), 1u) << "the command stopped";
        }

        // And with the memory back, a plain Save writes the text.
        Menu("menuSave")->trigger();
        ASSERT_EQ(MessageCount(), messages + (Asks() ? 2 : 1));
        EXPECT_TRUE(ReadFileBytes(doc) == FileBytesOf(edited));
        EXPECT_FALSE(window->TextChanged());
        ASSERT_LT(nth, 100) << "the way never ends";
    }
    if (GetParam().file == File::WrittenInPlace) {
        EXPECT_TRUE(ReadFileBytes(other) == ReadFileBytes(doc)) << "one file under two names";
    }
}

INSTANTIATE_TEST_SUITE_P(
    WaysOut, OutOfMemorySaving,
    ::testing::Values(WayCase{Way::Save, File::Replaced}, WayCase{Way::CloseBox, File::Replaced},
                      WayCase{Way::Exit, File::Replaced}, WayCase{Way::Signal, File::Replaced},
                      WayCase{Way::SignalOverKeyDialog, File::Replaced},
                      WayCase{Way::SessionEnd, File::Replaced}, WayCase{Way::New, File::Replaced},
                      WayCase{Way::Open, File::Replaced}, WayCase{Way::Save, File::WrittenInPlace},
                      WayCase{Way::CloseBox, File::WrittenInPlace},
                      WayCase{Way::Signal, File::WrittenInPlace}),
    [](const ::testing::TestParamInfo<WayCase>& row) { return NameOf(row.param); });
