// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/FailingAllocations.h"
#include "support/MainWindowFixture.h"

#include "app/core/CodePage.h"
#include "app/services/FitCaption.h"
#include "cipher/frmKey.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QPushButton>

#include <cmath>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Drives the key dialog through the real main window, with message boxes and file dialogs answered
// from a script, and checks the dialog's controls, the messages raised and the bytes of the key
// file. Each test opens the dialog from the menu, edits the text box, clicks a button and then
// looks at the key file, which holds "key\r\n" unless the test writes its own. The main window is
// disabled while the dialog is open. A closed dialog stays allocated until its deferred delete
// runs, so tests close it, settle the event queue and only then check the window or open the
// dialog again.
class KeyDialog : public MainWindowFixture {
  protected:
    // The menu action returns while the dialog is still up, so the test goes on and works its
    // controls directly. The result is null when the key file could not be loaded and no dialog
    // was shown.
    frmKey* Open() {
        Menu("menuKey")->trigger();
        return Dialog();
    }
    // Finds the dialog by type among the top-level widgets. The visibility check matters because a
    // closed dialog stays in that list until it is deleted. Comparing the result with an earlier
    // pointer shows that the same dialog is still open, not a second one.
    frmKey* Dialog() const {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<frmKey*>(w); dialog && dialog->isVisible())
                return dialog;
        return nullptr;
    }
    // Lets a closed dialog be deleted.
    static void Settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

} // namespace

TEST_F(KeyDialog, ShowsTheKeyFilesFirstLineAndItsLength) {
    // Two lines are written so that a dialog loading the whole file would be caught: only "first"
    // may appear, and its length label must read 5.
    WriteFileBytes(services.KeyPath(), "first\r\nsecond\r\n");
    frmKey* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Ключ"));
    EXPECT_EQ(dialog->size(), QSize(321, 121));
    EXPECT_EQ(Named<TextBox>(dialog, "txtKey")->geometry(), QRect(8, 32, 305, 49));
    EXPECT_EQ(Named<QPushButton>(dialog, "cmdSave")->geometry(), QRect(80, 88, 113, 25));
    EXPECT_EQ(Named<QPushButton>(dialog, "cmdCancel")->geometry(), QRect(200, 88, 113, 25));
    EXPECT_EQ(Named<QLabel>(dialog, "Label1")->text(),
              QStringLiteral("Максимальная длинна ключа: 256 символов"));
    EXPECT_EQ(Named<TextBox>(dialog, "txtKey")->Text(), QStringLiteral("first"));
    EXPECT_EQ(Named<QLabel>(dialog, "lblLenth")->text(), QStringLiteral("5"));
    EXPECT_FALSE(window->isEnabled());
    EXPECT_NE(dialog->cursor().shape(), Qt::WaitCursor);
}

namespace {

// Measures the text as one line, rounded up to whole pixels, against the label's width without
// frame and margins. An advance of 312.2 counts as 313, which fits a contents width of 313 but not
// one of 312.
bool CaptionFits(const QLabel& label) {
    return std::ceil(QFontMetricsF(label.font()).horizontalAdvance(label.text())) <=
           label.contentsRect().width();
}

} // namespace

TEST_F(KeyDialog, TheMaximumLengthCaptionIsWholeAtItsPlace) {
    frmKey* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    QLabel& caption = *Named<QLabel>(dialog, "Label1");
    // The left edge of 8 plus the width of 313 gives 321, the full width of the dialog, so the
    // caption has no room to grow and only its font can give way.
    EXPECT_EQ(caption.geometry(), QRect(8, 8, 313, 25)) << "its place, to the dialog's edge";
    EXPECT_TRUE(CaptionFits(caption))
        << QFontInfo(caption.font()).family().toStdString() << " " << caption.font().pointSizeF();
    EXPECT_LE(caption.sizeHint().width(), caption.width());
}

