// SPDX-License-Identifier: GPL-3.0-or-later
// The failure catalogue and the message text built from it, and the 16-bit arithmetic whose
// overflow is one of its failures.
#include "app/core/Failure.h"
#include "app/core/Int16.h"

#include "support/Files.h"
#include "support/TextLiteral.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <set>
#include <string>

// Fixes the numbers and Russian wording of failures, the layout of the message made from them, and
// the limits of the 16-bit arithmetic that reports overflow. A failure starts from a number, may
// carry a path, a detail and a system error, and joins whatever it has into one message. The
// catalogue is checked entry by entry, then the message with different parts present, then the
// integer helpers at the edges of their range. The last test covers the system's reasons under the
// C locale, which it sets for the whole process and puts back when it ends.
TEST(FailureCatalogue, EveryNumberHasItsOwnDescription) {
    const struct {
        ErrorNumber number;
        // Written as a plain integer so that renumbering the enumeration is noticed; the same
        // number appears in the message shown to the user.
        int value;
        TextLiteral description;
    } rows[] = {
        {ErrorNumber::Overflow, 6, "Переполнение"},
        {ErrorNumber::OutOfMemory, 7, "Недостаточно памяти"},
        {ErrorNumber::DivisionByZero, 11, "Деление на ноль"},
        {ErrorNumber::BadFileName, 52, "Недопустимое имя файла"},
        {ErrorNumber::FileNotFound, 53, "Файл не найден"},
        {ErrorNumber::DeviceIO, 57, "Ошибка ввода-вывода"},
        {ErrorNumber::DiskFull, 61, "Диск заполнен"},
        {ErrorNumber::InputPastEndOfFile, 62, "Попытка чтения за концом файла"},
        {ErrorNumber::TooManyFiles, 67, "Слишком много файлов"},
        {ErrorNumber::PathFileAccess, 75, "Ошибка доступа к пути или файлу"},
        {ErrorNumber::PathNotFound, 76, "Путь не найден"},
        {ErrorNumber::NotARegularFile, 321, "Это не обычный файл"},
        {ErrorNumber::FileTooLarge, 322, "Файл слишком велик"},
        {ErrorNumber::PrinterError, 482, "Ошибка принтера"},
        {ErrorNumber::ClipboardUnavailable, 521, "Не удаётся открыть буфер обмена"},
        {ErrorNumber::UnrepresentableCharacter, 1001,
         "Символ нельзя записать в кодировке Windows-1251"},
        {ErrorNumber::ZeroKey, 1002, "Ключ не шифрует"},
        {ErrorNumber::Cancelled, 32755, "Выбрана отмена"},
    };
    // Collects the descriptions met so far. Inserting one a second time reports false, which is
    // how two numbers sharing a wording are caught.
    std::set<QString> seen;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(static_cast<int>(row.number), row.value);
        EXPECT_EQ(DescriptionOf(row.number), row.description);
        EXPECT_EQ(Failure(row.number).Description(), row.description);
        EXPECT_EQ(Failure(row.number).Message(),
                  QStringLiteral("Ошибка %1: %2").arg(row.value).arg(row.description));
        EXPECT_TRUE(seen.insert(row.description).second) << "told apart from the others";
    }
    // A number outside the catalogue gets a general description and not an empty one.
    EXPECT_EQ(DescriptionOf(static_cast<ErrorNumber>(12345)), QStringLiteral("Неизвестная ошибка"));
}

// The message puts the detail first, then the system's reason, then the path, although the
// constructor takes the path before the detail. A blank line goes before each part that is
// present, and an absent part leaves no gap.
TEST(FailureMessage, NumberAndDescriptionThenDetailReasonAndPath) {
    const QString path = QStringLiteral("/tmp/key.log");
    const QString detail = QStringLiteral("Ключ пуст.");
    // The reason text carries no full stop of its own; the sentence around it adds the label and
    // the stop.
    const QString reason = QStringLiteral("Причина: %1.").arg(SystemReasonText(ENOSPC));
    const QString head = QStringLiteral("Ошибка 61: Диск заполнен");
    const struct {
        const char* name;
        Failure failure;
        QString message;
    } rows[] = {
        {"number alone", Failure(ErrorNumber::DiskFull), head},
        {"path", Failure(ErrorNumber::DiskFull, path), head + QStringLiteral("\n\n") + path},
        {"detail", Failure(ErrorNumber::DiskFull, {}, detail),
         head + QStringLiteral("\n\n") + detail},
        {"reason", Failure(ErrorNumber::DiskFull).WithSystemReason(ENOSPC),
         head + QStringLiteral("\n\n") + reason},
        {"all three, in that order",
         Failure(ErrorNumber::DiskFull, path, detail).WithSystemReason(ENOSPC),
         head + QStringLiteral("\n\n") + detail + QStringLiteral("\n\n") + reason +
             QStringLiteral("\n\n") + path},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.failure.Message(), row.message);
        EXPECT_EQ(row.failure.Number(), ErrorNumber::DiskFull);
    }
    const Failure failure(ErrorNumber::FileNotFound, path, detail);
    EXPECT_EQ(failure.Path(), path);
    EXPECT_EQ(failure.Detail(), detail);
    // Written out in full, unlike the rows above, so the layout is also checked without the pieces
    // they are assembled from.
    EXPECT_EQ(failure.Message(),
              QStringLiteral("Ошибка 53: Файл не найден\n\nКлюч пуст.\n\n/tmp/key.log"));
}

