// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFontMetricsF>
#include <QLabel>

#include <cmath>

// Shrinks a one-line label's font, a quarter point at a time, until its caption fits the label's
// width: in a face wider than the one the window was laid out for, the caption stays whole.
inline void FitCaptionToWidth(QLabel& label) {
    QFont font = label.font();
    const qreal width = label.contentsRect().width();
    auto fits = [&] {
        return std::ceil(QFontMetricsF(font).horizontalAdvance(label.text())) <= width;
    };
    constexpr qreal smallest = 6; // still a caption, whatever the face
    while (!fits() && font.pointSizeF() - 0.25 >= smallest)
        font.setPointSizeF(font.pointSizeF() - 0.25);
    label.setFont(font);
}
