/*
 * Keeps the newest status text and writes it to the panel at once, or, while a sweep runs, when
 * the pacing's catch-up calls back.
 */
#include "ui/status_line.h"

#include "ui/sweep_pacing.h"

#include <QLabel>

namespace ondrilo::ui {

StatusLine::StatusLine(QLabel& panel, SweepPacing& pacing) : panel_(panel), pacing_(pacing)
{
    pacing_.follow([this] { catchUp(); });
}

void StatusLine::show(const QString& text)
{
    text_ = text;
    stale_ = true;
    if (!pacing_.sweeping())
        catchUp();
}

void StatusLine::catchUp()
{
    if (!stale_)
        return;
    stale_ = false;
    panel_.setText(text_);
}

}  // namespace ondrilo::ui
