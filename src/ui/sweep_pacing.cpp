#include "ui/sweep_pacing.h"

#include "ui/page_model.h"

#include <QCoreApplication>
#include <QWidget>

namespace ondrilo::ui {

SweepPacing::SweepPacing(PageModel& page) : page_(page) {}

void SweepPacing::follow(std::function<void()> catchUp)
{
    followers_.push_back(std::move(catchUp));
}

SweepPacing::Sweep::Sweep(SweepPacing& pacing) : pacing_(pacing)
{
    if (pacing_.sweeps_++ == 0)
        pacing_.page_.setBatching(true);
}

SweepPacing::Sweep::~Sweep()
{
    if (--pacing_.sweeps_ > 0)
        return;
    pacing_.page_.setBatching(false);
    pacing_.catchUp();
}

void SweepPacing::catchUp()
{
    page_.flush();
    for (const auto& f : followers_)
        f();
    lastCatchUp_.start();
    holdPaint(false);
}

void SweepPacing::atEventsPoint()
{
    if (!lastCatchUp_.isValid() || lastCatchUp_.elapsed() >= interval_)
        catchUp();
    QCoreApplication::processEvents();
    // What the events changed waits for the next catch-up to be painted.
    if (sweeping())
        holdPaint(true);
}

void SweepPacing::holdPaint(bool hold)
{
    if (hold == holding_)
        return;
    holding_ = hold;
    // Turning a view's updates on again repaints it once.
    for (QWidget* view : held_)
        view->setUpdatesEnabled(!hold);
}

}  // namespace ondrilo::ui
