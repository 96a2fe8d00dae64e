// SPDX-License-Identifier: GPL-3.0-or-later
#include "PrintedPages.h"

#include "app/core/Failure.h"
#include "app/services/PrintProgress.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextLayout>

#include <memory>
#include <vector>

namespace {

// A long line is laid out in pieces. The lines that start closer than this to a piece's end are
// laid out again in the next piece, with what follows them; and the next piece begins this much
// earlier, with lines already printed, which it does not print again. So both sides of each
// printed line have the context that they have in the whole line, for its breaks, its fonts and
// its shaping.
constexpr qsizetype PieceLookahead = 256;
constexpr qsizetype PieceContext = 256;

// The lines of a text printed again right after itself (the copies) are laid out once and kept
// for the next time, up to a text of this many characters (some 50 bytes of layout each).
constexpr qsizetype KeptTextChars = qsizetype(1) << 18;

// Calls `line(start, length)` for each line of a text: up to each CR LF, lone CR or lone LF,
// and the rest after the last one, which the line end after the text closes. Stops at the
// first false.
template <typename LineFunction> bool ForEachLine(const QString& text, LineFunction&& line) {
    const QChar* chars = text.constData();
    const qsizetype size = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = chars[i].unicode();
        if (c != u'\r' && c != u'\n')
            continue;
        if (!line(start, i - start))
            return false;
        if (c == u'\r' && i + 1 < size && chars[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    return line(start, size - start);
}

bool SameText(const PrintedText& a, const PrintedText& b) {
    return a.Text.constData() == b.Text.constData() && a.Text.size() == b.Text.size() &&
           a.Font == b.Font;
}

// The font as the device measures it, and the sizes of its lines.
struct DeviceFont {
    QFont Font;
    qreal LineSpacing = 0;
    qreal EmptyLineHeight = 0;
};

DeviceFont FontOnDevice(const QFont& font, QPaintDevice& device) {
    DeviceFont result{QFont(font, &device), 0, 0};
    result.LineSpacing = QFontMetricsF(result.Font, &device).lineSpacing();
    QTextLayout empty(QString(), result.Font);
    empty.beginLayout();
    QTextLine line = empty.createLine();
    line.setLineWidth(0);
    empty.endLayout();
    result.EmptyLineHeight = line.height();
    return result;
}

// Draws printed lines one below the other, going on to a new page when one is full, and tells
// the progress of each page begun.
class PageWriter {
  public:
    PageWriter(QPainter& painter, QPagedPaintDevice& device, QSizeF page, PrintProgress& progress,
               qint64 total, qsizetype pieceChars)
        : painter_(painter), device_(device), page_(page), progress_(progress), total_(total),
          pieceChars_(std::max(pieceChars, 2 * (PieceContext + PieceLookahead))) {
        option_.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        Prepare(layout_);
    }

    // The first page, which the painter began.
    bool Begin() { return progress_.Page(pageNumber_, 0.0); }

    // Each line of the text, followed by a line end; `again` when the next text is this one
    // again. False when the job was stopped.
    bool Text(const PrintedText& printed, bool again) {
        if (!fontOf_ || printed.Font != *fontOf_) {
            font_ = FontOnDevice(printed.Font, device_);
            layout_.setFont(font_.Font);
        }
        fontOf_ = &printed.Font;
        const bool reuse = keptOf_ && SameText(printed, *keptOf_);
        if (!reuse) {
            kept_.clear();
            keptOf_ = again && printed.Text.size() <= KeptTextChars ? &printed : nullptr;
        }
        size_t index = 0;
        const bool drawn = ForEachLine(printed.Text, [&](qsizetype start, qsizetype length) {
            lineStart_ = start;
            inLine_ = 0;
            const QChar* chars = printed.Text.constData() + start;
            if (!reuse)
                return keptOf_ ? KeepLine(chars, length) : Line(chars, length);
            const QTextLayout* kept = kept_[index++].get();
            return kept ? DrawLines(*kept, 0, kept->lineCount()) : Line(chars, length);
        });
        textStart_ += printed.Text.size() + 1;
        return drawn;
    }

  private:
    void Prepare(QTextLayout& layout) const {
        layout.setTextOption(option_);
        // Each line is drawn right after its layout: kept, its shaping serves the drawing too.
        layout.setCacheEnabled(true);
    }

    // A line laid out in a layout of its own, kept for the next copy; a long line is not kept.
    bool KeepLine(const QChar* chars, qsizetype length) {
        if (length == 0 || length > pieceChars_) {
            kept_.push_back(nullptr);
            return Line(chars, length);
        }
        auto layout = std::make_unique<QTextLayout>(QString(chars, length), font_.Font);
        Prepare(*layout);
        Layout(*layout);
        kept_.push_back(std::move(layout));
        return DrawLines(*kept_.back(), 0, kept_.back()->lineCount());
    }

    bool Line(const QChar* chars, qsizetype length) {
        if (length == 0) {
            if (!Room(font_.EmptyLineHeight))
                return false;
            y_ += font_.LineSpacing;
            return true;
        }
        // A long line goes piece by piece, so that its layout never takes much memory; each
        // piece takes the direction of the whole line.
        QTextOption option = option_;
        option.setTextDirection(QStringView(chars, length).isRightToLeft() ? Qt::RightToLeft
                                                                           : Qt::LeftToRight);
        layout_.setTextOption(option);
        qsizetype at = 0;   // where the next printed line starts
        qsizetype from = 0; // where its piece begins: a few printed lines earlier, as context
        qsizetype piece = pieceChars_;
        for (;;) {
            LayoutPiece(chars + from, std::min(piece, length - from));
            int first = LineStartingAt(at - from);
            if (first < 0) {
                // The context led to other breaks: the piece begins with the line itself.
                from = at;
                LayoutPiece(chars + from, std::min(piece, length - from));
                first = 0;
            }
            const qsizetype size = layout_.text().size();
            const bool last = from + size == length;
            int end = layout_.lineCount();
            if (!last) {
                // The piece's last lines are laid out again, with what follows them.
                while (end > first && layout_.lineAt(end - 1).textStart() > size - PieceLookahead)
                    --end;
                if (--end <= first) {
                    // Too few lines in the piece: it grows until it holds enough.
                    piece *= 2;
                    continue;
                }
            }
            inLine_ = at;
            if (!DrawLines(layout_, first, end))
                return false;
            if (last)
                return true;
            const qsizetype next = layout_.lineAt(end).textStart();
            int context = end - 1;
            while (context > 0 && layout_.lineAt(context).textStart() > next - PieceContext)
                --context;
            at = from + next;
            from += layout_.lineAt(context).textStart();
            piece = pieceChars_;
        }
    }

    void LayoutPiece(const QChar* chars, qsizetype size) {
        layout_.setText(QString::fromRawData(chars, size));
        Layout(layout_);
    }

    void Layout(QTextLayout& layout) const {
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
            line.setLineWidth(page_.width());
        layout.endLayout();
    }

    // The index of the laid-out line that starts at `position`, or -1.
    int LineStartingAt(qsizetype position) const {
        for (int i = 0; i < layout_.lineCount(); ++i) {
            const qsizetype start = layout_.lineAt(i).textStart();
            if (start >= position)
                return start == position ? i : -1;
        }
        return -1;
    }

    bool DrawLines(const QTextLayout& layout, int first, int end) {
        for (int i = first; i < end; ++i) {
            const QTextLine line = layout.lineAt(i);
            if (!Room(line.height()))
                return false;
            line.draw(&painter_, QPointF(0, y_ - line.y()));
            y_ += font_.LineSpacing;
        }
        return true;
    }

    // Makes room for a line of `height` on this page or, when it is full, on the next one.
    bool Room(qreal height) {
        if (y_ <= 0 || y_ + height <= page_.height())
            return true;
        if (!device_.newPage())
            throw Failure(ErrorNumber::PrinterError);
        y_ = 0;
        ++pageNumber_;
        const double done = double(textStart_ + lineStart_ + inLine_);
        return progress_.Page(pageNumber_, total_ > 0 ? done / double(total_) : 1.0);
    }

    QPainter& painter_;
    QPagedPaintDevice& device_;
    QSizeF page_;
    PrintProgress& progress_;
    qint64 total_;
    qsizetype pieceChars_;
    QTextOption option_;
    QTextLayout layout_;
    const QFont* fontOf_ = nullptr;
    DeviceFont font_;
    // The lines of the text last printed, when it is printed again next; null for a line
    // that is laid out anew each time.
    const PrintedText* keptOf_ = nullptr;
    std::vector<std::unique_ptr<QTextLayout>> kept_;
    // How far the job has come, in characters: the texts before the current one, each with its
    // line end, then the start of the current line in its text and the start of its piece.
    qint64 textStart_ = 0;
    qsizetype lineStart_ = 0;
    qsizetype inLine_ = 0;
    int pageNumber_ = 1;
    qreal y_ = 0;
};

} // namespace

bool DrawPrintedTexts(QPainter& painter, QPagedPaintDevice& device, QSizeF page,
                      const QList<PrintedText>& texts, PrintProgress& progress,
                      qsizetype pieceChars) {
    qint64 total = 0;
    for (const PrintedText& printed : texts)
        total += printed.Text.size() + 1;
    PageWriter writer(painter, device, page, progress, total, pieceChars);
    if (!writer.Begin())
        return false;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const bool again = i + 1 < texts.size() && SameText(texts[i], texts[i + 1]);
        if (!writer.Text(texts[i], again))
            return false;
    }
    return true;
}
