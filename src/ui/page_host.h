#pragma once
// The window as core's page builder sees it: the options read live from
// their check boxes, the status line, the no-directory warning, and the
// sweep's moments for pending input.

#include "core/page_builder.h"

#include <functional>

class QCheckBox;

namespace ondrilo::ui {

class SweepPacing;

class WindowPageHost final : public core::PageHost {
public:
    struct Options {
        QCheckBox* fullPath;
        QCheckBox* ignoreTitles;
        QCheckBox* includeSubdirectories;
    };
    WindowPageHost(const Options& options, SweepPacing& pacing, std::function<void(core::StatusText)> showStatus,
                   std::function<void()> warnNoDirectory);

    bool fullPath() const override;
    void setFullPath() override;
    bool ignoreTitles() const override;
    bool includeSubdirectories() const override;
    void showStatus(core::StatusText text) override;
    void warnNoDirectory() override;
    void letPendingEventsRun() override;

private:
    Options options_;
    SweepPacing& pacing_;
    std::function<void(core::StatusText)> showStatus_;
    std::function<void()> warnNoDirectory_;
};

}  // namespace ondrilo::ui
