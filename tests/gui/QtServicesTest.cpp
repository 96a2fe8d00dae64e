// SPDX-License-Identifier: GPL-3.0-or-later
// The window services on Qt, which the window tests replace with the double.
#include "app/services/QtServices.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>
#include <QWidget>

// Drives the Qt services on a real widget and checks the widget's own state after the calls, then
// compares the program's title and folder with a fixed text and Qt's answer.
TEST(QtServices, ShowsEnablesAndClosesWindows) {
    QtServices real;
    QWidget window;
    real.ShowModeless(&window);
    EXPECT_TRUE(window.isVisible());
    // Activation arrives through the event loop, later than visibility, so this waits for it.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    real.Enable(&window, false);
    EXPECT_FALSE(window.isEnabled());
    real.Enable(&window, true);
    EXPECT_TRUE(window.isEnabled());
    real.SetWaitCursor(&window, true);
    EXPECT_EQ(window.cursor().shape(), Qt::WaitCursor);
    real.SetWaitCursor(&window, false);
    EXPECT_NE(window.cursor().shape(), Qt::WaitCursor);
    real.Unload(&window);
    EXPECT_FALSE(window.isVisible());
}

TEST(QtServices, KnowsTheProgramsTitleAndFolder) {
    QtServices real;
    EXPECT_EQ(real.AppTitle(), QStringLiteral("YRN"));
    EXPECT_EQ(real.AppPath(), QCoreApplication::applicationDirPath());
    // The folder comes without a closing slash, so a file name needs one put before it.
    EXPECT_FALSE(real.AppPath().endsWith(u'/'));
}

TEST(QtServices, TheClipboardCarriesUtf8BothWays) {
    QtServices real;
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QByteArray utf8 = QStringLiteral("Жё\r\n\tx😀").toUtf8() + QByteArray("\0end", 4);
    real.ClipboardSetUtf8(utf8);
    EXPECT_EQ(real.ClipboardGetUtf8(), utf8);
    // Another program reading plain text gets the same text.
    EXPECT_EQ(clipboard->text(), QString::fromUtf8(utf8));
    // What another program offers: as text alone (read as Qt reads it), or as UTF-8 bytes.
    clipboard->setText(QStringLiteral("из другой программы\r\n"));
    EXPECT_EQ(real.ClipboardGetUtf8(), QStringLiteral("из другой программы\r\n").toUtf8());
    auto* offered = new QMimeData;
    offered->setData(QStringLiteral("text/plain;charset=utf-8"), QByteArray("\xd0\x96\xff"));
    clipboard->setMimeData(offered);
    EXPECT_EQ(real.ClipboardGetUtf8(), QByteArray("\xd0\x96\xff"));
    clipboard->clear();
    EXPECT_EQ(real.ClipboardGetUtf8(), QByteArray());
}
