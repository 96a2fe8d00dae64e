// SPDX-License-Identifier: GPL-3.0-or-later
// The window services on Qt, which the window tests replace with the double.
#include "app/services/QtServices.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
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
