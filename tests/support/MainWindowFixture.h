// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/FakeServices.h"
#include "support/Files.h"
#include "support/Named.h"

#include "app/TextBox.h"
#include "app/frmMain.h"
#include "app/mdlMain.h"
#include "cipher/core/mdlCrypto.h"
#include "document/core/TextFile.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QTest>

#include <memory>

// The real main window started through the test double, with a key file in place.
class MainWindowFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        WriteFileBytes(services.KeyPath(), "key\r\n");
        window = Main(services, crypto);
        ASSERT_FALSE(services.ProgramEnded());
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // The editor is made once the window has been drawn.
        ASSERT_TRUE(QTest::qWaitFor([this] { return window->findChild<TextBox*>() != nullptr; }));
    }
    void TearDown() override {
        SetFileFaultHook({});
        EXPECT_EQ(services.WaitCursorsOn, 0) << "a wait cursor was left on";
        EXPECT_TRUE(services.MsgBoxAnswers.empty()) << "a scripted answer was not used";
        EXPECT_TRUE(services.FileDialogAnswers.empty()) << "a scripted dialog was not shown";
    }

    QString Path(const QString& name) const { return services.dir.filePath(name); }
    QString Path(const char* name) const { return Path(QString::fromUtf8(name)); }
    TextBox& Editor() const { return *Named<TextBox>(window.get(), "txtFile"); }
    QAction* Menu(const char* name) const { return Named<QAction>(window.get(), name); }
    QWidget* ClientArea() const { return Named<QWidget>(window.get(), "ClientArea"); }
    // The document's state, which no control shows whole.
    const QString& DocumentPath() const { return window->Doc.DocumentPath(); }
    const SavedTextStore& SavedText() const { return window->Doc.SavedText(); }
    // The document's file as if it held `text`, without the editor's text being marked saved.
    void SetSavedText(const QString& text) {
        SavedTextStore saved;
        saved = text;
        window->Doc.Saved(std::move(saved));
    }
    // The names of the items that the menu table enables with the first document.
    static QStringList ItemsEnabledWithTheFirstDocument() {
        QStringList names;
        for (const frmMain::MenuRow& row : frmMain::MenuTable())
            if (row.Enabled == frmMain::EnabledFrom::FirstDocument)
                names << QString::fromLatin1(row.Name);
        return names;
    }

    // "Создать" answered with a path.
    void NewDocument(const QString& path) {
        services.FileDialogAnswers.push_back(path);
        Menu("menuNew")->trigger();
    }
    // "Открыть" answered with a path.
    void OpenDocument(const QString& path) {
        services.FileDialogAnswers.push_back(path);
        Menu("menuOpen")->trigger();
    }
    // A document holding `text`, as if typed into a new file.
    void TypedDocument(const QString& path, const QString& text) {
        NewDocument(path);
        Editor().SetText(text);
    }
    size_t MessageCount() const { return services.Messages.size(); }
    const MessageSeen& LastMessage() const { return services.Messages.back(); }

    FakeServices services;
    mdlCrypto crypto{services};
    std::unique_ptr<frmMain> window;
};
