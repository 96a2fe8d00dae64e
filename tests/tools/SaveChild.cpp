// SPDX-License-Identifier: GPL-3.0-or-later
// A save to be killed: writes a document as Save does and dies by SIGKILL as it reaches its Nth
// step, as a crash or a power cut would end it there. The tests run it as a process of its own
// and look at what is on the disk afterwards.
//
// Usage: yrn_save_child PATH SOURCE N
//   PATH    the document file to save
//   SOURCE  a file whose bytes are the code-page bytes of the text to save
//   N       the step at which to die; 0 for none
// Exits 0 when saved (printing the number of steps it went through), 1 on a failure, 2 on
// wrong use.
#include "app/core/CodePage.h"
#include "app/core/Failure.h"
#include "document/core/TextFile.h"

#include <QFile>

#include <csignal>
#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[]) {
    if (argc != 4)
        return 2;
    const QString path = QFile::decodeName(argv[1]);
    QFile source(QFile::decodeName(argv[2]));
    if (!source.open(QIODevice::ReadOnly))
        return 2;
    const QString text = CodePage::ToText(source.readAll());
    const long dieAt = std::strtol(argv[3], nullptr, 10);
    long steps = 0;
    SetFileFaultHook([&](FileStep, const QString&) {
        if (++steps == dieAt)
            std::raise(SIGKILL);
        return false;
    });
    try {
        WriteTextFile(path, text, nullptr);
    } catch (const Failure&) {
        return 1;
    }
    std::printf("%ld\n", steps);
    return 0;
}
