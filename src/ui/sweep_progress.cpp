/*
 * Drives its own status panel through begin, update, retranslate and end. Begin shows the panel
 * and paints at once. Update keeps the newest progress and repaints only when the interval has
 * passed since the last paint. End hides the panel. Time comes from the steady timer unless a test
 * sets its own clock.
 */
#include "ui/sweep_progress.h"

#include <QLabel>

namespace ondrilo::ui {

SweepProgress::SweepProgress(QLabel& panel, std::function<Language()> language)
    : panel_(panel), language_(std::move(language))
{
    steady_.start();
    panel_.hide();
}

void SweepProgress::begin()
{
    last_ = {core::Progress::Pass::Queueing, 0, 0, 0};
    running_ = true;
    started_ = now();
    panel_.show();
    paint(started_);
}

void SweepProgress::update(const core::Progress& progress)
{
    if (!running_)
        return;
    last_ = progress;
    const qint64 at = now();
    // Example with the default interval: after a paint at 1000, updates at 1500 and 1999 only keep
    // their progress, and one at 2000 paints.
    if (!paintedAt_ || at - *paintedAt_ >= interval_)
        paint(at);
}

void SweepProgress::retranslate()
{
    if (running_)
        paint(now());
}

void SweepProgress::end()
{
    running_ = false;
    panel_.hide();
    paintedAt_.reset();
}

QString SweepProgress::text(qint64 at) const
{
    const Language language = language_();
    const auto n = [](auto value) { return QString::number(value); };
    if (last_.pass == core::Progress::Pass::Queueing)
        return ui::text(Text::FindingDirectories, language, {n(last_.queued)});
    return ui::text(Text::Progress, language,
                    {n(last_.done), n(last_.queued), n(last_.links), n((at - started_) / 1000)});
}

QString SweepProgress::stoppedText(const core::Progress& reached) const
{
    const Language language = language_();
    const auto n = [](auto value) { return QString::number(value); };
    if (reached.pass == core::Progress::Pass::Queueing)
        return ui::text(Text::StoppedFinding, language, {n(reached.queued)});
    return ui::text(Text::StoppedWriting, language, {n(reached.done), n(reached.queued), n(reached.links)});
}

void SweepProgress::paint(qint64 at)
{
    paintedAt_ = at;
    panel_.setText(text(at));
    // Painted now: between two events points the window takes no input and
    // paints nothing else.
    panel_.repaint();
}

}  // namespace ondrilo::ui
