// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QMargins;
class QRect;
class QSize;
class QWidget;

// Gives a window the size and a place in the middle of the screen's free area: its frame, as
// the window manager draws it, is centred. The frame is known once a window has been framed:
// until then the window is placed with the frame that the last one had, and moved once its own
// is known.
void CentreOnScreen(QWidget* window, const QSize& size);

// Where a client area of `size` goes so that its frame is centred in `area`.
QRect CentredClientArea(const QRect& area, const QSize& size, const QMargins& frame);
