// SPDX-License-Identifier: GPL-3.0-or-later
// The "Файл" menu's document commands: Создать, Открыть, Сохранить, Сохранить как..., Выход,
// and the save question they ask before a changed text would be left behind.
#include "app/frmMain.h"

#include "app/TextBox.h"
#include "app/core/CodePage.h"
#include "app/core/Failure.h"
#include "app/core/ReadableUtf8.h"
#include "app/core/ShownName.h"
#include "app/services/ReportFailure.h"
#include "app/services/Services.h"
#include "app/services/WaitCursor.h"
#include "document/SaveQuestions.h"
#include "document/core/ChangedTest.h"
#include "document/core/SaveFailure.h"
#include "document/core/SavedFile.h"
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

void frmMain::SetDocument(SavedFile file, SavedTextStore saved, LineBreak ending) {
    // Nothing here allocates: after a write, nothing may fail for want of memory.
    Doc.Become(std::move(file), std::move(saved), ending);
    txtFile->MarkSaved();
    ApplyCaption();
}

void frmMain::UseDocumentFile(SavedFile file, SavedTextStore saved, LineBreak ending) {
    SetDocument(std::move(file), std::move(saved), ending);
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

bool frmMain::ConfirmForeignEncoding(const QString& path, QByteArrayView bytes) {
    if (!LooksLikeReadableUtf8(bytes))
        return true;
    const QString prompt =
        QStringLiteral("Файл «%1» похож на текст в кодировке UTF-8, а YRN читает и сохраняет "
                       "файлы в кодировке Windows-1251: русские буквы и другие знаки, кроме "
                       "латинских, будут показаны неверно. Сам файл при открытии не меняется.\n\n"
                       "Открыть его всё равно?")
            .arg(ShownName(path));
    return services_.MsgBox(prompt, MsgBoxStyle::YesNo | MsgBoxStyle::Exclamation,
                            QStringLiteral("Открыть")) == MsgBoxAnswer::Yes;
}

bool frmMain::TrySaveDocument() {
    bool saved = false;
    // Memory running out on the way (the text's copies are as large as the document) is a
    // failed save too: on the way out it keeps the program and its text.
    ReportFailures(services_, [this, &saved] {
        SavedFile::Look look = Doc.File().LookUp();
        if (!ConfirmWriteBack(services_, Doc.File(), look))
            return;
        // The editor's UTF-8, encoded once, serves the check and the save.
        const EncodedText encoded = EncodeUtf8(txtFile->Utf8View(), Doc.Ending());
        const QString text = TextIfUnrepresentable(*txtFile.get(), encoded);
        if (!ConfirmCodePageLoss(text, encoded))
            return;
        SaveDocument(look, text, encoded);
        saved = true;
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

void frmMain::SaveDocument(SavedFile::Look& look, const QString& text,
                           const EncodedText& encoded) {
    WaitCursor wait(services_, this);
    // Made before the write: once the file holds the text, nothing may fail for want of memory.
    SavedTextStore saved;
    saved.AssignEncoded(text, encoded);
    Doc.File().Write(look, encoded, &wait, NewFileAccess::Default);
    // Only a completed write makes the text the saved one.
    Doc.Saved(std::move(saved));
    txtFile->MarkSaved();
    ApplyCaption();
}

void frmMain::OpenDocument() {
    CommonDialog1.DialogTitle = QStringLiteral("Открыть");
    CommonDialog1.ShowOpen();
    if (CommonDialog1.FileName.isEmpty())
        return;
    SavedFile file(CommonDialog1.FileName);
    DocumentFile read;
    std::optional<DocumentFile> old;
    try {
        SavedFile::Look look = file.LookUp();
        std::optional<QByteArray> oldBytes = AskAboutCopiesBeforeReading(services_, file, look);
        WaitCursor wait(services_, this);
        try {
            read = file.ReadDocument(look, &wait);
        } catch (const Failure& failure) {
            // The copy of a file that is gone opens as the text of a new file of that name.
            if (!oldBytes || failure.Number() != ErrorNumber::FileNotFound)
                throw;
        }
        if (oldBytes)
            old = DocumentFileOf(std::move(*oldBytes), file.Path());
    } catch (const Failure& failure) {
        // Nothing of the current document changes when the file cannot be read.
        ShowFailure(failure);
        return;
    }
    if (!ConfirmForeignEncoding(file.Path(), old ? old->Bytes : read.Bytes))
        return;
    txtFile->LoadCodePage(read.Bytes);
    SavedTextStore saved;
    saved.AssignBytes(std::move(read.Bytes));
    UseDocumentFile(std::move(file), std::move(saved), read.Ending);
    if (old) {
        // The old content as an edit of the file as it is: changed until it is saved, and Undo
        // shows what the file holds.
        txtFile->SetText(CodePage::ToText(old->Bytes));
        Doc.TakeOldContent(old->Ending);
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

bool frmMain::WriteDocument(SavedFile& file, const EncodedText& encoded) {
    try {
        SavedFile::Look look = file.LookUp();
        if (!ConfirmWriteBack(services_, file, look))
            return false;
        WaitCursor wait(services_, this);
        file.Write(look, encoded, &wait, NewFileAccess::Default);
        return true;
    } catch (const Failure& failure) {
        ShowFailure(failure);
        return false;
    }
}

void frmMain::NewDocument() {
    const QString path = AskSavePath(QStringLiteral("Создать"));
    if (path.isEmpty())
        return;
    SavedFile file(path);
    if (!WriteDocument(file, EncodeText(QString(), LineBreak::CrLf)))
        return;
    txtFile->LoadText(QString());
    UseDocumentFile(std::move(file), SavedTextStore(), LineBreak::CrLf);
}

void frmMain::SaveDocumentAs(const QString& text, const EncodedText& encoded) {
    const QString path = AskSavePath(QStringLiteral("Сохранить как..."));
    if (path.isEmpty())
        return;
    // Its text came from a copy of its own file's old content only for that file, which is
    // written through the document's own, so that its stamp follows a failed write too.
    SavedFile other(path);
    SavedFile& file = path == Doc.DocumentPath() ? Doc.File() : other;
    if (!WriteDocument(file, encoded))
        return;
    SavedTextStore saved;
    saved.AssignEncoded(text, encoded);
    UseDocumentFile(std::move(file), std::move(saved), Doc.Ending());
}

bool frmMain::ExitProgram() {
    if (!AskSaveBeforeLeaving())
        return false;
    services_.EndProgram();
    return true;
}