// Needs no main window: a bare label gets the dialog caption's text and rectangle, and the font
// face alone varies. The narrow face must keep its 11.25 points, while the two wider ones must
// come out smaller.
TEST(KeyDialogCaption, AWiderFaceShrinksOnlyUntilTheCaptionFits) {
    const struct {
        const char* face;
        bool shrinks;
    } rows[] = {{"Liberation Sans", false}, {"DejaVu Sans", true}, {"DejaVu Serif", true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.face);
        QLabel label(QStringLiteral("Максимальная длинна ключа: 256 символов"));
        QFont font(QString::fromLatin1(row.face));
        font.setPointSizeF(11.25);
        label.setFont(font);
        label.setGeometry(8, 8, 313, 25);
        // QFontInfo reports the face Qt really matched. Without this check a substituted face
        // would be measured under the wrong name, and the expectation of whether it shrinks would
        // mean nothing.
        ASSERT_EQ(QFontInfo(font).family(), QString::fromLatin1(row.face)) << "face not installed";
        FitCaptionToWidth(label);
        EXPECT_TRUE(CaptionFits(label)) << label.font().pointSizeF();
        EXPECT_EQ(label.font().pointSizeF() < 11.25, row.shrinks) << label.font().pointSizeF();
        // No smaller than it has to be.
        QLabel larger(label.text());
        QFont up = label.font();
        up.setPointSizeF(up.pointSizeF() + 0.25);
        larger.setFont(up);
        larger.setGeometry(label.geometry());
        // A label a quarter of a point larger must overflow, so the size chosen is close to the
        // largest that fits: if the caption ended at 10 points, 10.25 must be too wide. A face
        // that kept its starting size is left out, because 11.5 points might fit as well.
        if (row.shrinks) {
            EXPECT_FALSE(CaptionFits(larger));
        }
    }
}

TEST_F(KeyDialog, TheLengthCountsALineBreakAsTwoAndTypingStopsAt256) {
    frmKey* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    TextBox& key = *Named<TextBox>(dialog, "txtKey");
    key.setFocus();
    // Puts the caret behind "key", so that Enter adds its break at the end: three letters and the
    // two characters of "\r\n" make the 5 expected below.
    key.SetSelStart(3);
    QTest::keyClick(&key, Qt::Key_Return);
    EXPECT_EQ(key.Text(), QStringLiteral("key\r\n"));
    EXPECT_EQ(Named<QLabel>(dialog, "lblLenth")->text(), QStringLiteral("5"))
        << "Enter starts a line, no button";
    // Five characters are already there, so 251 of the 300 typed are taken and the rest are
    // dropped, which ends at 256.
    QTest::keyClicks(&key, QString(300, QLatin1Char('z')));
    EXPECT_EQ(key.TextLength(), 256);
    EXPECT_EQ(Named<QLabel>(dialog, "lblLenth")->text(), QStringLiteral("256"));

    // A paste is cut to what still fits.
    key.SetText(QString(250, QLatin1Char('a')));
    key.SetSelStart(250);
    QGuiApplication::clipboard()->setText(QStringLiteral("0123456789"));
    key.paste();
    EXPECT_EQ(key.Text(), QString(250, QLatin1Char('a')) + QStringLiteral("012345"));
    // The box is already full, so text inserted by code must not get past the limit either.
    key.SetSelText(QStringLiteral("more"));
    EXPECT_EQ(key.TextLength(), 256);
}

// Follows one character through two keys. The old key begins with 'k' (0x6B), so 0x10 becomes
// 0x7B, and the second run of the same XOR brings back 0x10. With the new key's first byte 0x01
// the result is 0x11, which the old key could not give, so the transform must have picked up the
// saved file without a restart.
TEST_F(KeyDialog, SaveWritesTheKeyAndTheNextTransformUsesIt) {
    TypedDocument(Path("doc.txt"), QStringLiteral("\x10"));
    Menu("menuCrypt")->trigger();
    EXPECT_EQ(Editor().Text(), QString(QChar(0x10 ^ 'k')));
    Menu("menuCrypt")->trigger();

    frmKey* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    Named<TextBox>(dialog, "txtKey")->SetText(QStringLiteral("\x01\r\nsecond line"));
    Named<QPushButton>(dialog, "cmdSave")->click();
    // The whole text goes to the file, second line included, with one more line break at the end,
    // although only the first line is used as the key and shown on reopening.
    EXPECT_EQ(ReadFileBytes(services.KeyPath()), QByteArray("\x01\r\nsecond line\r\n"));
    EXPECT_EQ(Dialog(), dialog) << "the dialog stays open";
    EXPECT_EQ(MessageCount(), 0u);
    Named<QPushButton>(dialog, "cmdCancel")->click();
    Settle();
    EXPECT_TRUE(window->isEnabled());

    Menu("menuCrypt")->trigger();
    EXPECT_EQ(Editor().Text(), QString(QChar(0x11)));
    // Reopened, the dialog shows only the first line.
    dialog = Open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Named<TextBox>(dialog, "txtKey")->Text(), QStringLiteral("\x01"));
}

