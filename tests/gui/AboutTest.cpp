// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/MainWindowFixture.h"

#include "commands/frmAbout.h"

#include <QLabel>
#include <QPushButton>

#include <functional>

namespace {

// Opens the About box from the main window's menu and checks its captions, layout, colours and
// lifetime. Each test triggers the menu item and then finds the box among the application's
// visible top-level windows. The caption texts come from the fixture's services, so a test that
// wants other texts replaces the record before the trigger. After anything that may close a box,
// Settle() has to run before the boxes are counted again.
class AboutBox : public MainWindowFixture {
  protected:
    // Hidden boxes are skipped, so one that is closed but not yet deleted does not count as open.
    QList<frmAbout*> Boxes() const {
        QList<frmAbout*> boxes;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<frmAbout*>(w); box && box->isVisible())
                boxes << box;
        return boxes;
    }
    // No event loop runs between the steps of a test, so objects given to deleteLater() would
    // linger; this deletes them now, and pointers to them dangle afterwards.
    static void Settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

} // namespace

TEST_F(AboutBox, ShowsTheTitleAndTheVersionRecord) {
    Menu("menuAbout")->trigger();
    ASSERT_EQ(Boxes().size(), 1);
    frmAbout* box = Boxes().first();
    EXPECT_EQ(box->windowTitle(), QStringLiteral("YRN о программе"));
    EXPECT_EQ(Named<QLabel>(box, "lblName")->text(), QStringLiteral("Название: YRN"));
    EXPECT_EQ(Named<QLabel>(box, "lblVersion")->text(), QStringLiteral("Версия: 1.0.29"));
    EXPECT_EQ(Named<QLabel>(box, "lblCompany")->text(),
              QStringLiteral("Производитель: Команда YRN"));
    EXPECT_EQ(Named<QLabel>(box, "lblAutor")->text(), QStringLiteral("Автор: Команда YRN"));
    EXPECT_EQ(Named<QPushButton>(box, "kmdOk")->text(), QStringLiteral("Ок"));
    // The button ends at 208 + 97 = 305 and the label at 8 + 297 = 305, so both stop 7 short of
    // the width of 312.
    EXPECT_EQ(box->size(), QSize(312, 137));
    EXPECT_EQ(Named<QPushButton>(box, "kmdOk")->geometry(), QRect(208, 104, 97, 25));
    EXPECT_EQ(Named<QLabel>(box, "lblVersion")->geometry(), QRect(8, 40, 297, 25));
    EXPECT_EQ(box->palette().color(QPalette::Window), QColor(224, 224, 224));
    EXPECT_TRUE(window->isEnabled()) << "the main window stays usable";
}

TEST_F(AboutBox, EmptyRecordTextsLeaveThePrefixAlone) {
    services.Version = VersionRecord{QString(), QString(), QString(), 2, 10, 0};
    Menu("menuAbout")->trigger();
    ASSERT_EQ(Boxes().size(), 1);
    frmAbout* box = Boxes().first();
    EXPECT_EQ(Named<QLabel>(box, "lblName")->text(), QStringLiteral("Название: "));
    EXPECT_EQ(Named<QLabel>(box, "lblCompany")->text(), QStringLiteral("Производитель: "));
    EXPECT_EQ(Named<QLabel>(box, "lblAutor")->text(), QStringLiteral("Автор: "));
    EXPECT_EQ(Named<QLabel>(box, "lblVersion")->text(), QStringLiteral("Версия: 2.10.0"));
}

TEST_F(AboutBox, OneBoxAtATimeOkClosesItAndEscapeDoesNothing) {
    Menu("menuAbout")->trigger();
    // value(0) gives a null pointer for an empty list, where first() would be undefined, so the
    // next line can report a missing box.
    frmAbout* first = Boxes().value(0);
    ASSERT_NE(first, nullptr);
    // The same pointer alone would not show that the captions were left untouched; the marker
    // would be overwritten if they were filled in again.
    Named<QLabel>(first, "lblName")->setText(QStringLiteral("marker"));
    Menu("menuAbout")->trigger();
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Boxes().first(), first);
    EXPECT_EQ(Named<QLabel>(first, "lblName")->text(), QStringLiteral("marker"))
        << "shown again, not loaded again";
    EXPECT_FALSE(first->isModal());

    // Esc, on the focused button or on the box, leaves it open.
    QApplication::setActiveWindow(first);
    Named<QPushButton>(first, "kmdOk")->setFocus();
    QTest::keyClick(Named<QPushButton>(first, "kmdOk"), Qt::Key_Escape);
    QTest::keyClick(first, Qt::Key_Escape);
    Settle();
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Boxes().first(), first);

    // Each way of pressing "Ок", then the box is made afresh by the menu item.
    const std::function<void(QPushButton*)> presses[] = {
        [](QPushButton* ok) { ok->click(); },
        [](QPushButton* ok) { QTest::keyClick(ok, Qt::Key_Space); },
        [](QPushButton* ok) { QTest::keyClick(ok, Qt::Key_Return); },
        [](QPushButton* ok) { QTest::keyClick(ok, Qt::Key_Enter); },
    };
    // Each pass needs one open box: the first uses the one left from above, later ones the box
    // reopened at the end of the pass before.
    for (const auto& press : presses) {
        ASSERT_EQ(Boxes().size(), 1);
        frmAbout* box = Boxes().first();
        QApplication::setActiveWindow(box);
        auto* ok = Named<QPushButton>(box, "kmdOk");
        ok->setFocus();
        press(ok);
        // From here on box and ok may point to deleted objects, so only a new Boxes() call is
        // used.
        Settle();
        EXPECT_TRUE(Boxes().isEmpty());
        EXPECT_TRUE(window->isVisible()) << "only the box closes";
        Menu("menuAbout")->trigger();
        ASSERT_EQ(Boxes().size(), 1);
        EXPECT_EQ(Named<QLabel>(Boxes().first(), "lblName")->text(),
                  QStringLiteral("Название: YRN"));
    }
}
