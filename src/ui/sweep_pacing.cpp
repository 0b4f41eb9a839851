#include "ui/sweep_pacing.h"

#include "ui/page_model.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace ondrilo::ui {

SweepPacing::SweepPacing(QWidget& window, PageModel& page) : window_(window), page_(page) {}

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
    if (pacing_.afterLastSweep)
        pacing_.afterLastSweep();
}

void SweepPacing::catchUp()
{
    page_.flush();
    for (const auto& f : followers_)
        f();
    lastCatchUp_.start();
}

void SweepPacing::atEventsPoint()
{
    if (!lastCatchUp_.isValid() || lastCatchUp_.elapsed() >= interval_)
        catchUp();
    QCoreApplication::processEvents();
}

bool SweepPacing::holdsPaint()
{
    if (!sweeping() || !lastPaint_.isValid() || lastPaint_.elapsed() >= interval_) {
        lastPaint_.start();
        return false;
    }
    if (!paintPending_) {
        paintPending_ = true;
        QTimer::singleShot(interval_ - static_cast<int>(lastPaint_.elapsed()), &window_, [this] {
            paintPending_ = false;
            QCoreApplication::postEvent(&window_, new QEvent(QEvent::UpdateRequest));
        });
    }
    return true;
}

}  // namespace ondrilo::ui
