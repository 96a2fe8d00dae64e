// SPDX-License-Identifier: GPL-3.0-or-later
#include "TextBox.h"

#include "app/core/CodePage.h"
#include "app/core/ValidUtf8.h"
#include "app/services/ReportFailure.h"

#include <ILoader.h>
#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QFont>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

namespace {

// The editing commands a plain text box has; the editor's other bindings (duplicate line,
// transpose, change case, zoom, overtype, ...) are removed so no key does anything surprising.
constexpr std::array KeptCommands = {
    QsciCommand::LineDown,       QsciCommand::LineDownExtend,
    QsciCommand::LineUp,         QsciCommand::LineUpExtend,
    QsciCommand::LineScrollDown, QsciCommand::LineScrollUp,
    QsciCommand::CharLeft,       QsciCommand::CharLeftExtend,
    QsciCommand::CharRight,      QsciCommand::CharRightExtend,
    QsciCommand::WordLeft,       QsciCommand::WordLeftExtend,
    QsciCommand::WordRight,      QsciCommand::WordRightExtend,
    QsciCommand::Home,           QsciCommand::HomeExtend,
    QsciCommand::VCHome,         QsciCommand::VCHomeExtend,
    QsciCommand::LineEnd,        QsciCommand::LineEndExtend,
    QsciCommand::DocumentStart,  QsciCommand::DocumentStartExtend,
    QsciCommand::DocumentEnd,    QsciCommand::DocumentEndExtend,
    QsciCommand::PageUp,         QsciCommand::PageUpExtend,
    QsciCommand::PageDown,       QsciCommand::PageDownExtend,
    QsciCommand::Delete,         QsciCommand::DeleteBack,
    QsciCommand::DeleteWordLeft, QsciCommand::DeleteWordRight,
    QsciCommand::SelectAll,      QsciCommand::SelectionCut,
    QsciCommand::SelectionCopy,  QsciCommand::Paste,
    QsciCommand::Newline,        QsciCommand::Tab,
    QsciCommand::Cancel,         QsciCommand::Undo,
    QsciCommand::Redo,
};

TextBox::FaultHook& Hook() {
    static TextBox::FaultHook hook;
    return hook;
}

void Step(const char* step) {
    if (Hook())
        Hook()(step);
}

// One reference to a Scintilla document, released when it goes.
class DocumentRef {
  public:
    DocumentRef(QsciScintillaBase& editor, long document) : editor_(editor), document_(document) {}
    ~DocumentRef() {
        if (document_)
            editor_.SendScintilla(QsciScintillaBase::SCI_RELEASEDOCUMENT, 0UL, document_);
    }
    DocumentRef(const DocumentRef&) = delete;
    DocumentRef& operator=(const DocumentRef&) = delete;
    long Get() const { return document_; }

  private:
    QsciScintillaBase& editor_;
    long document_;
};

// The text is handed to the loader in pieces of this many bytes, so that a failure can strike
// between them too.
constexpr qsizetype Piece = qsizetype(16) << 20;

// A new document of about `size` bytes of UTF-8, which `fill` adds to the loader, built without
// touching any shown document. The loader is made by an editor of its own, since making one
// resets the display state of the editor that makes it.
long BuildDocument(qsizetype size, const std::function<void(ILoader&)>& fill) {
    static QsciScintillaBase* maker = [] {
        auto* editor = new QsciScintillaBase;
        // Its loaders' documents keep the UTF-16 line index from the start.
        editor->SendScintilla(
            QsciScintillaBase::SCI_ALLOCATELINECHARACTERINDEX,
            static_cast<unsigned long>(QsciScintillaBase::SC_LINECHARACTERINDEX_UTF16));
        return editor;
    }();
    // Room beyond the text, so that the first keys typed do not move the whole text to a larger
    // buffer.
    const qsizetype room = size / 8 + 64 * 1024;
    auto* loader = reinterpret_cast<ILoader*>(maker->SendScintilla(
        QsciScintillaBase::SCI_CREATELOADER, static_cast<unsigned long>(size + room),
        long(QsciScintillaBase::SC_DOCUMENTOPTION_STYLES_NONE)));
    if (!loader)
        throw std::bad_alloc();
    try {
        fill(*loader);
        Step("load");
    } catch (...) {
        loader->Release();
        throw;
    }
    return reinterpret_cast<long>(loader->ConvertToDocument());
}

void Add(ILoader& loader, const char* data, qsizetype length) {
    if (loader.AddData(data, length) != QsciScintillaBase::SC_STATUS_OK)
        throw std::bad_alloc();
}

// The messages sent while it lives are one edit of the editor's: when one of them fails, the
// editor rolls back everything they did as it ends, text, undo history, selection and view.
class OneEdit {
  public:
    explicit OneEdit(QsciScintillaBase& editor) : editor_(editor) {
        editor_.SendScintilla(QsciScintillaBase::SCI_BEGINUNDOACTION);
    }
    ~OneEdit() { editor_.SendScintilla(QsciScintillaBase::SCI_ENDUNDOACTION); }
    OneEdit(const OneEdit&) = delete;
    OneEdit& operator=(const OneEdit&) = delete;

