// SPDX-License-Identifier: GPL-3.0-or-later
// Opening, saving and the changed test on large Cyrillic documents, each beside its floor: the
// plain work that no editor can avoid, measured in the same run; the commands in one long line
// beside the same text in ordinary lines.
#include "app/TextBox.h"
#include "app/core/CodePage.h"
#include "app/core/Failure.h"
#include "app/services/QtServices.h"
#include "cipher/core/mdlCrypto.h"
#include "document/core/ChangedTest.h"
#include "document/core/SavedText.h"
#include "document/core/TextFile.h"
#include "support/DocumentText.h"
#include "document/core/EncodedText.h"
#include "support/TempProgram.h"

#include <benchmark/benchmark.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTemporaryDir>

#include <cstdlib>

#include <iconv.h>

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

// The same prose in one line of `megabytes` MB, no line break at all (a minified file, a log).
QString CyrillicLine(int megabytes) {
    const QString path = Folder().filePath(QStringLiteral("line-%1.txt").arg(megabytes));
    if (!QFile::exists(path)) {
        QFile in(CyrillicFile(megabytes));
        in.open(QIODevice::ReadOnly);
        QByteArray bytes = in.readAll().replace("\r\n", "  ");
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    }
    return path;
}

// The program's own font: a long line in it is laid out only where the window shows it.
void InProgramFont(TextBox& editor) {
    editor.SetFontFace(QStringLiteral("Courier New"), 14.25);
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

// Saving from the editor: its UTF-8 encoded straight to the code page, then the same atomic write
// as "Сохранить" (EncodeUtf8, WriteTextFile). Its floor: glibc's iconv from the same UTF-8 and
// a plain write. Beside them the way through a UTF-16 copy of the text that it replaced.
void BM_SaveFromEditorFloor(benchmark::State& state) {
    TextBox editor;
    editor.LoadCodePage(ReadDocumentBytes(CyrillicFile(int(state.range(0))), nullptr));
    const QByteArrayView utf8 = editor.Utf8View();
    const QString out = Folder().filePath(QStringLiteral("floor-utf8.txt"));
    iconv_t convert = iconv_open("CP1251", "UTF-8");
    QByteArray bytes(utf8.size(), Qt::Uninitialized);
    for (auto _ : state) {
        char* in = const_cast<char*>(utf8.data());
        std::size_t inLeft = std::size_t(utf8.size());
        char* at = bytes.data();
        std::size_t outLeft = std::size_t(bytes.size());
        iconv(convert, &in, &inLeft, &at, &outLeft);
        QFile file(out);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes.constData(), at - bytes.constData());
    }
    iconv_close(convert);
    state.SetBytesProcessed(state.iterations() * utf8.size());
}
BENCHMARK(BM_SaveFromEditorFloor)->Apply(Sizes);

void BM_SaveFromEditor(benchmark::State& state) {
    TextBox editor;
    editor.LoadCodePage(ReadDocumentBytes(CyrillicFile(int(state.range(0))), nullptr));
    const QString out = Folder().filePath(QStringLiteral("saved-utf8.txt"));
    for (auto _ : state)
        WriteTextFile(out, EncodeUtf8(editor.Utf8View(), LineBreak::CrLf), nullptr);
    state.SetBytesProcessed(state.iterations() * editor.Utf8View().size());
}
BENCHMARK(BM_SaveFromEditor)->Apply(Sizes);

void BM_SaveFromEditorThroughUtf16(benchmark::State& state) {
    TextBox editor;
    editor.LoadCodePage(ReadDocumentBytes(CyrillicFile(int(state.range(0))), nullptr));
    const QString out = Folder().filePath(QStringLiteral("saved-utf16.txt"));
    for (auto _ : state)
        WriteTextFile(out, EncodeText(editor.Text(), LineBreak::CrLf), nullptr);
    state.SetBytesProcessed(state.iterations() * editor.Utf8View().size());
}
BENCHMARK(BM_SaveFromEditorThroughUtf16)->Apply(Sizes);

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

