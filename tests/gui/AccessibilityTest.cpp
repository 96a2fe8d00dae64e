// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader learns of the windows: their kinds and names, the text boxes' names, and
// which caption labels the key box.
#include "support/MainWindowFixture.h"

#include "cipher/frmKey.h"
#include "commands/frmAbout.h"

#include <QAccessible>
#include <QLabel>

namespace {

// Queries Qt's accessibility interfaces for the open windows and their children and compares them
// with what a screen reader should be told. Tests open the windows through the menu, find them by
// type with Shown, and pass the widgets to Of to get the interface. Roles and names are read from
// that interface directly, while Related turns its relations back into plain objects that can be
// compared with widgets.
class Accessibility : public MainWindowFixture {
  protected:
    // Gives the first visible top-level widget of the type, or null when there is none, so callers
    // assert on the result before using it.
    template <typename Window> Window* Shown() const {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* shown = qobject_cast<Window*>(w); shown && shown->isVisible())
                return shown;
        return nullptr;
    }

    // Uses EXPECT because ASSERT cannot return from a function with a result: a missing interface
    // is recorded as a failure and null is still returned. Qt owns the interface, so it must not
    // be deleted.
    static QAccessibleInterface* Of(QObject* object) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
        EXPECT_NE(iface, nullptr) << object->objectName().toStdString();
        return iface;
    }

    // The objects that `iface` has in `relation`.
    static QList<QObject*> Related(QAccessibleInterface* iface, QAccessible::Relation relation) {
        QList<QObject*> objects;
        // Each pair holds the other object's interface and the relation flags; the mask keeps only
        // pairs that carry the wanted one.
        for (const auto& [other, kind] : iface->relations(relation))
            if (kind & relation)
                objects << other->object();
        return objects;
    }
};

} // namespace

TEST_F(Accessibility, TheWindowsAreToldByTheirKindAndCaption) {
    Menu("menuAbout")->trigger();
    auto* about = Shown<frmAbout>();
    ASSERT_NE(about, nullptr);
    Menu("menuKey")->trigger();
    auto* key = Shown<frmKey>();
    ASSERT_NE(key, nullptr);

    // Both boxes are open at once here, and each must report the dialog role while the main window
    // reports a plain window.
    const struct {
        QWidget* window;
        QAccessible::Role role;
        QString name;
    } rows[] = {
        {window.get(), QAccessible::Window, QStringLiteral("YRN")},
        {key, QAccessible::Dialog, QStringLiteral("Ключ")},
        {about, QAccessible::Dialog, QStringLiteral("YRN о программе")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.window->objectName().toStdString());
        QAccessibleInterface* iface = Of(row.window);
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->role(), row.role);
        EXPECT_EQ(iface->text(QAccessible::Name), row.name);
        // The interface must stand for the window itself, not for a child.
        EXPECT_EQ(iface->object(), row.window);
    }
}

TEST_F(Accessibility, TheTextBoxesHaveNames) {
    NewDocument(Path("doc.txt"));
    Menu("menuKey")->trigger();
    auto* key = Shown<frmKey>();
    ASSERT_NE(key, nullptr);
    // A text box has no caption of its own to be announced by, so each name is checked separately
    // from its content.
    const struct {
        QWidget* box;
        QString name;
    } rows[] = {{&Editor(), QStringLiteral("Текст")},
                {Named<TextBox>(key, "txtKey"), QStringLiteral("Ключ")}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.box->objectName().toStdString());
        QAccessibleInterface* iface = Of(row.box);
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->role(), QAccessible::EditableText);
        EXPECT_EQ(iface->text(QAccessible::Name), row.name);
    }
}

// The buddy link is checked first, then the relation from both ends: seen from the caption the box
// is Labelled, seen from the box the caption is its Label. Comparing whole lists also rules out
// additional labels.
TEST_F(Accessibility, TheLengthCaptionLabelsTheKeyBox) {
    Menu("menuKey")->trigger();
    auto* key = Shown<frmKey>();
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(Named<QLabel>(key, "Label1")->buddy(), Named<TextBox>(key, "txtKey"));
    QAccessibleInterface* caption = Of(Named<QLabel>(key, "Label1"));
    QAccessibleInterface* box = Of(Named<TextBox>(key, "txtKey"));
    ASSERT_NE(caption, nullptr);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(Related(caption, QAccessible::Labelled),
              QList<QObject*>{Named<TextBox>(key, "txtKey")});
    EXPECT_EQ(Related(box, QAccessible::Label), QList<QObject*>{Named<QLabel>(key, "Label1")});
    // The count below the box labels nothing.
    EXPECT_TRUE(Related(Of(Named<QLabel>(key, "lblLenth")), QAccessible::Labelled).isEmpty());
}
