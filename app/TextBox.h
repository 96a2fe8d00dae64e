// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <Qsci/qsciscintilla.h>

#include <QString>
#include <QStringView>

#include <functional>

class Services;

// A plain multi-line text box on QScintilla. It holds every text exactly: what is put in comes
// back character for character, U+0000, lone CR and lone LF included, and control codes are shown
// as labelled blocks. Positions and lengths count 16-bit characters, a CR LF as two.
class TextBox final : public QsciScintilla {
    Q_OBJECT

  public:
    explicit TextBox(QWidget* parent = nullptr);

    QString Text() const;
    // Replaces the whole text as one edit that can be undone; the caret goes to the start. Like
    // every change of the text below, it either completes or changes nothing: memory running
    // out on the way (std::bad_alloc) leaves the text, its undo history and the view as they were.
    void SetText(const QString& text);
    // Replaces the whole text as a document just loaded: the undo history starts afresh and the
    // text is marked as saved. The new text is built in a document of its own and shown only
    // once it is whole: a failure on the way (std::bad_alloc) leaves the editor as it was.
    void LoadText(const QString& text);
    // The same for a text given as UTF-8.
    void LoadUtf8(QByteArrayView utf8);
    // The same for a text given as code-page bytes, converted on the way in.
    void LoadCodePage(QByteArrayView bytes);
    // Marks the present text as the saved one.
    void MarkSaved();
    // Whether any edit since the last mark remains (an edit undone back to the mark does not).
    bool EditedSinceMarked() const;
    qsizetype TextLength() const;
    // The editor's own UTF-8 bytes, valid until the next change of the text.
    QByteArrayView Utf8View() const;

    QString SelText() const;
    // The selection's UTF-8, as the editor holds it.
    QByteArray SelUtf8() const;
    // Replaces the selection, or inserts at the caret; the caret ends after the new text.
    void SetSelText(const QString& text);
    // The same for a text given as UTF-8.
    void SetSelUtf8(QByteArrayView utf8);
    int SelStart() const;
    // Puts the caret at `start`, with nothing selected.
    void SetSelStart(int start);
    int SelLength() const;
    // Selects `length` characters from the selection start.
    void SetSelLength(int length);
    // Selects the whole text, the caret at its end.
    void SelectAll();

    void SetFontFace(const QString& family, qreal points);
    // At most this many 16-bit characters, whether typed, pasted or put in place of the
    // selection; 0 for no limit. An assigned whole text is kept whole.
    void SetMaxLength(int length) { maxLength_ = length; }
    // Tab and Shift+Tab move the focus instead of inserting a tab.
    void SetTabMovesFocus(bool moves) { tabMovesFocus_ = moves; }
    // Frees a key for the window's menu: the editor no longer claims it.
    void ReleaseKey(QKeyCombination key);
    // A failure in the editor's own handling of an event (memory running out as a key adds to a
    // large text) is shown through `services` once the event is over; it never reaches Qt's
    // event loop, which would end the program.
    void ReportFailuresTo(Services& services) { services_ = &services; }

    // For tests: called at each step of a whole-text replacement ("load", "show", "replace");
    // throwing std::bad_alloc there stands for memory running out at that step.
    using FaultHook = std::function<void(const char* step)>;
    static void SetFaultHook(FaultHook hook);

  signals:
    // The text changed, by typing, pasting, deleting or assignment.
    void Change();
    void ContextMenuWanted(const QPoint& globalPos);

  protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QByteArray fromMimeData(const QMimeData* source, bool& rectangular) const override;

  private:
    // How many characters the maximum length still allows in place of the selection.
    qsizetype Room() const;
    void ReplaceAll(const QByteArray& utf8);
    void ReplaceSelection(QByteArrayView utf8);
    // Shows a document just built as the loaded text; releases it when done.
    void ShowLoaded(long document);
    // What every document the editor shows needs: UTF-8, CR LF on Enter, the UTF-16 line index.
    void ConfigureDocument();
    // Text, background, selection and caret in the colours of the widget's palette.
    void ApplyPalette();
    // Shows `document` in place of the present one; on a failure the present one stays.
    void ShowDocument(long document);
    QString Fitted(const QString& text) const;
    // Byte positions and 16-bit positions, converted through the UTF-16 line index.
    long BytePosition(qsizetype units) const;
    qsizetype Units(long bytePosition) const;

    // Runs the handling of an event, its failure shown as ReportFailuresTo says.
    template <typename Handling> bool Handled(Handling handling);

    int maxLength_ = 0;
    bool tabMovesFocus_ = false;
    Services* services_ = nullptr;
    // A failure is on its way to the user; later ones until then say nothing new.
    bool reportDue_ = false;
};