// The value must be tested before it is narrowed. Cut to 16 bits, 65535 would become -1 and 1LL <<
// 40 would become 0, both of which look valid.
TEST(Int16, ConversionsFailBeyondTheSignedRange) {
    const struct {
        long long value;
        bool fits;
    } rows[] = {
        {0, true},       {32767, true},  {-32768, true},     {32768, false},
        {-32769, false}, {65535, false}, {1LL << 40, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value);
        if (row.fits)
            EXPECT_EQ(ToInt16(row.value), row.value);
        else
            EXPECT_EQ(FailureOf([&] { ToInt16(row.value); }), ErrorNumber::Overflow);
    }
}

TEST(Int16, IncrementFailsPastTheTop) {
    EXPECT_EQ(Increment16(-32768), -32767);
    EXPECT_EQ(Increment16(-1), 0);
    EXPECT_EQ(Increment16(32766), 32767);
    // At the top the increment fails and does not wrap round to -32768.
    EXPECT_EQ(FailureOf([&] { Increment16(32767); }), ErrorNumber::Overflow);
}

TEST(FailureMessage, TheSystemsReasonIsRussianOutsideARussianLocale) {
    // As under LANG=C, where the system's own texts are English.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    // The previous locale name was copied into a string first, because a later setlocale call may
    // overwrite the buffer it came from.
    std::setlocale(LC_ALL, "C");
    // The locale belongs to the whole process, so it is restored however the test ends; otherwise
    // later tests would run under the C locale.
    const auto restore = qScopeGuard([&] { std::setlocale(LC_ALL, before.c_str()); });

    const Failure failure =
        Failure(ErrorNumber::FileNotFound, QStringLiteral("/tmp/key.log")).WithSystemReason(ENOENT);
    EXPECT_EQ(failure.Message(), QStringLiteral("Ошибка 53: Файл не найден\n\nПричина: Нет такого "
                                                "файла или папки.\n\n/tmp/key.log"));
    EXPECT_EQ(failure.SystemError(), ENOENT);
    // Zero means that no system error was attached.
    EXPECT_EQ(Failure(ErrorNumber::DeviceIO).SystemError(), 0);

    // What opening, reading, writing, renaming and syncing a file can meet.
    const int met[] = {EPERM,   ENOENT,       EINTR,     EIO,       ENXIO,     EBADF,
                       EAGAIN,  ENOMEM,       EACCES,    EBUSY,     EEXIST,    EXDEV,
                       ENODEV,  ENOTDIR,      EISDIR,    EINVAL,    ENFILE,    EMFILE,
                       ETXTBSY, EFBIG,        ENOSPC,    EROFS,     ELOOP,     ESTALE,
                       EDQUOT,  ENAMETOOLONG, ENOTEMPTY, EOVERFLOW, EOPNOTSUPP};
    // A capital letter followed by Cyrillic letters, spaces, commas, colons or hyphens. A Latin
    // letter, a digit or a full stop makes the match fail, so an English fallback cannot pass. The
    // letter ё is listed separately because it lies outside the range а-я.
    const QRegularExpression cyrillic(QStringLiteral("^[А-Я][а-яёА-Я ,:-]+$"));
    // A set drops repeated wordings, so its final size shows whether two codes share one. The
    // codes listed must have different values as well: on Linux, adding EWOULDBLOCK beside EAGAIN
    // would make the count fall short.
    QSet<QString> texts;
    for (const int error : met) {
        SCOPED_TRACE(std::strerror(error));
        const QString text = SystemReasonText(error);
        EXPECT_TRUE(cyrillic.match(text).hasMatch()) << text.toStdString();
        texts.insert(text);
    }
    EXPECT_EQ(texts.size(), qsizetype(std::size(met))) << "each reason has words of its own";
    // Any other, in the system's words.
    EXPECT_EQ(SystemReasonText(ECHRNG), QString::fromLocal8Bit(std::strerror(ECHRNG)));
}
