// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReportFailure.h"

#include "app/services/Services.h"

// Joins the failure's message and any advice, a blank line between them, into one critical box.
void ReportFailure(Services& services, const Failure& failure, const QString& advice) {
    QString text = failure.Message();
    if (!advice.isEmpty())
        text += QStringLiteral("\n\n") + advice;
    services.MsgBox(text, MsgBoxStyle::Critical, services.AppTitle());
}

void ReportFailureIfAble(Services& services, const Failure& failure,
                         const QString& advice) noexcept {
    // Failure and bad_alloc are dropped here; any other exception would meet noexcept and
    // terminate.
    static_cast<void>(RunCatching([&] { ReportFailure(services, failure, advice); }));
}
