// SPDX-License-Identifier: GPL-3.0-or-later
#include "frmAbout.h"

#include "app/frmMain.h"
#include "app/services/CentreOnScreen.h"
#include "app/services/FixedDialog.h"
#include "app/services/ReportFailure.h"
#include "app/services/Services.h"

#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>

frmAbout::frmAbout(Services& services) : QWidget(nullptr, FixedDialogFlags), services_(services) {
    SetUpFixedDialog(this, QStringLiteral("frmAbout"), QStringLiteral("О Программе"),
                     QSize(312, 137));
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(224, 224, 224));
    // Dark text on the light grey whatever the desktop's palette: a dark theme's light text would
    // vanish on it. The button draws its own face and keeps the palette's colours.
    background.setColor(QPalette::WindowText, Qt::black);
    setPalette(background);

    kmdOk = new QPushButton(QStringLiteral("Ок"), this);
    kmdOk->setObjectName(QStringLiteral("kmdOk"));
    kmdOk->setGeometry(208, 104, 97, 25);
    kmdOk->setAutoDefault(false);
    auto label = [this](const char* name, const QString& caption, const QRect& rect) {
        auto* l = new QLabel(caption, this);
        l->setObjectName(QString::fromLatin1(name));
        l->setTextFormat(Qt::PlainText);
        l->setGeometry(rect);
        return l;
    };
    lblAutor = label("lblAutor", QStringLiteral("Автор:"), {8, 104, 193, 25});
    lblName = label("lblName", QStringLiteral("Имя:"), {8, 8, 297, 25});
    lblCompany = label("lblCompany", QStringLiteral("Компания:"), {8, 72, 297, 25});
    lblVersion = label("lblVersion", QStringLiteral("0.0.0"), {8, 40, 297, 25});

    connect(kmdOk, &QPushButton::clicked, this,
            ReportingSlot(services_, this, &frmAbout::kmdOk_Click));
    // The box has no default or cancel button, so Esc does nothing. Return (or Enter) on the
    // focused "Ок" presses it, as Space does.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* press = new QShortcut(QKeySequence(key), kmdOk);
        press->setContext(Qt::WidgetShortcut);
        connect(press, &QShortcut::activated, kmdOk, &QPushButton::click);
    }

    CentreOnScreen(this, size());
    Form_Load();
}

void frmAbout::Form_Load() {
    const VersionRecord version = services_.AppVersion();
    setWindowTitle(services_.AppTitle() + QStringLiteral(" о программе"));
    lblName->setText(QStringLiteral("Название: ") + version.ProductName);
    lblVersion->setText(QStringLiteral("Версия: %1.%2.%3")
                            .arg(version.Major)
                            .arg(version.Minor)
                            .arg(version.Revision));
    lblCompany->setText(QStringLiteral("Производитель: ") + version.CompanyName);
    lblAutor->setText(QStringLiteral("Автор: ") + version.Comments);
}

void frmAbout::kmdOk_Click() {
    services_.Unload(this);
}

void frmMain::menuAbout_Click() {
    if (!aboutBox_)
        aboutBox_ = new frmAbout(services_);
    services_.ShowModeless(aboutBox_);
}
