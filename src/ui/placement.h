#pragma once
// Where the window opens: the stored frame when a person can see it and
// take hold of its title bar, else the first run's frame.

#include "settings/stored_state.h"

#include <QList>
#include <QRect>
#include <QSize>

namespace ondrilo::ui {

// The height of the strip at the top of a frame where its title bar is; at
// least part of it must lie on a screen.
inline constexpr int kTitleBarStrip = 30;
// How much of that strip's width must be on the screen to drag the window.
inline constexpr int kGrabWidth = 80;

// `areas`: the available area of every screen. A stored frame whose numbers
// do not make a rectangle in 32 bits, that is smaller than `minimum`, or whose
// title bar is on no screen gets the defaults; one larger than its screen
// is fitted to that screen.
QRect openingFrame(const settings::Placement& stored, const QList<QRect>& areas, const QSize& minimum);

}  // namespace ondrilo::ui

class QWidget;

namespace ondrilo::ui {

// Puts the window's outer frame where it was asked to be. Qt sizes the inner
// window, and the outer frame is known only once the window manager has
// framed the window: the frame is applied again then, at the latest at the
// first activation.
class WindowPlacement {
public:
    explicit WindowPlacement(QWidget& window) : window_(window) {}
    void open(const QRect& frame);
    // The window was shown, activated, moved or resized: its frame may be
    // known now.
    void frameMayBeKnown();
    bool pending() const { return pending_; }

private:
    QWidget& window_;
    QRect wanted_;
    QSize appliedFrame_;
    bool applied_ = false;
    bool pending_ = false;
};

}  // namespace ondrilo::ui
