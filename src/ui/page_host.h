#pragma once
// The window as core's page builder sees it: the options read live from
// their check boxes and menu items, the status line, the no-directory
// warning, the sweep's moments for pending input, its progress, and the
// user's request to stop it.

#include "core/page/page_session.h"
#include "core/sweep/page_builder.h"

#include <functional>
#include <optional>
#include <string>

class QAction;
class QCheckBox;

namespace ondrilo::ui {

class SweepPacing;

class WindowPageHost final : public core::PageHost {
public:
    struct Options {
        QCheckBox* fullPath;
        QCheckBox* ignoreTitles;
        QCheckBox* includeSubdirectories;
        QAction* wholeTree;
        QAction* relativeLinks;
        // The page: its links lead from its folder, once links have been
        // added to it.
        const core::PageSession* page;
    };
    struct Reports {
        std::function<void(core::StatusText)> showStatus;
        std::function<void(const core::Progress&)> progress;
    };
    WindowPageHost(const Options& options, SweepPacing& pacing, Reports reports);

    bool fullPath() const override;
    void setFullPath() override;
    bool ignoreTitles() const override;
    bool includeSubdirectories() const override;
    bool wholeTree() const override;
    const std::string* linkBase() const override;
    void showStatus(core::StatusText text) override;
    void letPendingEventsRun() override;
    void progress(const core::Progress& progress) override;
    bool stopRequested() override { return stop_; }

    // Esc, the Stop command and a close ask; the next sweep starts afresh.
    void requestStop() { stop_ = true; }
    void clearStop() { stop_ = false; }

private:
    Options options_;
    SweepPacing& pacing_;
    Reports reports_;
    bool stop_ = false;
};

}  // namespace ondrilo::ui
