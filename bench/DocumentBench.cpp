// SPDX-License-Identifier: GPL-3.0-or-later
// Opening, saving and the changed test on large Cyrillic documents, each beside its floor: the
// plain work that no editor can avoid, measured in the same run.
#include "app/TextBox.h"
#include "app/core/CodePage.h"
#include "cipher/core/mdlCrypto.h"
#include "document/core/ChangedTest.h"
#include "document/core/SavedText.h"
#include "document/core/TextFile.h"
#include "support/DocumentText.h"
#include "support/TempProgram.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTemporaryDir>

namespace {

QTemporaryDir& Folder() {
    static QTemporaryDir dir;
    return dir;
}

// A Windows-1251 file of `megabytes` MB of Russian prose in CR LF lines; made once per size.
QString CyrillicFile(int megabytes) {
    const QString path = Folder().filePath(QStringLiteral("doc-%1.txt").arg(megabytes));
    if (!QFile::exists(path)) {
        const QByteArray line = CodePage::FromText(QStringLiteral(
            "Съешь же ещё этих мягких французских булок, да выпей чаю. 0123456789\r\n"));
        QByteArray bytes;
        const qsizetype size = qsizetype(megabytes) * 1024 * 1024;
        bytes.reserve(size);
        while (bytes.size() + line.size() <= size)
            bytes += line;
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    }
    return path;
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);
}

void BM_OpenFloor(benchmark::State& state) {
    const QString path = CyrillicFile(int(state.range(0)));
    for (auto _ : state) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        QString text = CodePage::ToText(file.readAll());
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
}
BENCHMARK(BM_OpenFloor)->Apply(Sizes);

// What the user waits for: read, convert, into the editor, ready for the changed test; the
// same steps as "Открыть".
void BM_OpenDocument(benchmark::State& state) {
    const QString path = CyrillicFile(int(state.range(0)));
    TextBox editor;
    SavedTextStore saved;
    for (auto _ : state) {
        QByteArray bytes = ReadDocumentBytes(path, nullptr);
        editor.LoadCodePage(bytes);
        saved.AssignBytes(std::move(bytes));
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
}
BENCHMARK(BM_OpenDocument)->Apply(Sizes);

void BM_SaveFloor(benchmark::State& state) {
    const QString text = ReadDocumentText(CyrillicFile(int(state.range(0))), nullptr);
    const QString out = Folder().filePath(QStringLiteral("floor.txt"));
    for (auto _ : state) {
        QFile file(out);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(CodePage::FromText(text));
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_SaveFloor)->Apply(Sizes);

void BM_SaveDocument(benchmark::State& state) {
    const QString text = ReadDocumentText(CyrillicFile(int(state.range(0))), nullptr);
    const QString out = Folder().filePath(QStringLiteral("saved.txt"));
    for (auto _ : state)
        WriteTextFile(out, text, nullptr);
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_SaveDocument)->Apply(Sizes);

void BM_ChangedTestFloor(benchmark::State& state) {
    const QString a = ReadDocumentText(CyrillicFile(int(state.range(0))), nullptr);
    const QString b = ReadDocumentText(CyrillicFile(int(state.range(0))), nullptr);
    for (auto _ : state)
        benchmark::DoNotOptimize(a == b);
}
BENCHMARK(BM_ChangedTestFloor)->Apply(Sizes);

// Right after opening or saving: no edit since, so the answer needs no comparison.
void BM_ChangedTestUnedited(benchmark::State& state) {
    const QString saved = ReadDocumentText(CyrillicFile(int(state.range(0))), nullptr);
    TextBox editor;
    editor.LoadText(saved);
    SavedTextStore store;
    store = saved;
    for (auto _ : state)
        benchmark::DoNotOptimize(DocumentChanged(
            editor.EditedSinceMarked(), [&] { return editor.Utf8View(); }, store));
}
BENCHMARK(BM_ChangedTestUnedited)->Apply(Sizes);

// After an edit that was made back by hand: the whole text is compared, in one pass.
void BM_ChangedTestEditedBack(benchmark::State& state) {
    const QString saved = ReadDocumentText(CyrillicFile(int(state.range(0))), nullptr);
    TextBox editor;
    editor.LoadText(saved);
    editor.SetSelStart(0);
    editor.SetSelText(QStringLiteral("x"));
    editor.SetSelStart(0);
    editor.SetSelLength(1);
    editor.SetSelText(QString());
    SavedTextStore store;
    store = saved;
    for (auto _ : state)
        benchmark::DoNotOptimize(DocumentChanged(
            editor.EditedSinceMarked(), [&] { return editor.Utf8View(); }, store));
}
BENCHMARK(BM_ChangedTestEditedBack)->Apply(Sizes);

// A keystroke in the middle of a large document: the editor moves its gap, nothing else.
void BM_TypeOneCharacter(benchmark::State& state) {
    const QString saved = ReadDocumentText(CyrillicFile(int(state.range(0))), nullptr);
    TextBox editor;
    editor.LoadText(saved);
    const long middle = editor.SendScintilla(QsciScintillaBase::SCI_GETLENGTH) / 2;
    editor.SendScintilla(QsciScintillaBase::SCI_GOTOPOS, static_cast<unsigned long>(middle));
    for (auto _ : state) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QCoreApplication::sendEvent(&editor, &key);
    }
}
BENCHMARK(BM_TypeOneCharacter)->Arg(50)->Unit(benchmark::kMicrosecond);

// Keys and commands in a document of 1, 10 and 50 MB: none may cost more as the document grows.
// Each runs on an editor loaded once per size; the caret is put back before every round.
TextBox& LoadedEditor(int megabytes) {
    static int loaded = 0;
    static TextBox* editor = nullptr;
    if (loaded != megabytes) {
        delete editor;
        editor = new TextBox;
        editor->LoadText(ReadDocumentText(CyrillicFile(megabytes)));
        loaded = megabytes;
    }
    return *editor;
}

void Press(TextBox& editor, Qt::Key key, Qt::KeyboardModifiers modifiers, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(&editor, &press);
}

void BM_TypeAtTheEnd(benchmark::State& state) {
    TextBox& editor = LoadedEditor(int(state.range(0)));
    editor.SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    for (auto _ : state)
        Press(editor, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
}
BENCHMARK(BM_TypeAtTheEnd)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMicrosecond);

void BM_CtrlEnd(benchmark::State& state) {
    TextBox& editor = LoadedEditor(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        editor.SendScintilla(QsciScintillaBase::SCI_DOCUMENTSTART);
        state.ResumeTiming();
        Press(editor, Qt::Key_End, Qt::ControlModifier, QString());
    }
}
BENCHMARK(BM_CtrlEnd)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMicrosecond);