  private:
    QsciScintillaBase& editor_;
};

} // namespace

void TextBox::SetFaultHook(FaultHook hook) {
    Hook() = std::move(hook);
}

TextBox::TextBox(QWidget* parent) : QsciScintilla(parent) {
    // A plain text box has no styling: a document without a style byte per character holds a
    // large text in half the memory. (QScintilla keeps its own reference to the document it
    // made, and releases it when the box goes.)
    const long plain = SendScintilla(SCI_CREATEDOCUMENT, 0UL, long(SC_DOCUMENTOPTION_STYLES_NONE));
    SendScintilla(SCI_SETDOCPOINTER, 0UL, plain);
    SendScintilla(SCI_RELEASEDOCUMENT, 0UL, plain);
    ConfigureDocument();
    setWrapMode(QsciScintilla::WrapNone);
    // The layouts of the lines on the screen are kept, not only the caret's: a long line is
    // laid out once, not again each time the caret leaves it or another line is drawn.
    SendScintilla(SCI_SETLAYOUTCACHE, long(SC_CACHE_PAGE));
    SendScintilla(SCI_SETPASTECONVERTENDINGS, 0UL);
    for (int margin = 0; margin < 5; ++margin)
        setMarginWidth(margin, 0);
    // Drag and drop would convert line ends; a plain text box takes no drops.
    viewport()->setAcceptDrops(false);
    setAcceptDrops(false);

    QsciCommandSet* commands = standardCommands();
    for (QsciCommand* command : commands->commands()) {
        if (std::find(KeptCommands.begin(), KeptCommands.end(), command->command()) ==
            KeptCommands.end()) {
            command->setKey(0);
            command->setAlternateKey(0);
        }
    }

    ApplyPalette();
    // Like a plain text box, the selection shows only while the editor has the focus.
    SendScintilla(SCI_HIDESELECTION, 1UL);
    connect(this, &QsciScintilla::textChanged, this, &TextBox::Change);
}

template <typename Handling> bool TextBox::Handled(Handling handling) {
    if (!services_)
        return handling();
    // An event whose handling failed counts as taken.
    bool handled = true;
    std::optional<Failure> failure = RunCatching([&] { handled = handling(); });
    if (!failure || reportDue_)
        return handled;
    // Not shown at once: a modal message inside the editor's own handling (a paint, a mouse
    // press that the editor tracks) would run the event loop there.
    reportDue_ = true;
    if (RunCatching([this, &failure] {
            QMetaObject::invokeMethod(
                this,
                [this, shown = std::move(*failure)] {
                    reportDue_ = false;
                    ReportFailureIfAble(*services_, shown);
                },
                Qt::QueuedConnection);
        }))
        reportDue_ = false;
    return handled;
}

bool TextBox::event(QEvent* event) {
    return Handled([this, event] { return QsciScintilla::event(event); });
}

bool TextBox::viewportEvent(QEvent* event) {
    return Handled([this, event] { return QsciScintilla::viewportEvent(event); });
}

void TextBox::ApplyPalette() {
    const QPalette& p = palette();
    setColor(p.color(QPalette::Text));
    setPaper(p.color(QPalette::Base));
    setSelectionForegroundColor(p.color(QPalette::HighlightedText));
    setSelectionBackgroundColor(p.color(QPalette::Highlight));
    setCaretForegroundColor(p.color(QPalette::Text));
}

