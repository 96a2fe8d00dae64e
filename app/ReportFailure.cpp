/*
 * Shows a failure as a critical message under the program's title.
 */
#include "ReportFailure.h"

#include "app/Failure.h"
#include "app/Services.h"

void ReportFailure(Services& services, const Failure& failure) {
    services.MsgBox(failure.Message(), MsgBoxStyle::Critical, services.AppTitle());
}