// What "Выделить все" does: the selection start, then the length in 16-bit characters.
void BM_SelectAll(benchmark::State& state) {
    TextBox& editor = LoadedEditor(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        editor.SetSelStart(0);
        state.ResumeTiming();
        editor.SetSelStart(0);
        editor.SetSelLength(static_cast<int>(editor.TextLength()));
    }
}
BENCHMARK(BM_SelectAll)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMicrosecond);

// Extending a selection that already covers half the document by one line.
void BM_ShiftDownInALargeSelection(benchmark::State& state) {
    TextBox& editor = LoadedEditor(int(state.range(0)));
    const long middle = editor.SendScintilla(QsciScintillaBase::SCI_GETLENGTH) / 2;
    for (auto _ : state) {
        state.PauseTiming();
        editor.SendScintilla(QsciScintillaBase::SCI_SETSEL, 0UL, middle);
        state.ResumeTiming();
        Press(editor, Qt::Key_Down, Qt::ShiftModifier, QString());
    }
}
BENCHMARK(BM_ShiftDownInALargeSelection)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMicrosecond);

// Undo of a paste of 10 MB at the end of a document of `megabytes`, as Ctrl+Z does it; each
// round pastes again by redoing, untimed.
void BM_UndoPaste10MB(benchmark::State& state) {
    TextBox& editor = LoadedEditor(int(state.range(0)));
    editor.SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    editor.SetSelText(ReadDocumentText(CyrillicFile(10), nullptr));
    for (auto _ : state) {
        Press(editor, Qt::Key_Z, Qt::ControlModifier, QString());
        state.PauseTiming();
        Press(editor, Qt::Key_Y, Qt::ControlModifier, QString());
        state.ResumeTiming();
    }
    editor.undo();
}
BENCHMARK(BM_UndoPaste10MB)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

// The key file read, the 65536-entry table build and the XOR of the longest text.
void BM_Transform32767(benchmark::State& state) {
    TempProgram program;
    mdlCrypto crypto(program);
    QFile key(crypto.KeyPath());
    key.open(QIODevice::WriteOnly);
    key.write("\xca\xeb\xfe\xf7 secret\r\n");
    key.close();
    const QString text(32767, QChar(u'ж'));
    for (auto _ : state) {
        QString result = crypto.CryptText(text);
        benchmark::DoNotOptimize(result.data());
    }
}
BENCHMARK(BM_Transform32767)->Unit(benchmark::kMicrosecond);

} // namespace
