#include "ui/page_host.h"

#include "ui/sweep_pacing.h"

#include <QCheckBox>

namespace ondrilo::ui {

WindowPageHost::WindowPageHost(const Options& options, SweepPacing& pacing,
                               std::function<void(core::StatusText)> showStatus, std::function<void()> warnNoDirectory)
    : options_(options), pacing_(pacing), showStatus_(std::move(showStatus)),
      warnNoDirectory_(std::move(warnNoDirectory))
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

void WindowPageHost::showStatus(core::StatusText text)
{
    showStatus_(text);
}

void WindowPageHost::warnNoDirectory()
{
    warnNoDirectory_();
}

void WindowPageHost::letPendingEventsRun()
{
    pacing_.atEventsPoint();
}

}  // namespace ondrilo::ui