TEST_F(KeyDialog, AnEmptyKeyIsRefused) {
    frmKey* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    Named<TextBox>(dialog, "txtKey")->SetText(QString());
    Named<QPushButton>(dialog, "cmdSave")->click();
    ASSERT_EQ(MessageCount(), 1u);
    EXPECT_EQ(LastMessage().Prompt, QStringLiteral("Ключ не может быть пустым"));
    EXPECT_EQ(LastMessage().Title, QStringLiteral("Ошибка"));
    EXPECT_EQ(LastMessage().Style, MsgBoxStyle::Exclamation);
    // The refusal comes before anything is written, so the old key is still in the file, and the
    // dialog is still there for another try.
    EXPECT_EQ(ReadFileBytes(services.KeyPath()), QByteArray("key\r\n"));
    EXPECT_EQ(Dialog(), dialog);
    // Spaces and line breaks are not empty.
    Named<TextBox>(dialog, "txtKey")->SetText(QStringLiteral(" \r\n"));
    Named<QPushButton>(dialog, "cmdSave")->click();
    EXPECT_EQ(ReadFileBytes(services.KeyPath()), QByteArray(" \r\n\r\n"));
}

TEST_F(KeyDialog, AKeyThatTheTransformWouldRefuseIsNotSaved) {
    struct Row {
        const char* name;
        QString text;
        QString refusal; // the transform's message begins so; empty when the key is saved
    } rows[] = {
        {"an empty first line", QStringLiteral("\r\nsecond line"),
         QStringLiteral("Ошибка 11: Деление на ноль\n\nКлюч пуст")},
        {"32768 bytes", QString(32768, QLatin1Char('k')),
         QStringLiteral("Ошибка 6: Переполнение\n\nКлюч длиннее 32\u00A0767 байт.")},
        {"32768 bytes before a second line",
         QString(32768, QLatin1Char('k')) + QStringLiteral("\r\nx"),
         QStringLiteral("Ошибка 6: Переполнение\n\nКлюч длиннее 32\u00A0767 байт.")},
        {"zero bytes alone", QString(8, QChar(0)) + QStringLiteral("\r\nsecond line"),
         QStringLiteral("Ошибка 1002: Ключ не шифрует\n\nВсе байты ключа нулевые")},
        {"a zero byte beside others", QStringLiteral("k") + QChar(0), {}},
        {"32767 bytes", QString(32767, QLatin1Char('k')), {}},
    };
    frmKey* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    // A refused key writes nothing: the file stays the one the dialog read.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Assigned whole, as a key file's long first line is shown.
        Named<TextBox>(dialog, "txtKey")->LoadText(row.text);
        const size_t before = MessageCount();
        Named<QPushButton>(dialog, "cmdSave")->click();
        if (row.refusal.isEmpty()) {
            EXPECT_EQ(MessageCount(), before);
            EXPECT_EQ(ReadFileBytes(services.KeyPath()), CodePage::FromText(row.text) + "\r\n");
            EXPECT_NO_THROW(crypto.BuildKeyTable()) << "the transform takes what was saved";
            continue;
        }
        ASSERT_EQ(MessageCount(), before + 1);
        EXPECT_TRUE(LastMessage().Prompt.startsWith(row.refusal))
            << LastMessage().Prompt.toStdString();
        EXPECT_EQ(ReadFileBytes(services.KeyPath()), QByteArray("key\r\n"));
        EXPECT_EQ(Dialog(), dialog);
    }
}

// The 256 characters allowed for typing must not cut what is loaded from the file. If the box
// quietly held a shortened line, pressing Save without an edit would replace the key with a
// different one and drop the second line. The box therefore holds more than a key may have, and
// the save is refused.
TEST_F(KeyDialog, AKeyFileWithAFirstLineTooLongForAKeyIsNeverSavedBackCut) {
    const QByteArray file = QByteArray(40000, 'k') + "\r\nsecond\r\n";
    WriteFileBytes(services.KeyPath(), file);
    frmKey* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_GT(Named<TextBox>(dialog, "txtKey")->TextLength(), MaxKeyBytes)
        << "shown too long for a key";
    Named<QPushButton>(dialog, "cmdSave")->click();
    EXPECT_TRUE(LastMessage().Prompt.contains(QStringLiteral("Ключ длиннее 32\u00A0767 байт.")));
    EXPECT_EQ(ReadFileBytes(services.KeyPath()), file);
}