// The start of the character in the middle of the text: the caret never stands inside one,
// and a key there would split a character, which no user can do.
long MiddleCharacter(TextBox& editor) {
    const long half = editor.SendScintilla(QsciScintillaBase::SCI_GETLENGTH) / 2;
    return editor.SendScintilla(QsciScintillaBase::SCI_POSITIONBEFORE,
                                static_cast<unsigned long>(half + 1));
}

// A keystroke in the middle of a large document: the editor moves its gap, nothing else.
void BM_TypeOneCharacter(benchmark::State& state) {
    const QString saved = ReadDocumentText(CyrillicFile(int(state.range(0))), nullptr);
    TextBox editor;
    editor.LoadText(saved);
    const long middle = MiddleCharacter(editor);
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

// In one line of 1 / 10 / 50 MB, beside the same text in ordinary lines: Select all, the
// transform's length check (which refuses such a text), and a key in the middle of the line
// with the offsets a screen reader is sent for it (the change's, the caret's, the length).
TextBox& LoadedLine(int megabytes) {
    static int loaded = 0;
    static TextBox* editor = nullptr;
    if (loaded != megabytes) {
        delete editor;
        editor = new TextBox;
        InProgramFont(*editor);
        // Shown, as in the program: the layouts of the lines on the screen are kept.
        editor->resize(800, 600);
        editor->show();
        editor->LoadCodePage(ReadDocumentBytes(CyrillicLine(megabytes), nullptr));
        QCoreApplication::processEvents();
        loaded = megabytes;
    }
    return *editor;
}

TextBox& Loaded(bool oneLine, int megabytes) {
    return oneLine ? LoadedLine(megabytes) : LoadedEditor(megabytes);
}

// Arguments: one line (1) or lines (0), megabytes.
void LinesOrOneLine(benchmark::internal::Benchmark* b) {
    for (int oneLine : {0, 1})
        for (int megabytes : {1, 10, 50})
            b->Args({oneLine, megabytes});
    b->ArgNames({"one_line", "MB"})->Unit(benchmark::kMicrosecond);
}

// Open through the first paint of the window, as the user waits for it: one line beside the
// same text in ordinary lines. A line is laid out only where the window shows it.
void BM_OpenAndPaint(benchmark::State& state) {
    const bool oneLine = state.range(0) != 0;
    const int megabytes = int(state.range(1));
    const QString path = oneLine ? CyrillicLine(megabytes) : CyrillicFile(megabytes);
    TextBox editor;
    InProgramFont(editor);
    editor.resize(800, 600);
    editor.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        editor.LoadCodePage(ReadDocumentBytes(path, nullptr));
        editor.viewport()->repaint();
        state.PauseTiming();
        editor.LoadCodePage(QByteArray("x"));
        editor.viewport()->repaint();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenAndPaint)->Apply(LinesOrOneLine);

void BM_SelectAllCommand(benchmark::State& state) {
    TextBox& editor = Loaded(state.range(0) != 0, int(state.range(1)));
    for (auto _ : state) {
        editor.SetSelStart(0);
        editor.SetSelLength(static_cast<int>(editor.TextLength()));
    }
}
BENCHMARK(BM_SelectAllCommand)->Apply(LinesOrOneLine);

void BM_TransformRefusesTheLength(benchmark::State& state) {
    TextBox& editor = Loaded(state.range(0) != 0, int(state.range(1)));
    TempProgram program;
    mdlCrypto crypto(program);
    QFile key(crypto.KeyPath());
    key.open(QIODevice::WriteOnly);
    key.write("key\r\n");
    key.close();
    for (auto _ : state) {
        try {
            crypto.CheckTextLength(editor.TextLength());
        } catch (const Failure&) {
        }
    }
}
BENCHMARK(BM_TransformRefusesTheLength)->Apply(LinesOrOneLine);

void BM_KeyInTheMiddle(benchmark::State& state) {
    TextBox& editor = Loaded(state.range(0) != 0, int(state.range(1)));
    const long middle = MiddleCharacter(editor);
    editor.SendScintilla(QsciScintillaBase::SCI_GOTOPOS, static_cast<unsigned long>(middle));
    for (auto _ : state)
        Press(editor, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    editor.SendScintilla(QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(middle),
                         middle + long(state.iterations()));
    editor.SetSelText(QString());
}
BENCHMARK(BM_KeyInTheMiddle)->Apply(LinesOrOneLine);

void BM_KeyInTheMiddleReaderOffsets(benchmark::State& state) {
    TextBox& editor = Loaded(state.range(0) != 0, int(state.range(1)));
    QAccessibleTextInterface* reader = QAccessible::queryAccessibleInterface(&editor)->textInterface();
    const long middle = MiddleCharacter(editor);
    editor.SendScintilla(QsciScintillaBase::SCI_GOTOPOS, static_cast<unsigned long>(middle));
    for (auto _ : state) {
        Press(editor, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        // What the editor component tells a listening reader after a key: where the text
        // went in, where the caret is, and (asked by readers) how long the text is.
        benchmark::DoNotOptimize(reader->cursorPosition() - 1);
        benchmark::DoNotOptimize(reader->cursorPosition());
        benchmark::DoNotOptimize(reader->characterCount());
    }
    editor.SendScintilla(QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(middle),
                         middle + long(state.iterations()));
    editor.SetSelText(QString());
}
BENCHMARK(BM_KeyInTheMiddleReaderOffsets)->Apply(LinesOrOneLine);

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

// Paste and Copy of the whole text of 10 / 50 MB through the program's clipboard service (in this
// process, as offscreen), each beside its floor and beside the way through UTF-16 it replaced.
// Paste: the clipboard's bytes into the editor at the end (undone, untimed, after each); its
// floor the editor's own insertion of the same bytes. Copy: the selection onto the clipboard and
// read back as UTF-8, as another program takes it; its floor the selection's bytes copied out.
enum class Way { Floor, Utf8, ThroughUtf16 };

void Ways(benchmark::internal::Benchmark* b) {
    for (int way : {0, 1, 2})
        for (int megabytes : {10, 50})
            b->Args({way, megabytes});
    b->ArgNames({"floor0_utf8_1_utf16_2", "MB"})->Unit(benchmark::kMillisecond);
}

void BM_Paste(benchmark::State& state) {
    const auto way = Way(state.range(0));
    TextBox& editor = LoadedEditor(int(state.range(1)));
    const QByteArray utf8 = editor.Utf8View().toByteArray();
    QtServices services;
    services.ClipboardSetUtf8(utf8);
    for (auto _ : state) {
        editor.SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
        if (way == Way::Floor) {
            editor.SendScintilla(QsciScintillaBase::SCI_TARGETFROMSELECTION);
            editor.SendScintilla(QsciScintillaBase::SCI_REPLACETARGET,
                                 static_cast<unsigned long>(utf8.size()), utf8.constData());
        } else if (way == Way::Utf8) {
            editor.SetSelUtf8(services.ClipboardGetUtf8());
        } else {
            editor.SetSelText(QGuiApplication::clipboard()->text());
        }
        state.PauseTiming();
        editor.undo();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * utf8.size());
}
BENCHMARK(BM_Paste)->Apply(Ways);

void BM_Copy(benchmark::State& state) {
    const auto way = Way(state.range(0));
    TextBox& editor = LoadedEditor(int(state.range(1)));
    editor.SendScintilla(QsciScintillaBase::SCI_SELECTALL);
    QtServices services;
    QClipboard* clipboard = QGuiApplication::clipboard();
    for (auto _ : state) {
        if (way == Way::Floor) {
            benchmark::DoNotOptimize(editor.SelUtf8().data());
        } else if (way == Way::Utf8) {
            services.ClipboardSetUtf8(editor.SelUtf8());
            benchmark::DoNotOptimize(clipboard->mimeData()
                                         ->data(QStringLiteral("text/plain;charset=utf-8"))
                                         .constData());
        } else {
            const QString text = editor.SelText();
            clipboard->setText(text);
            if (clipboard->text() != text)
                std::abort();
            benchmark::DoNotOptimize(clipboard->text().toUtf8().data());
        }
    }
    editor.SendScintilla(QsciScintillaBase::SCI_SETEMPTYSELECTION, 0UL);
}
BENCHMARK(BM_Copy)->Apply(Ways);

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