void TextBox::changeEvent(QEvent* event) {
    QsciScintilla::changeEvent(event);
    // A dark theme, or any palette set later, reaches the text and the caret too.
    if (event->type() == QEvent::PaletteChange)
        ApplyPalette();
}

void TextBox::focusInEvent(QFocusEvent* event) {
    SendScintilla(SCI_HIDESELECTION, 0UL);
    QsciScintilla::focusInEvent(event);
}

void TextBox::focusOutEvent(QFocusEvent* event) {
    // A menu opened over the editor leaves its selection in sight.
    if (event->reason() != Qt::PopupFocusReason)
        SendScintilla(SCI_HIDESELECTION, 1UL);
    QsciScintilla::focusOutEvent(event);
}

void TextBox::wheelEvent(QWheelEvent* event) {
    // The font is fixed: Ctrl with the wheel scrolls as the wheel alone does, and never zooms.
    if (event->modifiers() & Qt::ControlModifier) {
        QWheelEvent plain(event->position(), event->globalPosition(), event->pixelDelta(),
                          event->angleDelta(), event->buttons(),
                          event->modifiers() & ~Qt::ControlModifier, event->phase(),
                          event->inverted(), event->source());
        QsciScintillaBase::wheelEvent(&plain);
        event->setAccepted(plain.isAccepted());
        return;
    }
    QsciScintillaBase::wheelEvent(event);
}

void TextBox::ConfigureDocument() {
    setUtf8(true);
    // Positions in 16-bit characters come from the UTF-16 line index: a line's start is looked
    // up and only that line is counted, so no position costs more as the document grows.
    SendScintilla(SCI_ALLOCATELINECHARACTERINDEX,
                  static_cast<unsigned long>(SC_LINECHARACTERINDEX_UTF16));
    setEolMode(QsciScintilla::EolWindows);
}

void TextBox::ShowDocument(long document) {
    const long present = SendScintilla(SCI_GETDOCPOINTER);
    SendScintilla(SCI_ADDREFDOCUMENT, 0UL, present);
    const DocumentRef keep(*this, present);
    SendScintilla(SCI_SETDOCPOINTER, 0UL, document);
    try {
        ConfigureDocument();
        Step("show");
    } catch (...) {
        SendScintilla(SCI_SETDOCPOINTER, 0UL, present);
        throw;
    }
}

void TextBox::ReleaseKey(QKeyCombination key) {
    const int combined = key.toCombined();
    while (QsciCommand* command = standardCommands()->boundTo(combined)) {
        if (command->key() == combined)
            command->setKey(0);
        if (command->alternateKey() == combined)
            command->setAlternateKey(0);
    }
}

void TextBox::SetFontFace(const QString& family, qreal points) {
    QFont font(family);
    font.setPointSizeF(points);
    font.setWeight(QFont::Normal);
    setFont(font);
}

QString TextBox::Text() const {
    return QString::fromUtf8(Utf8View());
}

void TextBox::SetText(const QString& text) {
    ReplaceAll(text.toUtf8());
}

void TextBox::ReplaceAll(const QByteArray& utf8) {
    const OneEdit edit(*this);
    Step("replace");
    SendScintilla(SCI_SETTARGETRANGE, 0UL, SendScintilla(SCI_GETLENGTH));
    SendScintilla(SCI_REPLACETARGET, static_cast<unsigned long>(utf8.size()), utf8.constData());
    SendScintilla(SCI_GOTOPOS, 0UL);
}

void TextBox::LoadText(const QString& text) {
    LoadUtf8(text.toUtf8());
}

void TextBox::LoadUtf8(QByteArrayView utf8) {
    ShowLoaded(BuildDocument(utf8.size(), [utf8](ILoader& loader) {
        for (qsizetype at = 0; at < utf8.size(); at += Piece) {
            Step("load");
            Add(loader, utf8.data() + at, std::min(Piece, utf8.size() - at));
        }
    }));
}

void TextBox::LoadCodePage(QByteArrayView bytes) {
    ShowLoaded(BuildDocument(CodePage::Utf8LengthBound(bytes), [bytes](ILoader& loader) {
        // Converted a little at a time into a buffer that stays in the processor's cache, and
        // from there into the document, which is the only full copy made.
        constexpr qsizetype Chunk = 64 * 1024;
        std::vector<char> utf8(std::size_t(CodePage::Utf8Room(Chunk)));
        for (qsizetype at = 0; at < bytes.size(); at += Chunk) {
            if (at % Piece == 0)
                Step("load");
            const qsizetype n = std::min(Chunk, bytes.size() - at);
            Add(loader, utf8.data(), CodePage::ToUtf8Into(bytes.sliced(at, n), utf8.data()));
        }
    }));
}

