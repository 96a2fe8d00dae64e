// SPDX-License-Identifier: GPL-3.0-or-later
#include "InterruptedSaveQuestions.h"

#include "app/services/Services.h"
#include "document/core/OldContentCopy.h"

#include <algorithm>

// Asks the user, in a Yes/No box, about copies left by an interrupted save: one question offers
// the old content, the other guards a write over the file. Only a refusal of the old content
// removes copies here; otherwise they are left to the caller. The prompt shows the first copy, so
// `copies` must not be empty.
bool OfferOldContent(Services& services, const QString& path, const QStringList& copies) {
    // Both values go into one arg call, so a "%2" inside the path is not replaced by the copy's
    // name.
    const QString prompt =
        QStringLiteral("Сохранение этого файла было прервано, и он может быть записан не до "
                       "конца:\n\n%1\n\nЕго прежнее содержимое сохранено в копии:\n\n%2\n\n"
                       "Открыть прежнее содержимое? Файл не изменится, пока вы его не сохраните."
                       "\n\nНет — открыть файл как он есть и удалить копию.")
            .arg(path, copies.first());
    if (services.MsgBox(prompt, MsgBoxStyle::YesNo | MsgBoxStyle::Exclamation,
                        QStringLiteral("Сохранение прервано")) == MsgBoxAnswer::Yes)
        return true;
    // Any answer but Yes ends here.
    RemoveCopies(copies);
    return false;
}

std::optional<QStringList> ConfirmOverInterruptedSave(Services& services, const QString& path,
                                                      const QStringList& known) {
    const QStringList copies = InterruptedCopiesOf(path);
    // all_of is true for an empty list, so with no copies the save goes on unasked, with an empty
    // list and not nullopt. If a is known and a and b are found, b brings the question.
    if (std::all_of(copies.begin(), copies.end(),
                    [&](const QString& copy) { return known.contains(copy); }))
        return copies;
    const QString prompt =
        QStringLiteral("Прежнее сохранение этого файла было прервано, и он может быть записан не "
                       "до конца:\n\n%1\n\nЕго прежнее содержимое сохранено в копии:\n\n%2\n\n"
                       "Записать в файл текст из редактора? Копия будет удалена, когда текст "
                       "будет записан.\n\nНет — ничего не записывать; прежнее содержимое "
                       "можно открыть снова.")
            .arg(path, copies.first());
    if (services.MsgBox(prompt, MsgBoxStyle::YesNo | MsgBoxStyle::Exclamation,
                        QStringLiteral("Сохранить?")) != MsgBoxAnswer::Yes)
        return std::nullopt;
    return copies;
}
