// SPDX-License-Identifier: GPL-3.0-or-later
// The question that the document's Save and the key dialog's "Сохранить" share.
#include "ChangedFileQuestion.h"

#include "app/services/Services.h"
#include "document/core/FileStamp.h"

bool ConfirmReplacingChangedFile(Services& services, const QString& path, const FileStamp& stamp) {
    if (!ChangedSince(path, stamp))
        return true;
    const QString prompt =
        QStringLiteral("Файл изменён другой программой после того, как он был открыт или "
                       "сохранён здесь:\n\n%1\n\nЗаменить его текстом из редактора?")
            .arg(path);
    return services.MsgBox(prompt, MsgBoxStyle::YesNo | MsgBoxStyle::Exclamation,
                           QStringLiteral("Сохранить?")) == MsgBoxAnswer::Yes;
}
