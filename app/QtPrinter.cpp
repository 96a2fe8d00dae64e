// SPDX-License-Identifier: GPL-3.0-or-later
#include "QtPrinter.h"

#include "app/Failure.h"

#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <QTextLayout>

void QtPrinter::SetFontName(const QString& name) {
    font_.setFamily(name);
}

void QtPrinter::SetFontSize(float points) {
    font_.setPointSizeF(points);
}

void QtPrinter::Print(const QString& text) {
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    for (const QString& line : text.split(lineEnd))
        lines_.append({line, font_});
}

void QtPrinter::EndDoc() {
    const QList<Line> lines = std::exchange(lines_, {});
    QPainter painter;
    if (!painter.begin(&printer_))
        throw Failure(ErrorNumber::PrinterError);
    const QRectF page = printer_.pageRect(QPrinter::DevicePixel);
    const qreal width = page.width();
    const qreal height = page.height();
    qreal y = 0;
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    for (const Line& line : lines) {
        const QFont font(line.Font, painter.device());
        const QFontMetricsF metrics(font, painter.device());
        QTextLayout layout(line.Text, font, painter.device());
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine textLine = layout.createLine(); textLine.isValid();
             textLine = layout.createLine())
            textLine.setLineWidth(width);
        layout.endLayout();
        if (layout.lineCount() == 0) {
            // An empty line still takes the height of one line.
            y += metrics.lineSpacing();
            continue;
        }
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine textLine = layout.lineAt(i);
            if (y > 0 && y + textLine.height() > height) {
                if (!printer_.newPage())
                    throw Failure(ErrorNumber::PrinterError);
                y = 0;
            }
            textLine.draw(&painter, QPointF(0, y - textLine.y()));
            y += metrics.lineSpacing();
        }
    }
    if (!painter.end() || printer_.printerState() == QPrinter::Error)
        throw Failure(ErrorNumber::PrinterError);
}
