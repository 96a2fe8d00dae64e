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

// Whether a window may be given another size than the one it asks for.
enum class Sizing { Sizeable, Fixed };

// Where a client area of `size` goes so that its frame is centred in `area`. A frame that would
// not fit stays inside the area all the same: a sizeable window is made smaller, a fixed one keeps
// its size with its frame's top left corner (the title bar) in the area.
QRect CentredClientArea(const QRect& area, const QSize& size, const QMargins& frame, Sizing sizing);
