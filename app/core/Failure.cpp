// SPDX-License-Identifier: GPL-3.0-or-later
#include "Failure.h"

#include "app/core/ShownName.h"

#include <cerrno>
#include <cstring>

// Turns a failure into the Russian text a user reads. The catalogue below gives one sentence for
// an ErrorNumber, and SystemReasonText gives one for an errno value. A Failure carries the number,
// path and detail from construction, and WithSystemReason adds the errno and its text before the
// object is thrown or passed on. Message then joins whatever parts are present, looking up the
// catalogue sentence at that moment.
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
    case ErrorNumber::ZeroKey:
        return QStringLiteral("Ключ не шифрует");
    case ErrorNumber::Cancelled:
        return QStringLiteral("Выбрана отмена");
    }
    // Reached only by a value outside the enumeration, such as a cast integer. With no default in
    // the switch, a compiler can warn when a new enumerator lacks its text.
    return QStringLiteral("Неизвестная ошибка");
}

// Texts carry no final full stop, because WithSystemReason adds it. Case values must differ: on
// Linux EWOULDBLOCK equals EAGAIN and ENOTSUP equals EOPNOTSUPP, so these cases serve both names
// and adding the other would not compile.
QString SystemReasonText(int error) {
    // The system's texts follow the locale, and the interface is Russian in every locale.
    switch (error) {
    case EPERM:
        return QStringLiteral("Операция не разрешена");
    case ENOENT:
        return QStringLiteral("Нет такого файла или папки");
    case EINTR:
        return QStringLiteral("Прервано сигналом");
    case EIO:
        return QStringLiteral("Ошибка ввода-вывода");
    case ENXIO:
        return QStringLiteral("Нет такого устройства или адреса");
    case EBADF:
        return QStringLiteral("Неверный дескриптор файла");
    case EAGAIN:
        return QStringLiteral("Ресурс временно недоступен");
    case ENOMEM:
        return QStringLiteral("Недостаточно памяти");
    case EACCES:
        return QStringLiteral("Доступ запрещён");
    case EBUSY:
        return QStringLiteral("Устройство или ресурс занято");
    case EEXIST:
        return QStringLiteral("Файл уже существует");
    case EXDEV:
        return QStringLiteral("Файл нельзя перенести на другую файловую систему");
    case ENODEV:
        return QStringLiteral("Нет такого устройства");
    case ENOTDIR:
        return QStringLiteral("Часть пути не является папкой");
    case EISDIR:
        return QStringLiteral("Это папка");
    case EINVAL:
        return QStringLiteral("Недопустимый аргумент");
    case ENFILE:
        return QStringLiteral("В системе открыто слишком много файлов");
    case EMFILE:
        return QStringLiteral("Программа открыла слишком много файлов");
    case ETXTBSY:
        return QStringLiteral("Файл занят: это выполняемая программа");
    case EFBIG:
        return QStringLiteral("Файл слишком велик");
    case ENOSPC:
        return QStringLiteral("На устройстве не осталось свободного места");
    case EROFS:
        return QStringLiteral("Файловая система доступна только для чтения");
    case ENAMETOOLONG:
        return QStringLiteral("Слишком длинное имя файла");
    case ENOTEMPTY:
        return QStringLiteral("Папка не пуста");
    case ELOOP:
        return QStringLiteral("Слишком много уровней символических ссылок");
    case EOVERFLOW:
        return QStringLiteral("Значение слишком велико для этого типа данных");
    case EOPNOTSUPP:
        return QStringLiteral("Операция не поддерживается");
    case ESTALE:
        return QStringLiteral("Файл на сетевом диске больше недоступен");
    case EDQUOT:
        return QStringLiteral("Превышена дисковая квота");
    }
    char buffer[256] = {};
    // This is the GNU strerror_r, which returns the text's address and may leave the buffer
    // untouched, so the result is read and not the buffer. The QString holds its own copy once the
    // buffer goes out of scope.
    return QString::fromLocal8Bit(::strerror_r(error, buffer, sizeof buffer));
}

// A new failure has no system reason: reason_ is empty and systemError_ is 0 until
// WithSystemReason is called.
Failure::Failure(ErrorNumber number, QString path, QString detail)
    : number_(number), path_(std::move(path)), detail_(std::move(detail)) {}

// Sets the number and its text together so that they agree; a second call replaces both. Returning
// the object lets the call be chained onto the constructor.
Failure& Failure::WithSystemReason(int error) {
    systemError_ = error;
    reason_ = QStringLiteral("Причина: %1.").arg(SystemReasonText(error));
    return *this;
}

QString Failure::Description() const {
    return DescriptionOf(number_);
}

// For FileNotFound with ENOENT and a path: "Ошибка 53: Файл не найден", then "Причина: Нет такого
// файла или папки.", then the path, with a blank line between parts.
QString Failure::Message() const {
    QString text =
        QStringLiteral("Ошибка %1: %2").arg(static_cast<int>(number_)).arg(Description());
    // Optional parts are appended, not passed through arg(), so a "%1" inside a detail or file
    // name stays as it is. An empty part leaves no blank lines behind.
    if (!detail_.isEmpty())
        text += QStringLiteral("\n\n") + detail_;
    if (!reason_.isEmpty())
        text += QStringLiteral("\n\n") + reason_;
    // Only the message uses the ShownName form; Path() still returns the path as given.
    if (!path_.isEmpty())
        text += QStringLiteral("\n\n") + ShownName(path_);
    return text;
}