TEST_F(KeyDialog, CancelEscAndTheCloseBoxDropEditsAndEnableTheMainWindow) {
    enum class Way { Cancel, Escape, CloseBox };
    for (Way way : {Way::Cancel, Way::Escape, Way::CloseBox}) {
        SCOPED_TRACE(static_cast<int>(way));
        frmKey* dialog = Open();
        ASSERT_NE(dialog, nullptr);
        // This edit must turn up nowhere: not in the key file after any of the three ways out, nor
        // in the box when the dialog is opened again at the end.
        Named<TextBox>(dialog, "txtKey")->SetText(QStringLiteral("unsaved"));
        switch (way) {
        case Way::Cancel:
            Named<QPushButton>(dialog, "cmdCancel")->click();
            break;
        case Way::Escape:
            // The offscreen platform does not activate a window that has a transient parent;
            // a window manager does.
            QApplication::setActiveWindow(dialog);
            Named<TextBox>(dialog, "txtKey")->setFocus();
            // The key goes to the text box, which has the focus, so this also shows that the box
            // does not swallow Escape and the dialog still closes.
            QTest::keyClick(Named<TextBox>(dialog, "txtKey"), Qt::Key_Escape);
            break;
        case Way::CloseBox:
            dialog->close();
            break;
        }
        Settle();
        EXPECT_EQ(Dialog(), nullptr);
        EXPECT_TRUE(window->isEnabled());
        EXPECT_EQ(ReadFileBytes(services.KeyPath()), QByteArray("key\r\n"));
    }
    // Each opening loads afresh.
    frmKey* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Named<TextBox>(dialog, "txtKey")->Text(), QStringLiteral("key"));
}

TEST_F(KeyDialog, TheMainWindowTakesNoInputWhileItIsOpen) {
    ASSERT_NE(Open(), nullptr);
    EXPECT_FALSE(window->isEnabled());
    // The shortcuts are sent straight to the main window, past the dialog. A recorded file dialog
    // or a call to end the program would show that one of them got through.
    QTest::keyClick(window.get(), Qt::Key_N, Qt::ControlModifier);
    QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(services.FileDialogs.empty());
    EXPECT_EQ(services.EndProgramCalls, 0);
}

TEST_F(KeyDialog, ClosingTheMainWindowDoesNothingWhileItIsOpenAndWorksAfterwards) {
    // The unsaved text is what would bring up the save question on closing, so the absence of a
    // message in the first half means the request was turned away before that point.
    TypedDocument(Path("doc.txt"), QStringLiteral("changed"));
    frmKey* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    // What the window manager sends for the main window's close box.
    QCloseEvent request;
    // Sending the event directly, instead of calling close(), lets the test read from the event
    // whether the window accepted it.
    QApplication::sendEvent(window.get(), &request);
    EXPECT_FALSE(request.isAccepted());
    EXPECT_EQ(MessageCount(), 0u) << "no save question over the key dialog";
    EXPECT_EQ(services.EndProgramCalls, 0);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(Dialog(), dialog);

    Named<QPushButton>(dialog, "cmdCancel")->click();
    Settle();
    // The answer must be queued before the second request, because the save question is asked
    // while that event is being handled. "No" lets the window close without writing, and the
    // program is ended once.
    services.MsgBoxAnswers.push_back(MsgBoxAnswer::No);
    QCloseEvent again;
    QApplication::sendEvent(window.get(), &again);
    EXPECT_TRUE(again.isAccepted());
    ASSERT_EQ(MessageCount(), 1u);
    EXPECT_EQ(LastMessage().Title, QStringLiteral("Сохранить?"));
    EXPECT_EQ(services.EndProgramCalls, 1);
}

