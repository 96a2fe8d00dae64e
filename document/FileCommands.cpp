// SPDX-License-Identifier: GPL-3.0-or-later
// The "Файл" menu's document commands: Создать, Открыть, Сохранить, Сохранить как..., Выход,
// and the save question they ask before a changed text would be left behind.
#include "app/frmMain.h"

#include "app/CodePage.h"
#include "app/Failure.h"
#include "app/ReportFailure.h"
#include "app/Services.h"
#include "app/TextBox.h"
#include "app/WaitCursor.h"
#include "document/ChangedFileQuestion.h"
#include "document/ChangedTest.h"
#include "document/InterruptedSaveQuestions.h"
#include "document/OldContentCopy.h"
#include "document/SaveFailure.h"
#include "document/TextFile.h"

#include <QAction>

#include <malloc.h>

namespace {

const QString SaveQuestion = QStringLiteral("Вы хотите сохранить изменения в файле?");
const QString SaveQuestionTitle = QStringLiteral("Сохранить?");
const QString NewFileName = QStringLiteral("Новый файл");

} // namespace

bool frmMain::TextChanged() const {
    return DocumentChanged(
        txtFile->EditedSinceMarked(), [this] { return txtFile->Utf8View(); }, SavedText);
}

void frmMain::ApplyCaption() {
    // Qt reads "[*]" in a title as its modified mark; doubled, it shows as it stands in the path.
    QString caption = services_.AppTitle() + QStringLiteral(" - ") + DocumentPath;
    setWindowTitle(caption.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]")));
}

void frmMain::ShowEditor() {
    txtFile->show();
    // The document is there to be typed in.
    txtFile->setFocus();
}

void frmMain::EnableDocumentMenus() {
    for (const MenuRow& row : MenuTable())
        if (row.Enabled == MenuEnabled::WithDocument)
            (this->*row.Item)->setEnabled(true);
}

void frmMain::UseDocumentFile(const QString& path, const FileStamp& stamp) {
    DocumentPath = path;
    DocumentStamp = stamp;
    InterruptedCopies.clear();
    ApplyCaption();
    ShowEditor();
    EnableDocumentMenus();
}

bool frmMain::ConfirmCodePageLoss(const QString& text) {
    const qsizetype bad = CodePage::FirstUnrepresentable(text);
    if (bad < 0)
        return true;
    const QString prompt =
        QStringLiteral("Текст содержит символы, которых нет в кодировке Windows-1251 "
                       "(первый из них: %1). В файле они будут заменены знаком «?».\n\n"
                       "Сохранить файл с такой заменой?")
            .arg(CodePage::DescribeAt(text, bad));
    return services_.MsgBox(prompt, MsgBoxStyle::YesNo | MsgBoxStyle::Exclamation,
                            SaveQuestionTitle) == MsgBoxAnswer::Yes;
}

bool frmMain::ConfirmReplacingChangedFile() {
    return ::ConfirmReplacingChangedFile(services_, DocumentPath, DocumentStamp);
}

bool frmMain::ConfirmForeignEncoding(const QString& path, QByteArrayView bytes) {
    if (!CodePage::LooksLikeUtf8(bytes))
        return true;
    const QString prompt =
        QStringLiteral("Файл «%1» похож на текст в кодировке UTF-8, а YRN читает и сохраняет "
                       "файлы в кодировке Windows-1251: русские буквы и другие знаки, кроме "
                       "латинских, будут показаны неверно. Сам файл при открытии не меняется.\n\n"
                       "Открыть его всё равно?")
            .arg(path);
    return services_.MsgBox(prompt, MsgBoxStyle::YesNo | MsgBoxStyle::Exclamation,
                            QStringLiteral("Открыть")) == MsgBoxAnswer::Yes;
}

bool frmMain::TrySaveDocument() {
    bool saved = false;
    // Memory running out on the way (the text's copies are as large as the document) is a
    // failed save too: on the way out it keeps the program and its text.
    ReportFailures(services_, [this, &saved] {
        if (!ConfirmReplacingChangedFile())
            return;
        const std::optional<QStringList> copies =
            ConfirmOverInterruptedSave(services_, DocumentPath, InterruptedCopies);
        if (!copies)
            return;
        // One copy of the text serves the check and the save.
        const QString text = txtFile->Text();
        if (!ConfirmCodePageLoss(text))
            return;
        SaveDocument(text);
        saved = true;
        // The file is whole again: no copy of an interrupted save is needed any more.
        RemoveCopies(*copies);
        InterruptedCopies.clear();
    });
    return saved;
}

bool frmMain::AskSaveBeforeLeaving() {
    if (!TextChanged())
        return true;
    if (services_.MsgBox(SaveQuestion, MsgBoxStyle::YesNo, SaveQuestionTitle) != MsgBoxAnswer::Yes)
        return true;
    // A text that could not be saved is never discarded after it.
    return TrySaveDocument();
}

