/*
 * Answers the page builder from the window: each option is read from its check box or action at
 * the moment it is asked, while status, progress and the pauses for pending events are passed on
 * to the reports and the pacing.
 */
#include "ui/page_host.h"

#include "ui/sweep_pacing.h"

#include <QAction>
#include <QCheckBox>

namespace ondrilo::ui {

WindowPageHost::WindowPageHost(const Options& options, SweepPacing& pacing, Reports reports)
    : options_(options), pacing_(pacing), reports_(std::move(reports))
{
}

bool WindowPageHost::fullPath() const
{
    return options_.fullPath->isChecked();
}

void WindowPageHost::setFullPath()
{
    options_.fullPath->setChecked(true);
}

bool WindowPageHost::ignoreTitles() const
{
    return options_.ignoreTitles->isChecked();
}

bool WindowPageHost::includeSubdirectories() const
{
    return options_.includeSubdirectories->isChecked();
}

bool WindowPageHost::wholeTree() const
{
    return options_.wholeTree->isChecked();
}

const std::string* WindowPageHost::linkBase() const
{
    // With relative links unticked the builder gets null, whatever base the page has.
    return options_.relativeLinks->isChecked() ? options_.page->linkBase() : nullptr;
}

void WindowPageHost::showStatus(core::StatusText text)
{
    reports_.showStatus(text);
}

void WindowPageHost::letPendingEventsRun()
{
    pacing_.atEventsPoint();
}

void WindowPageHost::progress(const core::Progress& progress)
{
    reports_.progress(progress);
}

}  // namespace ondrilo::ui