// A key file of zero bytes is an error of its own, number 62, not an empty key to be edited, while
// an absent file gives 53. In both cases no dialog exists whose closing could enable the main
// window, so the window has to be usable straight away.
TEST_F(KeyDialog, AKeyFileThatCannotBeReadIsToldAndTheDialogIsNotShown) {
    for (bool missing : {true, false}) {
        SCOPED_TRACE(missing ? "missing" : "zero bytes");
        if (missing)
            QFile::remove(services.KeyPath());
        else
            WriteFileBytes(services.KeyPath(), QByteArray());
        const size_t before = MessageCount();
        EXPECT_EQ(Open(), nullptr);
        EXPECT_EQ(MessageCount(), before + 1);
        EXPECT_TRUE(LastMessage().Prompt.startsWith(missing ? QStringLiteral("Ошибка 53:")
                                                            : QStringLiteral("Ошибка 62:")));
        EXPECT_TRUE(LastMessage().Prompt.contains(services.KeyPath()));
        EXPECT_TRUE(window->isEnabled());
    }
}

TEST_F(KeyDialog, AFailedSaveKeepsTheDialogAndTheOldKeyFile) {
    frmKey* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    Named<TextBox>(dialog, "txtKey")->SetText(QStringLiteral("new"));
    for (FileStep failing : {FileStep::OpenWrite, FileStep::Write, FileStep::Commit}) {
        // The hook makes the named file step fail by returning true for it. The same dialog is
        // used for all three steps, so each round also shows that a failed save leaves it able to
        // try again.
        SetFileFaultHook([failing](FileStep step, const QString&) { return step == failing; });
        const size_t before = MessageCount();
        Named<QPushButton>(dialog, "cmdSave")->click();
        EXPECT_EQ(MessageCount(), before + 1);
        EXPECT_TRUE(LastMessage().Prompt.contains(services.KeyPath()));
        EXPECT_TRUE(LastMessage().Prompt.endsWith(QStringLiteral("\n\nКлюч не сохранён.")))
            << LastMessage().Prompt.toStdString();
        EXPECT_EQ(ReadFileBytes(services.KeyPath()), QByteArray("key\r\n"));
        EXPECT_EQ(Dialog(), dialog);
        EXPECT_NE(dialog->cursor().shape(), Qt::WaitCursor);
    }
    // The hidden files are listed too, because a new file written beside the old one may have a
    // name that starts with a dot. The one entry allowed is the key file itself.
    EXPECT_EQ(QDir(services.ProgramDir()).entryList(QDir::Files | QDir::Hidden).size(), 1)
        << "no temporary file holding the key is left";
}

TEST_F(KeyDialog, AKeyWithCharactersOutsideTheCodePageIsRefused) {
    frmKey* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    Named<TextBox>(dialog, "txtKey")->SetText(QStringLiteral("ключ\u4E2D"));
    Named<QPushButton>(dialog, "cmdSave")->click();
    // The message names the character by its code point. The save is refused as a whole, rather
    // than writing the four letters that do fit and a substitute for the fifth, which would be a
    // different key.
    EXPECT_TRUE(LastMessage().Prompt.contains(QStringLiteral("U+4E2D")));
    EXPECT_EQ(ReadFileBytes(services.KeyPath()), QByteArray("key\r\n"));
}

TEST_F(KeyDialog, AKeyFileItCreatesIsForItsOwnerOnly) {
    frmKey* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    // The file is removed only after the dialog is open, since opening needs it. The save then has
    // to create it, and there is no old mode to carry over.
    QFile::remove(services.KeyPath());
    Named<TextBox>(dialog, "txtKey")->SetText(QStringLiteral("secret"));
    Named<QPushButton>(dialog, "cmdSave")->click();
    // This is mode 0600. Qt reports the owner's rights a second time as those of the current user,
    // who owns the file, so both pairs of flags are expected.
    EXPECT_EQ(QFile::permissions(services.KeyPath()),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                  QFileDevice::WriteUser);
}