void frmMain::menuNew_Click() {
    if (AskSaveBeforeLeaving())
        NewDocument();
}

void frmMain::menuOpen_Click() {
    if (AskSaveBeforeLeaving())
        OpenDocument();
}

void frmMain::menuSave_Click() {
    TrySaveDocument();
}

void frmMain::menuSaveAs_Click() {
    const QString text = txtFile->Text();
    if (ConfirmCodePageLoss(text))
        SaveDocumentAs(text);
}

void frmMain::SaveDocument(const QString& text) {
    WaitCursor wait(services_, this);
    // Made before the write: once the file holds the text, nothing may fail for want of memory.
    SavedTextStore saved;
    saved = text;
    try {
        DocumentStamp =
            WriteTextFile(DocumentPath, text, &wait, NewFileAccess::Default, DocumentLineBreak);
    } catch (const RestoredFailure& failure) {
        // The file is as it was, but for a change time that would look like another program's.
        DocumentStamp = failure.Stamp();
        throw;
    }
    // Only a completed write makes the text the saved one.
    SavedText = std::move(saved);
    txtFile->MarkSaved();
    ApplyCaption();
}

void frmMain::OpenDocument() {
    CommonDialog1.DialogTitle = QStringLiteral("Открыть");
    CommonDialog1.ShowOpen();
    if (CommonDialog1.FileName.isEmpty())
        return;
    const QString path = CommonDialog1.FileName;
    const QStringList copies = InterruptedCopiesOf(path);
    const bool fromCopy = !copies.isEmpty() && OfferOldContent(services_, path, copies);
    DocumentFile file;
    std::optional<DocumentFile> old;
    try {
        WaitCursor wait(services_, this);
        file = ReadDocumentFile(path, &wait);
        if (fromCopy)
            old = ReadOldContent(copies.first());
    } catch (const Failure& failure) {
        // Nothing of the current document changes when the file cannot be read.
        ShowFailure(failure);
        return;
    }
    if (!ConfirmForeignEncoding(path, old ? old->Bytes : file.Bytes))
        return;
    txtFile->LoadCodePage(file.Bytes);
    SavedText.AssignBytes(std::move(file.Bytes));
    DocumentLineBreak = file.Ending;
    UseDocumentFile(path, file.Stamp);
    if (old) {
        // The old content as an edit of the file as it is: changed until it is saved, and Undo
        // shows what the file holds.
        txtFile->SetText(CodePage::ToText(old->Bytes));
        DocumentLineBreak = old->Ending;
        InterruptedCopies = copies;
    }
    // The file's bytes and the editor's copy on the way in are freed; give them back.
    ::malloc_trim(0);
}

QString frmMain::AskSavePath(const QString& title) {
    CommonDialog1.DialogTitle = title;
    CommonDialog1.FileName = NewFileName;
    CommonDialog1.ShowSave();
    return CommonDialog1.FileName;
}

std::optional<FileStamp> frmMain::WriteDocument(const QString& path, const QString& text,
                                                LineBreak ending, const QStringList& known) {
    const std::optional<QStringList> copies = ConfirmOverInterruptedSave(services_, path, known);
    if (!copies)
        return std::nullopt;
    try {
        std::optional<FileStamp> stamp;
        {
            WaitCursor wait(services_, this);
            stamp = WriteTextFile(path, text, &wait, NewFileAccess::Default, ending);
        }
        RemoveCopies(*copies);
        return stamp;
    } catch (const Failure& failure) {
        ShowFailure(failure);
        return std::nullopt;
    }
}

void frmMain::NewDocument() {
    const QString path = AskSavePath(QStringLiteral("Создать"));
    if (path.isEmpty())
        return;
    const std::optional<FileStamp> stamp = WriteDocument(path, QString(), LineBreak::CrLf, {});
    if (!stamp)
        return;
    txtFile->LoadText(QString());
    SavedText = QString();
    DocumentLineBreak = LineBreak::CrLf;
    UseDocumentFile(path, *stamp);
}

void frmMain::SaveDocumentAs(const QString& text) {
    const QString path = AskSavePath(QStringLiteral("Сохранить как..."));
    if (path.isEmpty())
        return;
    // The document keeps its line break under its new name. Its text came from a copy of its
    // own file's old content only for that file.
    const std::optional<FileStamp> stamp = WriteDocument(
        path, text, DocumentLineBreak, path == DocumentPath ? InterruptedCopies : QStringList());
    if (!stamp)
        return;
    SavedText = text;
    txtFile->MarkSaved();
    UseDocumentFile(path, *stamp);
}

bool frmMain::ExitProgram() {
    if (!AskSaveBeforeLeaving())
        return false;
    services_.EndProgram();
    return true;
}
