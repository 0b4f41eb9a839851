#pragma once
// The main window: it builds the layout, binds the events, and holds the
// handlers, each of which reads the controls, calls into core and shows the
// result. What the window delegates lives beside it: the browsing views, the
// page view, the sweep's pacing, the page host, the shortcut filter and the
// placement.

#include "core/browsing/directory_pane.h"
#include "core/browsing/drive_box.h"
#include "core/browsing/file_pane.h"
#include "core/browsing/filter_box.h"
#include "core/page/line_list.h"
#include "core/page/page_session.h"
#include "core/reading/file_system.h"
#include "core/sweep/page_builder.h"
#include "core/sweep/sweep_queue.h"
#include "settings/store.h"
#include "settings/stored_state.h"
#include "ui/dialog_paths.h"
#include "ui/dialogs.h"
#include "ui/placement.h"
#include "ui/texts.h"
#include "ui/window_layout.h"

#include <QMainWindow>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ondrilo::text {
class NameCollator;
}

namespace ondrilo::ui {

class BrowsingViews;
class PageModel;
class ShortcutFilter;
class StatusLine;
class SweepPacing;
class SweepProgress;
class WindowPageHost;

class MainWindow final : public QMainWindow {
public:
    static const QString kUpdatePage;

    // `openAt`: the folder the panes open at for this run, in place of the
    // one remembered.
    explicit MainWindow(Dialogs& dialogs, std::optional<std::string> openAt = std::nullopt, QWidget* parent = nullptr);
    ~MainWindow() override;

    const Controls& controls() const { return controls_; }
    core::LineList& page() { return page_; }
    core::SweepQueue& queue() { return queue_; }
    core::DirectoryPane& directoryPane() { return directories_; }
    core::FilePane& filePane() { return files_; }
    core::FilterBox& filterBox() { return filter_; }
    core::DriveBox& driveBox() { return drives_; }
    SweepPacing& pacing() { return *pacing_; }
    SweepProgress& sweepProgress() { return *progress_; }
    // "0" Slovenian, "1" English; empty until the first activation.
    const QString& languageFlag() const { return languageFlag_; }
    // The flag as the first activation sets it from the stored language,
    // before a switch makes it "0" or "1".
    void setLanguageFlag(const QString& flag) { languageFlag_ = flag; }
    // The page view's hint: the text of the line the user last selected.
    const std::optional<std::string>& pageHint() const;
    QString statusText() const;
    // The placement the window stands at, as it is stored: its outer frame.
    QRect placement() const { return placement_.frame(); }

    // The page
    void appendPageHead();
    // The page's format for the next new page.
    void chooseHtml5Page();
    void finishAndSave();
    void clearPage();
    void deleteLineOnRelease(int key);
    void keepSelectedLineAsHint();
    // Link lines and the sweep
    void addLinks();
    void stopSweep();
    // The window's own commands
    void openFileMenu();
    void chooseBackgroundPicture();
    void openUpdatePage();
    void refresh();
    void exit();
    // Languages and texts
    void switchToSlovenian();
    void switchToEnglish();
    void showHelp();
    void showAbout();
    // Lifecycle
    void prepareAtCreation();
    void setUpAtFirstActivation();
    // A stored value of the wrong type, the first one, told once the rest is set up.
    void tellUnreadableSetting();
    void storeSettingsAtClose();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // A folder dropped from a file manager moves the panes to it; a file,
    // to its folder. Nothing else is taken.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The default error report: every handler runs through it.
    void guarded(const std::function<void()>& handler);
    // The dialogs, once the window shows everything as it is: a modal box
    // stops the sweep's pacing until it closes.
    Dialogs& modal();
    void bindEvents();
    void applyLanguage(Language language);
    // The head of a page in the format ticked, its words in this language.
    void appendPageHead(Language language);
    void showStatus(Text text);
    void popupAt(const QPoint& globalPoint);

    Dialogs& dialogs_;
    settings::Store store_;
    settings::StoredState stored_{store_};
    std::unique_ptr<text::NameCollator> order_;
    const core::SystemFileSystem fileSystem_;
    // What the window shows: declared before the views and models that show
    // it, so it outlives them.
    core::LineList page_;
    // The page's format, frame, folder and finish.
    core::PageSession session_{page_};
    core::SweepQueue queue_;
    core::FilePane files_;
    core::DriveBox drives_;
    core::DirectoryPane directories_;
    core::FilterBox filter_;

    Controls controls_;
    std::unique_ptr<PageModel> pageModel_;
    std::unique_ptr<SweepPacing> pacing_;
    std::unique_ptr<StatusLine> status_;
    std::unique_ptr<SweepProgress> progress_;
    std::unique_ptr<BrowsingViews> browsing_;
    std::unique_ptr<WindowPageHost> host_;
    std::unique_ptr<core::PageBuilder> builder_;
    std::unique_ptr<ShortcutFilter> shortcuts_;
    WindowPlacement placement_{*this};

    const std::optional<std::string> openAt_;
    QString languageFlag_;
    QString programVersion_;
    QString homePage_;
    DialogPaths dialogPaths_;
    std::string lastSavePath_;     // bytes: the file last chosen in the save dialog
    std::string lastPicturePath_;  // bytes: the picture last chosen
    FileRequest pictureRequest_;   // keeps the filter last chosen
    bool activated_ = false;
    bool scrollPending_ = false;
    bool closeRequested_ = false;  // a close came in during a sweep
};

}  // namespace ondrilo::ui
