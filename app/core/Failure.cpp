// SPDX-License-Identifier: GPL-3.0-or-later
#include "Failure.h"

#include <cstring>

QString DescriptionOf(ErrorNumber number) {
    switch (number) {
    case ErrorNumber::Overflow:
        return QStringLiteral("Переполнение");
    case ErrorNumber::OutOfMemory:
        return QStringLiteral("Недостаточно памяти");
    case ErrorNumber::DivisionByZero:
        return QStringLiteral("Деление на ноль");
    case ErrorNumber::BadFileName:
        return QStringLiteral("Недопустимое имя файла");
    case ErrorNumber::FileNotFound:
        return QStringLiteral("Файл не найден");
    case ErrorNumber::DeviceIO:
        return QStringLiteral("Ошибка ввода-вывода");
    case ErrorNumber::DiskFull:
        return QStringLiteral("Диск заполнен");
    case ErrorNumber::InputPastEndOfFile:
        return QStringLiteral("Попытка чтения за концом файла");
    case ErrorNumber::TooManyFiles:
        return QStringLiteral("Слишком много файлов");
    case ErrorNumber::PathFileAccess:
        return QStringLiteral("Ошибка доступа к пути или файлу");
    case ErrorNumber::PathNotFound:
        return QStringLiteral("Путь не найден");
    case ErrorNumber::NotARegularFile:
        return QStringLiteral("Это не обычный файл");
    case ErrorNumber::FileTooLarge:
        return QStringLiteral("Файл слишком велик");
    case ErrorNumber::PrinterError:
        return QStringLiteral("Ошибка принтера");
    case ErrorNumber::ClipboardUnavailable:
        return QStringLiteral("Не удаётся открыть буфер обмена");
    case ErrorNumber::UnrepresentableCharacter:
        return QStringLiteral("Символ нельзя записать в кодировке Windows-1251");
    case ErrorNumber::Cancelled:
        return QStringLiteral("Выбрана отмена");
    }
    return QStringLiteral("Неизвестная ошибка");
}

Failure::Failure(ErrorNumber number, QString path, QString detail)
    : number_(number), path_(std::move(path)), detail_(std::move(detail)) {}

Failure& Failure::WithSystemReason(int error) {
    // strerror_r speaks the language of the user's locale (set when the program starts).
    char buffer[256] = {};
    const char* text = ::strerror_r(error, buffer, sizeof buffer);
    reason_ = QStringLiteral("Причина: %1.").arg(QString::fromLocal8Bit(text));
    return *this;
}

QString Failure::Description() const {
    return DescriptionOf(number_);
}

QString Failure::Message() const {
    QString text =
        QStringLiteral("Ошибка %1: %2").arg(static_cast<int>(number_)).arg(Description());
    if (!detail_.isEmpty())
        text += QStringLiteral("\n\n") + detail_;
    if (!reason_.isEmpty())
        text += QStringLiteral("\n\n") + reason_;
    if (!path_.isEmpty())
        text += QStringLiteral("\n\n") + path_;
    return text;
}
