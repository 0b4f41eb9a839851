#pragma once
// The window's pace while a sweep runs. The sweep lets events run after
// every directory, thousands of times a second; painting the window and
// rebuilding its views each time would cost more than the sweep itself. So
// while a sweep runs the views catch up with their models, and paint (their
// updates are off in between), at most once per interval, while input is
// still handled at every events point. Every line
// is shown, in order; when the last sweep ends, or before any modal box
// comes up, everything is shown as it is. The status bar is not held: its
// panels change only when the views catch up, or, for the sweep's progress,
// at a pace of their own.

#include <QElapsedTimer>

#include <functional>
#include <vector>

class QWidget;

namespace ondrilo::ui {

class PageModel;

class SweepPacing {
public:
    static constexpr int kDefaultInterval = 100;  // milliseconds

    explicit SweepPacing(PageModel& page);

    // Something that shows a model and catches up when told.
    void follow(std::function<void()> catchUp);
    // A view whose painting waits for the catch-ups while a sweep runs.
    void hold(QWidget* view) { held_.push_back(view); }
    bool sweeping() const { return sweeps_ > 0; }

    // A sweep runs while one of these lives; nested sweeps are counted.
    class Sweep {
    public:
        explicit Sweep(SweepPacing& pacing);
        ~Sweep();
        Sweep(const Sweep&) = delete;
        Sweep& operator=(const Sweep&) = delete;

    private:
        SweepPacing& pacing_;
    };

    // The sweep's events point: the views catch up if the interval has
    // passed, then pending events run.
    void atEventsPoint();
    // Everything shown as it is now, and painted at the next events.
    void catchUp();

    void setInterval(int milliseconds) { interval_ = milliseconds; }

private:
    PageModel& page_;
    std::vector<std::function<void()>> followers_;
    int sweeps_ = 0;
    int interval_ = kDefaultInterval;
    void holdPaint(bool hold);

    QElapsedTimer lastCatchUp_;
    std::vector<QWidget*> held_;
    bool holding_ = false;
};

}  // namespace ondrilo::ui
