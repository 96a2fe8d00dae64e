// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QSize;
class QWidget;

// Gives a window the size and a place in the middle of the screen's free area.
void CentreOnScreen(QWidget* window, const QSize& size);
