// SPDX-License-Identifier: GPL-3.0-or-later
#include "SaveQuestions.h"

#include "app/core/ShownName.h"
#include "app/services/Services.h"

namespace {

// A warning with Да and Нет: true only when Да is chosen.
bool AnsweredYes(Services& services, const QString& prompt, const QString& title) {
    return services.MsgBox(prompt, MsgBoxStyle::YesNo | MsgBoxStyle::Exclamation, title) ==
           MsgBoxAnswer::Yes;
}

bool AskOldContentOfTornFile(Services& services, const QString& path, const FoundCopy& copy) {
    // Both names go into one arg call, which fills the markers in a single pass, so a path that
    // itself contains "%2" is shown unaltered.
    const QString prompt =
        QStringLiteral("Сохранение этого файла было прервано, и он может быть записан не до "
                       "конца:\n\n%1\n\nЕго прежнее содержимое сохранено в копии:\n\n%2\n\n"
                       "Открыть прежнее содержимое? Файл не изменится, пока вы его не сохраните."
                       "\n\nНет — открыть файл как он есть и удалить копию.")
            .arg(ShownName(path), ShownName(copy.Path));
    return AnsweredYes(services, prompt, QStringLiteral("Сохранение прервано"));
}

// Returns the answer itself, not a bool, because the caller tells three outcomes apart. The third
// button, Cancel, is preselected, so pressing Enter at once neither opens nor deletes the copy.
int AskAboutEarlierContent(Services& services, const QString& path, const FoundCopy& copy) {
    const QString prompt =
        QStringLiteral("Есть копия более раннего содержимого этого файла, оставшаяся от "
                       "прерванного сохранения:\n\n%1\n\nКопия:\n\n%2\n\nС тех пор файл был "
                       "заменён, изменён другой программой или удалён, поэтому копия не может "
                       "быть его прежним содержимым.\n\nДа — открыть копию как текст: файл не "
                       "изменится, пока вы его не сохраните.\nНет — удалить копию.\n"
                       "Отмена — оставить копию и открыть файл как он есть.")
            .arg(ShownName(path), ShownName(copy.Path));
    return services.MsgBox(prompt,
                           MsgBoxStyle::YesNoCancel | MsgBoxStyle::Exclamation |
                               MsgBoxStyle::DefaultButton3,
                           QStringLiteral("Копия прежнего содержимого"));
}

// Only asks; ConfirmWriteBack has already found the change by comparing the look with the file's
// stamp.
bool ConfirmReplacingChangedFile(Services& services, const QString& path) {
    const QString prompt =
        QStringLiteral("Файл изменён другой программой после того, как он был открыт или "
                       "сохранён здесь:\n\n%1\n\nЗаменить его текстом из редактора?")
            .arg(ShownName(path));
    return AnsweredYes(services, prompt, QStringLiteral("Сохранить?"));
}

bool ConfirmWritingOverTornFile(Services& services, const QString& path, const FoundCopy& copy) {
    const QString prompt =
        QStringLiteral("Прежнее сохранение этого файла было прервано, и он может быть записан не "
                       "до конца:\n\n%1\n\nЕго прежнее содержимое сохранено в копии:\n\n%2\n\n"
                       "Записать в файл текст из редактора? Копия будет удалена, когда текст "
                       "будет записан.\n\nНет — ничего не записывать; прежнее содержимое "
                       "можно открыть снова.")
            .arg(ShownName(path), ShownName(copy.Path));
    return AnsweredYes(services, prompt, QStringLiteral("Сохранить?"));
}

} // namespace

std::optional<QByteArray> AskAboutCopiesBeforeReading(Services& services, SavedFile& file,
                                                      SavedFile::Look& look) {
    // Torn copies are settled first: a Yes here returns at once, so the earlier copies are not
    // asked about in this call.
    const std::vector<FoundCopy> torn = look.Torn();
    if (!torn.empty()) {
        if (AskOldContentOfTornFile(services, file.Path(), torn.front())) {
            // The content is read before the file takes the copy, so a read that throws leaves the
            // file without a claim on it.
            QByteArray bytes = look.OldContentOf(torn.front());
            file.TakeCopy(torn.front());
            return bytes;
        }
        // One No covers each torn copy, not just the first, which the question named.
        for (const FoundCopy& copy : torn)
            look.Remove(copy);
    }
    // Copies of one earlier content (saves that died one after the other) are asked about once.
    std::vector<FoundCopy> earlier = look.Earlier();
    // Each pass settles one group of like copies. With digests A, B, A the first question covers
    // both A copies and the second covers B.
    while (!earlier.empty()) {
        // Held by value, since the list it comes from is reassigned before the copy is last used.
        const FoundCopy copy = earlier.front();
        std::vector<FoundCopy> same;
        std::vector<FoundCopy> rest;
        for (const FoundCopy& other : earlier) {
            // Two empty digests would compare equal, so an empty one never matches; otherwise one
            // No could delete copies whose contents were never shown to be the same. The identity
            // test puts the copy in its own group, so the list shrinks on each pass and the loop
            // ends.
            const bool alike = other.Identity == copy.Identity ||
                               (!copy.OldDigest.isEmpty() && other.OldDigest == copy.OldDigest);
            (alike ? same : rest).push_back(other);
        }
        earlier = rest;
        switch (AskAboutEarlierContent(services, file.Path(), copy)) {
        case MsgBoxAnswer::Yes: {
            QByteArray bytes = look.OldContentOf(copy);
            file.TakeCopy(copy);
            return bytes;
        }
        case MsgBoxAnswer::No:
            for (const FoundCopy& each : same)
                look.Remove(each);
            break;
        // Any answer but Yes or No leaves the group's copies in place and moves on to the next
        // group.
        default:
            break;
        }
    }
    return std::nullopt;
}

bool ConfirmWriteBack(Services& services, const SavedFile& file, SavedFile::Look& look) {
    // The stamp is tested first, so an unchanged file raises no question and a refusal here skips
    // the one about torn copies.
    if (look.ChangedSince(file.Stamp()) && !ConfirmReplacingChangedFile(services, file.Path()))
        return false;
    // A copy the file took in AskAboutCopiesBeforeReading is left out: its content is already what
    // the editor's text came from.
    const std::vector<FoundCopy> torn = look.TornNotTakenBy(file);
    if (torn.empty())
        return true;
    if (!ConfirmWritingOverTornFile(services, file.Path(), torn.front()))
        return false;
    // Reached only after a Yes. The consent is recorded in the look, so the caller must pass this
    // same look on to the write.
    look.AcceptTorn();
    return true;
}
