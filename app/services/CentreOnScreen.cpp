// SPDX-License-Identifier: GPL-3.0-or-later
#include "CentreOnScreen.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

// How long after it is shown a window may still get its frame and be moved to centre it.
constexpr int FramingTime = 2000; // ms

// The frame that the window manager put around the last window framed; nothing before that.
QMargins& LastFrame() {
    static QMargins frame;
    return frame;
}

QRect FreeArea(const QSize& size) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(QPoint(0, 0), size);
}

Sizing SizingOf(const QWidget* window) {
    return window->minimumSize() == window->maximumSize() ? Sizing::Fixed : Sizing::Sizeable;
}

QMargins FrameOf(const QWidget* window) {
    const QWindow* handle = window->windowHandle();
    return handle ? handle->frameMargins() : QMargins();
}

// Waits for the window manager to frame the window, then centres the frame, once.
class FrameCentring final : public QObject {
  public:
    explicit FrameCentring(QWidget* window) : QObject(window), window_(window) {
        window->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != window_)
            return false;
        switch (event->type()) {
        case QEvent::Show:
            // A window manager frames a window as it maps it, or never.
            QTimer::singleShot(FramingTime, this, [this] { Stop(); });
            break;
        case QEvent::Move:
        case QEvent::Paint:
        case QEvent::WindowActivate:
            if (window_->isVisible())
                CentreWhenFramed();
            break;
        default:
            break;
        }
        return false;
    }

  private:
    void CentreWhenFramed() {
        const QMargins frame = FrameOf(window_);
        if (frame.isNull())
            return;
        LastFrame() = frame;
        Stop();
        const QRect target =
            CentredClientArea(FreeArea(window_->size()), window_->size(), frame, SizingOf(window_));
        if (target != window_->geometry())
            window_->setGeometry(target);
    }

    void Stop() {
        if (window_)
            window_->removeEventFilter(this);
        deleteLater();
    }

    QPointer<QWidget> window_;
};

} // namespace

QRect CentredClientArea(const QRect& area, const QSize& size, const QMargins& frame,
                        Sizing sizing) {
    QSize framed = size.grownBy(frame);
    if (sizing == Sizing::Sizeable)
        framed = framed.boundedTo(area.size());
    QRect frameRect = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, framed, area);
    frameRect.moveTopLeft(
        {std::max(frameRect.left(), area.left()), std::max(frameRect.top(), area.top())});
    return frameRect.marginsRemoved(frame);
}

void CentreOnScreen(QWidget* window, const QSize& size) {
    window->setGeometry(CentredClientArea(FreeArea(size), size, LastFrame(), SizingOf(window)));
    new FrameCentring(window);
}
