#include "ui/placement.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

namespace ondrilo::ui {
namespace {

// Rectangles in 64 bits: a stored frame may hold any 32-bit numbers, and
// QRect's own arithmetic overflows near the ends of the int range.
struct Span {
    std::int64_t left, top, width, height;
    std::int64_t right() const { return left + width; }
    std::int64_t bottom() const { return top + height; }
};

Span spanOf(const QRect& r)
{
    return {r.left(), r.top(), r.width(), r.height()};
}

Span intersection(const Span& a, const Span& b)
{
    const std::int64_t left = std::max(a.left, b.left), top = std::max(a.top, b.top);
    const std::int64_t right = std::min(a.right(), b.right()), bottom = std::min(a.bottom(), b.bottom());
    return {left, top, std::max<std::int64_t>(0, right - left), std::max<std::int64_t>(0, bottom - top)};
}

std::optional<Span> soundFrame(const settings::Placement& p, const QSize& minimum)
{
    const Span frame{p.left, p.top, p.width, p.height};
    constexpr std::int64_t kMax = std::numeric_limits<int>::max();
    if (frame.width < minimum.width() || frame.height < minimum.height() || frame.right() > kMax ||
        frame.bottom() > kMax)
        return std::nullopt;
    return frame;
}

// The screen area that holds most of the frame's title bar, if one holds
// enough of it to take hold of.
std::optional<Span> screenOfTitleBar(const Span& frame, const QList<QRect>& areas)
{
    const Span strip{frame.left, frame.top, frame.width, kTitleBarStrip};
    std::optional<Span> best;
    std::int64_t bestSize = 0;
    for (const QRect& r : areas) {
        const Span area = spanOf(r);
        const Span visible = intersection(strip, area);
        const std::int64_t size = visible.width * visible.height;
        if (visible.width >= std::min<std::int64_t>(frame.width, kGrabWidth) && size > bestSize) {
            best = area;
            bestSize = size;
        }
    }
    return best;
}

QRect fitted(Span frame, const Span& area)
{
    if (frame.width > area.width || frame.height > area.height) {
        frame.width = std::min(frame.width, area.width);
        frame.height = std::min(frame.height, area.height);
        frame.left = std::clamp(frame.left, area.left, area.right() - frame.width);
        frame.top = std::clamp(frame.top, area.top, area.bottom() - frame.height);
    }
    // Checked above: every number now fits an int.
    return QRect(static_cast<int>(frame.left), static_cast<int>(frame.top), static_cast<int>(frame.width),
                 static_cast<int>(frame.height));
}

}  // namespace

QRect openingFrame(const settings::Placement& stored, const QList<QRect>& areas, const QSize& minimum)
{
    for (const settings::Placement& p : {stored, settings::Placement{}}) {
        const std::optional<Span> frame = soundFrame(p, minimum);
        if (!frame)
            continue;
        if (const std::optional<Span> area = screenOfTitleBar(*frame, areas))
            return fitted(*frame, *area);
    }
    // Not even the defaults reach a screen (no screen at all): the defaults.
    const settings::Placement d;
    return QRect(d.left, d.top, d.width, d.height);
}

QRect outerFrame(const QRect& reported, const QRect& inner, const QSize& knownFrame)
{
    if (reported.width() >= inner.width() && reported.height() >= inner.height())
        return reported;
    return QRect(reported.topLeft(), inner.size() + knownFrame);
}

}  // namespace ondrilo::ui

#include <QWidget>
#include <QWindow>

namespace ondrilo::ui {

void WindowPlacement::open(const QRect& frame)
{
    wanted_ = frame;
    pending_ = true;
    applied_ = false;
    frameMayBeKnown();
}

void WindowPlacement::frameMayBeKnown()
{
    if (!pending_)
        return;
    // A frame of zero may just not be known yet: a window manager may frame
    // the window after its first activation. The frame is applied again
    // whenever its size changes, and kept pending until it is known.
    const QSize frame = window_.frameGeometry().size() - window_.geometry().size();
    // While the window manager is still framing the window, Qt can report
    // a frame smaller than the window itself (seen under load): no frame
    // yet, or the window would open at about twice its size.
    if (frame.width() < 0 || frame.height() < 0)
        return;
    // Midway through the framing, Qt can know the frame's size but not yet
    // where the window sits in it: no margin at the left and the top, all
    // of them at the right and the bottom (seen under load). Placed then,
    // the window opened too high, or as much too big as its frame.
    if (const QWindow* handle = window_.windowHandle()) {
        const QMargins margins = handle->frameMargins();
        if (margins.left() == 0 && margins.top() == 0 && (margins.right() > 0 || margins.bottom() > 0))
            return;
    }
    knownFrame_ = frame;
    if (applied_ && frame == appliedFrame_)
        return;
    applied_ = true;
    appliedFrame_ = frame;
    window_.resize(wanted_.size() - frame);
    // The frame is placed by the window manager where it is asked to go:
    // Qt's own idea of where the frame is may lag behind while the window
    // is being framed (seen under load), and a move computed from it put
    // the window a title bar's height too high.
    if (QWindow* handle = window_.windowHandle())
        handle->setFramePosition(wanted_.topLeft());
    else
        window_.move(wanted_.topLeft());
    if (!frame.isNull())
        pending_ = false;
}

QRect WindowPlacement::frame() const
{
    const QSize now = window_.frameGeometry().size() - window_.geometry().size();
    return outerFrame(window_.frameGeometry(), window_.geometry(),
                      now.width() >= 0 && now.height() >= 0 ? now : knownFrame_);
}

}  // namespace ondrilo::ui
