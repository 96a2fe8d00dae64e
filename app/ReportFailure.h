#pragma once

class Failure;
class Services;

// Shows a failure in a message box: its number, description and, for a file, the path.
void ReportFailure(Services& services, const Failure& failure);
