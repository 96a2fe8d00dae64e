// SPDX-License-Identifier: GPL-3.0-or-later
// The "Файл" menu's document commands: Создать, Открыть, Сохранить, Сохранить как..., Выход,
// and the save question they ask before a changed text would be left behind.
#include "app/frmMain.h"

#include "app/TextBox.h"
#include "app/core/CodePage.h"
#include "app/core/Failure.h"
#include "app/services/ReportFailure.h"
#include "app/services/Services.h"
#include "app/services/WaitCursor.h"
#include "document/ChangedFileQuestion.h"
#include "document/InterruptedSaveQuestions.h"
#include "document/core/ChangedTest.h"
#include "document/core/OldContentCopy.h"
#include "document/core/SaveFailure.h"
#include "document/core/TextFile.h"

#include <QAction>

#include <malloc.h>

namespace {

const QString SaveQuestion = QStringLiteral("Вы хотите сохранить изменения в файле?");
const QString SaveQuestionTitle = QStringLiteral("Сохранить?");
const QString NewFileName = QStringLiteral("Новый файл");

// The editor's text as UTF-16, where `encoded` (of that text) has a character without a byte:
// the question names it, and the saved text keeps it as it is. Empty otherwise.
QString TextIfUnrepresentable(const TextBox& editor, const EncodedText& encoded) {
    return encoded.FirstUnrepresentable < 0 ? QString() : editor.Text();
}

} // namespace

bool frmMain::TextChanged() const {
    // Nothing was typed into an editor not made yet: closing then does not make it.
    if (!txtFile.Made())
        return false;
    return Doc.Changed(txtFile->EditedSinceMarked(), [this] { return txtFile->Utf8View(); });
}

void frmMain::ApplyCaption() {
    setWindowTitle(Doc.Caption(services_.AppTitle()));
}

void frmMain::ShowEditor() {
    txtFile->show();
    // The document is there to be typed in.
    txtFile->setFocus();
}

void frmMain::SetDocument(const QString& path, SavedTextStore saved, LineBreak ending,
                          const FileStamp& stamp) {
    // Nothing here allocates: after a write, nothing may fail for want of memory.
    Doc.Become(path, std::move(saved), ending, stamp);
    txtFile->MarkSaved();
    ApplyCaption();
}

void frmMain::UseDocumentFile(const QString& path, SavedTextStore saved, LineBreak ending,
                              const FileStamp& stamp) {
    SetDocument(path, std::move(saved), ending, stamp);
    ShowEditor();
    EnableDocumentMenus();
}

bool frmMain::ConfirmCodePageLoss(const QString& text, const EncodedText& encoded) {
    const qsizetype bad = encoded.FirstUnrepresentable;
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
    return ::ConfirmReplacingChangedFile(services_, Doc.DocumentPath(), Doc.Stamp());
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
            ConfirmOverInterruptedSave(services_, Doc.DocumentPath(), Doc.InterruptedCopies());
        if (!copies)
            return;
        // The editor's UTF-8, encoded once, serves the check and the save.
        const EncodedText encoded = EncodeUtf8(txtFile->Utf8View(), Doc.Ending());
        const QString text = TextIfUnrepresentable(*txtFile.get(), encoded);
        if (!ConfirmCodePageLoss(text, encoded))
            return;
        SaveDocument(text, encoded);
        saved = true;
        // The file is whole again: no copy of an interrupted save is needed any more.
        RemoveCopies(*copies);
        Doc.ForgetInterruptedCopies();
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
    // The document keeps its line break under its new name.
    const EncodedText encoded = EncodeUtf8(txtFile->Utf8View(), Doc.Ending());
    const QString text = TextIfUnrepresentable(*txtFile.get(), encoded);
    if (ConfirmCodePageLoss(text, encoded))
        SaveDocumentAs(text, encoded);
}

void frmMain::SaveDocument(const QString& text, const EncodedText& encoded) {
    WaitCursor wait(services_, this);
    // Made before the write: once the file holds the text, nothing may fail for want of memory.
    SavedTextStore saved;
    saved.AssignEncoded(text, encoded);
    FileStamp stamp;
    try {
        stamp = WriteTextFile(Doc.DocumentPath(), encoded, &wait);
    } catch (const RestoredFailure& failure) {
        // The file is as it was, but for a change time that would look like another program's.
        Doc.FileRestored(failure.Stamp());
        throw;
    }
    // Only a completed write makes the text the saved one.
    SetDocument(Doc.DocumentPath(), std::move(saved), Doc.Ending(), stamp);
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
    SavedTextStore saved;
    saved.AssignBytes(std::move(file.Bytes));
    UseDocumentFile(path, std::move(saved), file.Ending, file.Stamp);
    if (old) {
        // The old content as an edit of the file as it is: changed until it is saved, and Undo
        // shows what the file holds.
        txtFile->SetText(CodePage::ToText(old->Bytes));
        Doc.TakeOldContent(old->Ending, copies);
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

std::optional<FileStamp> frmMain::WriteDocument(const QString& path, const EncodedText& encoded,
                                                const QStringList& known) {
    const std::optional<QStringList> copies = ConfirmOverInterruptedSave(services_, path, known);
    if (!copies)
        return std::nullopt;
    try {
        std::optional<FileStamp> stamp;
        {
            WaitCursor wait(services_, this);
            stamp = WriteTextFile(path, encoded, &wait);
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
    const std::optional<FileStamp> stamp =
        WriteDocument(path, EncodeText(QString(), LineBreak::CrLf), {});
    if (!stamp)
        return;
    txtFile->LoadText(QString());
    UseDocumentFile(path, SavedTextStore(), LineBreak::CrLf, *stamp);
}

void frmMain::SaveDocumentAs(const QString& text, const EncodedText& encoded) {
    const QString path = AskSavePath(QStringLiteral("Сохранить как..."));
    if (path.isEmpty())
        return;
    // Its text came from a copy of its own file's old content only for that file.
    const std::optional<FileStamp> stamp = WriteDocument(
        path, encoded, path == Doc.DocumentPath() ? Doc.InterruptedCopies() : QStringList());
    if (!stamp)
        return;
    SavedTextStore saved;
    saved.AssignEncoded(text, encoded);
    UseDocumentFile(path, std::move(saved), Doc.Ending(), *stamp);
}

bool frmMain::ExitProgram() {
    if (!AskSaveBeforeLeaving())
        return false;
    services_.EndProgram();
    return true;
}
