// SPDX-License-Identifier: GPL-3.0-or-later
// The floor for start-up: a bare Qt main window with a menu bar, built by the same toolchain.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("YRN"));
    for (const char* menu : {"Файл", "Правка", "Вставка", "Шифр", "Справка"})
        window.menuBar()->addMenu(QString::fromUtf8(menu))->addAction(QStringLiteral("-"));
    window.resize(800, 620);
    window.show();
    return QApplication::exec();
}