void TextBox::ShowLoaded(long document) {
    const DocumentRef loaded(*this, document);
    ShowDocument(loaded.Get());
    // A new document collects undo from its first edit on and starts saved.
    SendScintilla(SCI_SETUNDOCOLLECTION, 1UL);
    SendScintilla(SCI_EMPTYUNDOBUFFER);
    MarkSaved();
    emit Change();
}

void TextBox::MarkSaved() {
    SendScintilla(SCI_SETSAVEPOINT);
}

bool TextBox::EditedSinceMarked() const {
    return SendScintilla(SCI_GETMODIFY) != 0;
}

QByteArrayView TextBox::Utf8View() const {
    const long length = SendScintilla(SCI_GETLENGTH);
    const auto* bytes = reinterpret_cast<const char*>(SendScintilla(SCI_GETCHARACTERPOINTER));
    return QByteArrayView(bytes, length);
}

qsizetype TextBox::TextLength() const {
    // The index's start of the line after the last is the length: nothing is counted.
    return SendScintilla(SCI_INDEXPOSITIONFROMLINE,
                         static_cast<unsigned long>(SendScintilla(SCI_GETLINECOUNT)),
                         SC_LINECHARACTERINDEX_UTF16);
}

long TextBox::BytePosition(qsizetype units) const {
    // The end, and anything past it, is the byte length, however long the last line.
    if (units >= TextLength())
        return SendScintilla(SCI_GETLENGTH);
    const auto line = static_cast<unsigned long>(SendScintilla(
        SCI_LINEFROMINDEXPOSITION, static_cast<unsigned long>(units), SC_LINECHARACTERINDEX_UTF16));
    const long lineStart = SendScintilla(SCI_POSITIONFROMLINE, line);
    const long lineUnits =
        SendScintilla(SCI_INDEXPOSITIONFROMLINE, line, SC_LINECHARACTERINDEX_UTF16);
    if (units <= lineUnits)
        return lineStart;
    const long position =
        SendScintilla(SCI_POSITIONRELATIVECODEUNITS, static_cast<unsigned long>(lineStart),
                      long(units - lineUnits));
    // Where the editor finds no such position, the end.
    return position > 0 ? position : SendScintilla(SCI_GETLENGTH);
}

qsizetype TextBox::Units(long bytePosition) const {
    if (bytePosition >= SendScintilla(SCI_GETLENGTH))
        return TextLength();
    const auto line = static_cast<unsigned long>(
        SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(bytePosition)));
    const long lineStart = SendScintilla(SCI_POSITIONFROMLINE, line);
    return SendScintilla(SCI_INDEXPOSITIONFROMLINE, line, SC_LINECHARACTERINDEX_UTF16) +
           SendScintilla(SCI_COUNTCODEUNITS, static_cast<unsigned long>(lineStart), bytePosition);
}

QString TextBox::SelText() const {
    return QString::fromUtf8(SelUtf8());
}

QByteArray TextBox::SelUtf8() const {
    const long start = SendScintilla(SCI_GETSELECTIONSTART);
    const long end = SendScintilla(SCI_GETSELECTIONEND);
    // The range's copy ends with a NUL: room for it, then cut off.
    QByteArray buffer(end - start + 1, Qt::Uninitialized);
    SendScintilla(SCI_GETTEXTRANGE, start, end, buffer.data());
    buffer.truncate(end - start);
    return buffer;
}

void TextBox::SetSelText(const QString& text) {
    ReplaceSelection(Fitted(text).toUtf8());
}

void TextBox::SetSelUtf8(QByteArrayView utf8) {
    // Only a maximum length needs the text counted in 16-bit characters, and only invalid
    // UTF-8 (from another program) needs reading as QString reads it, so that the editor holds
    // the text that QString makes of it.
    if (maxLength_ > 0 || !IsValidUtf8(utf8))
        ReplaceSelection(Fitted(QString::fromUtf8(utf8)).toUtf8());
    else
        ReplaceSelection(utf8);
}

