// SPDX-License-Identifier: GPL-3.0-or-later
// The open and save dialogs as Qt builds them from the program's file types: the labels the user
// reads, and the files each type lists.
#include "support/Files.h"

#include "app/core/FileTypes.h"
#include "app/mdlMain.h"
#include "app/services/QtServices.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <algorithm>

namespace {

const QStringList SevenLabels = {QStringLiteral("Файлы YRN (*.yrn)"),
                                 QStringLiteral("Текстовые файлы (*.txt)"),
                                 QStringLiteral("Текстовые файлы (*.doc)"),
                                 QStringLiteral("Лог файлы (*.log)"),
                                 QStringLiteral("Файлы конфигурации (*.ini)"),
                                 QStringLiteral("Файлы установки (*.inf)"),
                                 QStringLiteral("Все файлы (*.*)")};

// A folder of files with and without a dot, and a real Qt file dialog on it, set up as the
// program sets up its own.
class FileDialog : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        for (const char* name : {"Новый файл", "README", "doc.txt", "письмо.yrn", "setup.inf"})
            WriteFileBytes(folder.filePath(QString::fromUtf8(name)), "x\r\n");
    }

    std::unique_ptr<QFileDialog> Prepared(FileDialogKind kind, const QString& fileName) {
        auto dialog = std::make_unique<QFileDialog>();
        dialog->setDirectory(folder.path());
        PrepareFileDialog(*dialog, {kind, QStringLiteral("Открыть"), FileTypeList, fileName});
        return dialog;
    }

    static QComboBox* Types(QFileDialog& dialog) {
        return dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    }

    // Chooses a type as a pick from the dialog's list of types does.
    static void Choose(QFileDialog& dialog, const QString& label) {
        QComboBox* types = Types(dialog);
        const int index = types->findText(label);
        ASSERT_GE(index, 0) << label.toStdString();
        types->setCurrentIndex(index);
        emit types->activated(index);
    }

    // The names that the dialog's file list shows, sorted.
    static QStringList Listed(QFileDialog& dialog) {
        auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
        if (!view)
            return {QStringLiteral("(no file list)")};
        QStringList names;
        const QModelIndex root = view->rootIndex();
        for (int row = 0; row < view->model()->rowCount(root); ++row)
            names << view->model()->index(row, 0, root).data().toString();
        std::sort(names.begin(), names.end());
        return names;
    }

    // The folder is read in the background: waits until the list shows `names` or time is up.
    static QStringList ListedOnceRead(QFileDialog& dialog, QStringList names) {
        std::sort(names.begin(), names.end());
        // A list that never matches is told by the caller's comparison.
        static_cast<void>(QTest::qWaitFor([&] { return Listed(dialog) == names; }, 5000));
        return Listed(dialog);
    }

    QTemporaryDir folder;
};

} // namespace

TEST_F(FileDialog, ShowsTheSevenLabelsExactlyAsTheyStand) {
    for (FileDialogKind kind : {FileDialogKind::Open, FileDialogKind::Save}) {
        auto dialog = Prepared(kind, {});
        QComboBox* types = Types(*dialog);
        ASSERT_NE(types, nullptr);
        QStringList shown;
        for (int i = 0; i < types->count(); ++i)
            shown << types->itemText(i);
        EXPECT_EQ(shown, SevenLabels);
        EXPECT_EQ(types->currentIndex(), 0) << "the YRN type is offered first";
    }
}

TEST_F(FileDialog, EachTypeListsItsFilesAndAllFilesListsEveryFile) {
    const struct {
        int type;
        QStringList listed;
    } rows[] = {
        {0, {QStringLiteral("письмо.yrn")}},
        {1, {QStringLiteral("doc.txt")}},
        {5, {QStringLiteral("setup.inf")}},
        {6,
         {QStringLiteral("README"), QStringLiteral("doc.txt"), QStringLiteral("setup.inf"),
          QStringLiteral("Новый файл"), QStringLiteral("письмо.yrn")}},
    };
    for (FileDialogKind kind : {FileDialogKind::Open, FileDialogKind::Save}) {
        auto dialog = Prepared(kind, {});
        for (const auto& row : rows) {
            SCOPED_TRACE(SevenLabels[row.type].toStdString());
            Choose(*dialog, SevenLabels[row.type]);
            QStringList expected = row.listed;
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(ListedOnceRead(*dialog, row.listed), expected);
        }
    }
}

TEST_F(FileDialog, ChoosingAllFilesInTheSaveDialogKeepsTheNameTyped) {
    // Qt gives a typed name the extension of the chosen type's first pattern.
    auto dialog = Prepared(FileDialogKind::Save, folder.filePath(QStringLiteral("doc.txt")));
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    ASSERT_EQ(name->text(), QStringLiteral("doc.txt"));
    Choose(*dialog, SevenLabels[6]);
    EXPECT_EQ(name->text(), QStringLiteral("doc.txt"));
    Choose(*dialog, SevenLabels[0]);
    EXPECT_EQ(name->text(), QStringLiteral("doc.yrn"));
}
