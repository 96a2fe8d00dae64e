// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class Failure;
class Services;

// Shows a failure in a message box: its number, description and, for a file, the path; then,
// when given, a line of advice on what to do about it.
void ReportFailure(Services& services, const Failure& failure, const QString& advice = {});
