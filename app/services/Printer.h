// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class PrintProgress;

// The printer as the program prints on it: a font, texts each followed by a line end, and the
// end of the document, which hands everything printed since the last end over as one job.
class Printer {
  public:
    virtual ~Printer() = default;
    virtual void SetFontName(const QString& name) = 0;
    virtual void SetFontSize(float points) = 0;
    // Prints the text followed by a line end; the text's own line ends start new lines.
    virtual void Print(const QString& text) = 0;
    // Lays the document out and hands it over, telling `progress` of each page. Throws Failure
    // when the job cannot be printed, and the cancel failure when the user stopped it; either
    // way nothing of the job is left behind, and an output file keeps its old content.
    virtual void EndDoc(PrintProgress& progress) = 0;
};