TEST_F(KeyDialog, SavingKeepsTheKeyFileWhatItWas) {
    // A second name sees the new key; the mode and an attribute of the file's own stay.
    const QString key = services.KeyPath();
    const QByteArray native = QFile::encodeName(key);
    const QString other = Path(QStringLiteral("key-other-name.log"));
    struct Row {
        const char* name;
        bool secondName;
        bool attribute;
    } rows[] = {{"a second name", true, false}, {"an attribute", false, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WriteFileBytes(key, "old\r\n");
        // Mode 0640 differs from the 0600 that a newly created key file gets, so a save that lost
        // the old mode would be noticed.
        ASSERT_EQ(::chmod(native.constData(), 0640), 0);
        if (row.secondName) {
            ASSERT_EQ(::link(native.constData(), QFile::encodeName(other).constData()), 0);
        }
        // Skipping leaves the whole test, so this row has to come after the second-name row, which
        // has then already been checked.
        if (row.attribute && ::setxattr(native.constData(), "user.yrn.note", "k", 1, 0) != 0)
            GTEST_SKIP() << "no user attributes on this file system: the attribute case is not run";
        frmKey* dialog = Open();
        ASSERT_NE(dialog, nullptr);
        Named<TextBox>(dialog, "txtKey")->SetText(QStringLiteral("new key"));
        Named<QPushButton>(dialog, "cmdSave")->click();
        Named<QPushButton>(dialog, "cmdCancel")->click();
        Settle();
        EXPECT_EQ(ReadFileBytes(key), QByteArray("new key\r\n"));
        struct stat st {};
        ASSERT_EQ(::stat(native.constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        if (row.secondName) {
            EXPECT_EQ(ReadFileBytes(other), QByteArray("new key\r\n"));
            // Two links mean that both names still lead to one file. Putting a new file in place
            // under the first name would leave the old key under the other name and a link count
            // of 1.
            EXPECT_EQ(st.st_nlink, 2u);
            QFile::remove(other);
        }
        if (row.attribute) {
            char value[8];
            EXPECT_EQ(::getxattr(native.constData(), "user.yrn.note", value, 8), 1);
        }
        EXPECT_EQ(QDir(services.ProgramDir()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("key.log")})
            << "no copy of the old key is left";
    }
}

TEST_F(KeyDialog, MemoryRunningOutWhileSavingKeepsTheOldKeyAndTheDialog) {
    // A key file with a second name is written in place, after a copy of it made in pieces of
    // 1 MiB: the memory for a piece can run out.
    const QString other = Path(QStringLiteral("key-other-name.log"));
    ASSERT_EQ(::link(QFile::encodeName(services.KeyPath()).constData(),
                     QFile::encodeName(other).constData()),
              0);
    frmKey* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    Named<TextBox>(dialog, "txtKey")->SetText(QStringLiteral("new key"));
    // Each round makes a later large allocation fail, until a save finishes without reaching the
    // chosen one. If a save made two of them, rounds 1 and 2 would fail and round 3 would succeed,
    // so every such point in the save is tried.
    for (int nth = 1;; ++nth) {
        SCOPED_TRACE(nth);
        const size_t before = MessageCount();
        bool struck = false;
        {
            // The failure is confined to this block, so that the checks below can allocate freely.
            // Whether it struck is copied out before the object goes.
            const FailingAllocations failing(nth);
            Named<QPushButton>(dialog, "cmdSave")->click();
            struck = failing.Struck();
        }
        if (!struck) {
            EXPECT_GT(nth, 1) << "no large allocation: nothing was tried";
            EXPECT_EQ(MessageCount(), before);
            EXPECT_EQ(ReadFileBytes(services.KeyPath()), QByteArray("new key\r\n"));
            break;
        }
        ASSERT_EQ(MessageCount(), before + 1);
        EXPECT_TRUE(
            LastMessage().Prompt.startsWith(QStringLiteral("Ошибка 7: Недостаточно памяти")))
            << LastMessage().Prompt.toStdString();
        EXPECT_TRUE(LastMessage().Prompt.endsWith(QStringLiteral("\n\nКлюч не сохранён.")));
        EXPECT_EQ(ReadFileBytes(services.KeyPath()), QByteArray("key\r\n"));
        EXPECT_EQ(Dialog(), dialog);
        EXPECT_FALSE(window->isEnabled());
        EXPECT_EQ(Named<TextBox>(dialog, "txtKey")->Text(), QStringLiteral("new key"));
        EXPECT_NE(dialog->cursor().shape(), Qt::WaitCursor);
        // Keeps the test from looping forever if saving were to hit the failure in every round.
        ASSERT_LT(nth, 20);
    }
    EXPECT_EQ(ReadFileBytes(other), QByteArray("new key\r\n"));
}

TEST_F(KeyDialog, AKeyFileChangedSinceItWasReadIsReplacedOnlyAfterAsking) {
    const QString key = services.KeyPath();
    const QString question =
        QStringLiteral("Файл изменён другой программой после того, как он был открыт или "
                       "сохранён здесь:\n\n%1\n\nЗаменить его текстом из редактора?")
            .arg(key);
    // Another program, or a second YRN, saving its own key.
    const struct {
        const char* name;
        std::function<void()> write;
    } writers[] = {
        {"written in place", [&] { WriteFileBytes(key, "their key\r\n"); }},
        {"replaced by a new file",
         [&] {
             // The rename puts a different file under the key's name, where the first writer
             // changes the same file. The dialog has to notice both kinds of change.
             const QString fresh = Path("key.log.new");
             WriteFileBytes(fresh, "their key\r\n");
             ASSERT_EQ(
                 ::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(key).constData()),
                 0);
         }},
    };
    for (const auto& writer : writers) {
        SCOPED_TRACE(writer.name);
        WriteFileBytes(key, "key\r\n");
        frmKey* dialog = Open();
        ASSERT_NE(dialog, nullptr);
        TextBox& box = *Named<TextBox>(dialog, "txtKey");
        box.SetText(QStringLiteral("my key"));
        writer.write();
        const size_t before = MessageCount();

        // No: nothing is written, and the dialog keeps its text.
        services.MsgBoxAnswers.push_back(MsgBoxAnswer::No);
        Named<QPushButton>(dialog, "cmdSave")->click();
        ASSERT_EQ(MessageCount(), before + 1);
        EXPECT_EQ(LastMessage().Prompt, question);
        EXPECT_EQ(LastMessage().Title, QStringLiteral("Сохранить?"));
        EXPECT_EQ(LastMessage().Style, MsgBoxStyle::YesNo | MsgBoxStyle::Exclamation);
        EXPECT_EQ(ReadFileBytes(key), QByteArray("their key\r\n"));
        EXPECT_EQ(Dialog(), dialog);
        EXPECT_EQ(box.Text(), QStringLiteral("my key"));

        // Yes writes; then the file is the one the dialog saved, and a save asks nothing.
        services.MsgBoxAnswers.push_back(MsgBoxAnswer::Yes);
        Named<QPushButton>(dialog, "cmdSave")->click();
        EXPECT_EQ(MessageCount(), before + 2);
        EXPECT_EQ(ReadFileBytes(key), QByteArray("my key\r\n"));
        // The second save must ask nothing: after "Yes" the dialog has to compare with the file it
        // wrote itself, not with the one it read on opening. The count therefore stays at the two
        // questions already answered.
        box.SetText(QStringLiteral("my next key"));
        Named<QPushButton>(dialog, "cmdSave")->click();
        EXPECT_EQ(MessageCount(), before + 2);
        EXPECT_EQ(ReadFileBytes(key), QByteArray("my next key\r\n"));

        Named<QPushButton>(dialog, "cmdCancel")->click();
        Settle();
    }
}

TEST_F(KeyDialog, MemoryRunningOutWhileItOpensLeavesTheMainWindowWorking) {
    TypedDocument(Path("doc.txt"), QStringLiteral("unsaved"));
    // The key goes into the dialog's box in the steps of every whole text the editor takes in;
    // at each, memory runs out.
    for (const auto& [step, nth] : {std::pair{"load", 1}, {"load", 2}, {"show", 1}, {"show", 2}}) {
        SCOPED_TRACE(std::string(step) + " " + std::to_string(nth));
        // The counter lives in the hook itself, so each row starts from zero. With "load" and 2,
        // the first load step passes and the second throws.
        TextBox::SetFaultHook(
            [step = QByteArray(step), nth = nth, seen = 0](const char* at) mutable {
                if (step == at && ++seen == nth)
                    throw std::bad_alloc();
            });
        const size_t before = MessageCount();
        Menu("menuKey")->trigger();
        // The hook comes off before anything else runs, or the checks and later text changes could
        // throw as well. Settling afterwards lets a dialog that was given up halfway be deleted
        // before the search for a visible one.
        TextBox::SetFaultHook({});
        Settle();
        ASSERT_EQ(MessageCount(), before + 1);
        EXPECT_TRUE(
            LastMessage().Prompt.startsWith(QStringLiteral("Ошибка 7: Недостаточно памяти")))
            << LastMessage().Prompt.toStdString();
        EXPECT_EQ(Dialog(), nullptr);
        EXPECT_TRUE(window->isEnabled()) << "the text can still be saved";
        EXPECT_EQ(Editor().Text(), QStringLiteral("unsaved"));
    }
    // With the memory back, the dialog opens.
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(Named<TextBox>(Dialog(), "txtKey")->Text(), QStringLiteral("key"));
    EXPECT_FALSE(window->isEnabled());
}
