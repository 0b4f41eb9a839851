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

// The window's outer frame as Qt reports it (`reported`), unless that is
// smaller than the window inside it (`inner`): while a window manager
// frames or reframes a window, Qt can report a frame of 1 by 1 (seen under
// load, and then kept until the next move). The frame is then the window
// with the frame edges last known around it, where Qt put its corner.
QRect outerFrame(const QRect& reported, const QRect& inner, const QSize& knownFrame);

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
    // The outer frame to store: see outerFrame().
    QRect frame() const;

private:
    QWidget& window_;
    QRect wanted_;
    QSize appliedFrame_;
    QSize knownFrame_;  // the last frame edges Qt reported that could be real
    bool applied_ = false;
    bool pending_ = false;
};

}  // namespace ondrilo::ui
