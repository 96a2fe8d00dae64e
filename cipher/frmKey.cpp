// SPDX-License-Identifier: GPL-3.0-or-later
#include "frmKey.h"

#include "app/TextBox.h"
#include "app/core/CodePage.h"
#include "app/core/Failure.h"
#include "app/services/CentreOnScreen.h"
#include "app/services/FitCaption.h"
#include "app/services/FixedDialog.h"
#include "app/services/ReportFailure.h"
#include "app/services/Services.h"
#include "app/services/WaitCursor.h"
#include "cipher/core/mdlCrypto.h"
#include "document/SaveQuestions.h"
#include "document/core/TextFile.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QWindow>

namespace {

// The longest key the dialog takes, in characters.
constexpr int MaxKeyLength = 256;

} // namespace

frmKey::frmKey(Services& services, QWidget* mainWindow)
    : QWidget(nullptr, FixedDialogFlags), services_(services), mainWindow_(mainWindow),
      keyFile_(KeyPathOf(services.AppPath())) {
    SetUpFixedDialog(this, QStringLiteral("frmKey"), QStringLiteral("Ключ"), QSize(321, 121));
    const QFont font = this->font();

    txtKey = new TextBox(this);
    txtKey->setObjectName(QStringLiteral("txtKey"));
    txtKey->setAccessibleName(QStringLiteral("Ключ"));
    txtKey->setGeometry(8, 32, 305, 49);
    txtKey->SetFontFace(font.family(), font.pointSizeF());
    txtKey->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtKey->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    txtKey->SetMaxLength(MaxKeyLength);
    txtKey->ReportFailuresTo(services_);
    txtKey->SetTabMovesFocus(true);
    // Esc belongs to "Отмена".
    txtKey->ReleaseKey(QKeyCombination(Qt::Key_Escape));

    Label1 = new QLabel(QStringLiteral("Максимальная длинна ключа: %1 символов").arg(MaxKeyLength),
                        this);
    Label1->setObjectName(QStringLiteral("Label1"));
    // The caption runs to the dialog's right edge, in a smaller size if the face needs it.
    Label1->setGeometry(8, 8, width() - 8, 25);
    FitCaptionToWidth(*Label1);
    // The caption tells what goes in the key box; screen readers read it with the box.
    Label1->setBuddy(txtKey);

    cmdSave = new QPushButton(QStringLiteral("Сохранить"), this);
    cmdSave->setObjectName(QStringLiteral("cmdSave"));
    cmdSave->setGeometry(80, 88, 113, 25);
    cmdSave->setAutoDefault(false);

    cmdCancel = new QPushButton(QStringLiteral("Отмена"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setGeometry(200, 88, 113, 25);
    cmdCancel->setAutoDefault(false);

    lblLenth = new QLabel(QStringLiteral("0"), this);
    lblLenth->setObjectName(QStringLiteral("lblLenth"));
    lblLenth->setGeometry(8, 92, 65, 17);
    lblLenth->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    setTabOrder(txtKey, cmdSave);
    setTabOrder(cmdSave, cmdCancel);

    connect(txtKey, &TextBox::Change, this, ReportingSlot(services_, this, &frmKey::txtKey_Change));
    connect(cmdSave, &QPushButton::clicked, this,
            ReportingSlot(services_, this, &frmKey::cmdSave_Click));
    connect(cmdCancel, &QPushButton::clicked, this,
            ReportingSlot(services_, this, &frmKey::cmdCancel_Click));
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, cmdCancel, &QPushButton::click);

    // Centred on the screen, above the main window it belongs to.
    CentreOnScreen(this, size());
    if (mainWindow_ && mainWindow_->windowHandle()) {
        create();
        windowHandle()->setTransientParent(mainWindow_->windowHandle());
    }
    txtKey->setFocus();
}

bool frmKey::Form_Load() {
    services_.Enable(mainWindow_, false);
    // Memory running out too must give the window back: disabled, it could not save its text.
    const std::optional<Failure> failure = RunCatching([this] { ReadKeyFile(); });
    if (!failure)
        return true;
    services_.Enable(mainWindow_, true);
    ReportFailureIfAble(services_, *failure);
    return false;
}

void frmKey::closeEvent(QCloseEvent* event) {
    ReportFailures(services_, [this] { Form_Unload(); });
    event->accept();
}

void frmKey::Form_Unload() {
    services_.Enable(mainWindow_, true);
}

void frmKey::txtKey_Change() {
    lblLenth->setText(QString::number(txtKey->TextLength()));
}

void frmKey::cmdSave_Click() {
    const QString key = txtKey->Text();
    if (key.isEmpty()) {
        services_.MsgBox(QStringLiteral("Ключ не может быть пустым"), MsgBoxStyle::Exclamation,
                         QStringLiteral("Ошибка"));
        return;
    }
    const bool allowed = ReportFailures(services_, [this, &key] {
        // A character without a byte would be saved as "?", another key than the one shown.
        if (const qsizetype bad = CodePage::FirstUnrepresentable(key); bad >= 0)
            throw Failure(ErrorNumber::UnrepresentableCharacter, {},
                          QStringLiteral("Ключ содержит символ %1, которого нет в кодировке "
                                         "Windows-1251. Ключ не сохранён.")
                              .arg(CodePage::DescribeAt(key, bad)));
        // The key is the first line; one that the transform would refuse is not saved.
        const QString firstLine = key.left(key.indexOf(u'\r'));
        CheckKey(CodePage::FromText(firstLine), keyFile_.Path());
    });
    if (!allowed)
        return;
    // A key that another program or another YRN saved since it was read here is replaced only
    // after asking: what was encrypted with it could not be decrypted any more. The failure says
    // what was kept; the advice says that the new key was not.
    ReportFailures(
        services_,
        [this] {
            SavedFile::Look look = keyFile_.LookUp();
            if (ConfirmWriteBack(services_, keyFile_, look))
                WriteKeyFile(look);
        },
        QStringLiteral("Ключ не сохранён."));
}

void frmKey::cmdCancel_Click() {
    services_.Unload(this);
}

void frmKey::ReadKeyFile() {
    SavedFile::Look look = keyFile_.LookUp();
    // A save of the key that was interrupted may have torn the file: the old key is offered.
    const std::optional<QByteArray> old = AskAboutCopiesBeforeReading(services_, keyFile_, look);
    QString line;
    {
        WaitCursor wait(services_, this);
        line = keyFile_.ReadFirstLine(look, &wait, MaxKeyBytes);
    }
    txtKey->LoadText(QString());
    txtKey->LoadText(line);
    // As an edit of the key shown: "Сохранить" writes it back.
    if (old)
        txtKey->SetText(FirstLineOfBytes(*old));
}

void frmKey::WriteKeyFile(SavedFile::Look& look) {
    WaitCursor wait(services_, this);
    // The key is a secret: a key file that this creates is for its owner's eyes only.
    keyFile_.Write(look, EncodeText(txtKey->Text(), LineBreak::CrLf), &wait,
                   NewFileAccess::OwnerOnly);
}