void TextBox::ReplaceSelection(QByteArrayView utf8) {
    const OneEdit edit(*this);
    SendScintilla(SCI_TARGETFROMSELECTION);
    // The editor takes no null pointer, not even for no text.
    SendScintilla(SCI_REPLACETARGET, static_cast<unsigned long>(utf8.size()),
                  utf8.isEmpty() ? "" : utf8.data());
    SendScintilla(SCI_GOTOPOS, static_cast<unsigned long>(SendScintilla(SCI_GETTARGETEND)));
}

int TextBox::SelStart() const {
    return static_cast<int>(Units(SendScintilla(SCI_GETSELECTIONSTART)));
}

void TextBox::SetSelStart(int start) {
    const long position = BytePosition(start);
    SendScintilla(SCI_SETSEL, static_cast<unsigned long>(position), position);
}

int TextBox::SelLength() const {
    return static_cast<int>(Units(SendScintilla(SCI_GETSELECTIONEND)) -
                            Units(SendScintilla(SCI_GETSELECTIONSTART)));
}

void TextBox::SelectAll() {
    SendScintilla(SCI_SETSEL, 0UL, SendScintilla(SCI_GETLENGTH));
}

void TextBox::SetSelLength(int length) {
    const long start = SendScintilla(SCI_GETSELECTIONSTART);
    const long end = BytePosition(Units(start) + length);
    SendScintilla(SCI_SETSEL, static_cast<unsigned long>(start), end);
}

qsizetype TextBox::Room() const {
    if (maxLength_ <= 0)
        return std::numeric_limits<qsizetype>::max();
    return std::max<qsizetype>(0, maxLength_ - (TextLength() - SelLength()));
}

QString TextBox::Fitted(const QString& text) const {
    const qsizetype room = Room();
    if (text.size() <= room)
        return text;
    qsizetype keep = room;
    // Never keep half of a surrogate pair.
    if (keep > 0 && text[keep - 1].isHighSurrogate())
        --keep;
    return text.left(keep);
}

QByteArray TextBox::fromMimeData(const QMimeData* source, bool& rectangular) const {
    const QByteArray utf8 = QsciScintilla::fromMimeData(source, rectangular);
    if (maxLength_ <= 0)
        return utf8;
    return Fitted(QString::fromUtf8(utf8)).toUtf8();
}

void TextBox::contextMenuEvent(QContextMenuEvent* event) {
    emit ContextMenuWanted(event->globalPos());
    event->accept();
}

void TextBox::keyPressEvent(QKeyEvent* event) {
    if (tabMovesFocus_ && (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) &&
        !(event->modifiers() & Qt::ControlModifier)) {
        QWidget::focusNextPrevChild(event->key() == Qt::Key_Tab &&
                                    !(event->modifiers() & Qt::ShiftModifier));
        event->accept();
        return;
    }
    // No menu has access keys, so Alt with a letter, digit or sign types nothing, as in a text
    // box whose menus have none. (Ctrl with Alt is left alone: some layouts type with it.)
    if ((event->modifiers() & Qt::AltModifier) && !(event->modifiers() & Qt::ControlModifier) &&
        !event->text().isEmpty() && event->text()[0].isPrint()) {
        event->ignore();
        return;
    }
    // Typing stops at the maximum length; Enter would add a CR LF.
    if (maxLength_ > 0) {
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        const QString typed = event->text();
        const qsizetype adds =
            enter ? 2 : (!typed.isEmpty() && typed[0].isPrint() ? typed.size() : 0);
        if (adds > 0 && !(event->modifiers() & Qt::ControlModifier) && adds > Room()) {
            event->accept();
            return;
        }
    }
    QsciScintilla::keyPressEvent(event);
}

void TextBox::inputMethodEvent(QInputMethodEvent* event) {
    if (maxLength_ > 0 && !event->commitString().isEmpty()) {
        const QString fitted = Fitted(event->commitString());
        if (fitted != event->commitString()) {
            QInputMethodEvent shortened(event->preeditString(), event->attributes());
            shortened.setCommitString(fitted, event->replacementStart(),
                                      event->replacementLength());
            QsciScintilla::inputMethodEvent(&shortened);
            return;
        }
    }
    QsciScintilla::inputMethodEvent(event);
}
