// SPDX-License-Identifier: GPL-3.0-or-later
// The main of every benchmark program: the editor and the printer need an application, which
// runs offscreen, as in the window tests.
#include <benchmark/benchmark.h>

#include <QApplication>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
