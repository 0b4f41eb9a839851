#pragma once
// The main window: its layout, the bindings of its events, and the handlers,
// each of which reads the controls, calls into core and shows the result.

#include "core/directory_pane.h"
#include "core/drive_box.h"
#include "core/file_pane.h"
#include "core/filter_box.h"
#include "core/line_list.h"
#include "core/page_builder.h"
#include "settings/store.h"
#include "settings/stored_state.h"
#include "ui/dialog_paths.h"
#include "ui/dialogs.h"
#include "ui/texts.h"

#include <QMainWindow>
#include <QElapsedTimer>
#include <QRect>

#include <functional>
#include <memory>

class QAction;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QPushButton;

namespace ondrilo::ui {

class DirectoryModel;
class FileModel;
class LineListModel;
class Panel;
class NameCollator;

class TForm1 : public QMainWindow, public core::PageHost {
public:
    explicit TForm1(Dialogs& dialogs, QWidget* parent = nullptr);
    ~TForm1() override;

    // The texts the page and the messages use.
    QString LanguageFlag;
    QString ProgramVersion;
    QString HomePage;
    static const QString UpdatePage;

    // The page and the hidden directory queue.
    core::LineList& page() { return page_; }
    core::LineList& queue() { return queue_; }
    core::DirectoryPane& directoryPane() { return *dirs_; }
    core::FilePane& filePane() { return *files_; }
    core::FilterBox& filterBox() { return *filter_; }
    core::DriveBox& driveBox() { return *drives_; }
    // The list's hint: the text of the line the user last selected.
    const std::string& listHint() const { return hint_; }
    QString statusText() const;
    // The placement the window stands at, as it is stored: its outer frame.
    QRect placement() const;

    // Page (index document)
    void AppendPageHead();
    void Button2Click();
    void Button3Click();
    void ListBox1KeyUp(int key, Qt::KeyboardModifiers modifiers);
    void ListBox1Click();
    // Link lines and sweep
    void Button1Click();
    void DodajPovezave();
    void ZapisiSeznamPodDirektorijev();
    void NajdiPodDirektorije(long long position);
    void ZapisiPodDirektorijeVHTML();
    // Window commands
    void M1Click();
    void CheckBox2Click();
    void P1Click();
    void P4Click();
    void P9Click();
    // Languages and texts
    void SLOClick();
    void ENClick();
    void P3Click();
    void M2Click();
    // Lifecycle
    void FormCreate();
    void FormActivate();
    void FormClose();

    // Controls, named as in the layout.
    Panel* Panel1;
    Panel* Panel2;
    Panel* Panel3;
    Panel* Panel4;
    Panel* Panel5;
    Panel* Panel6;
    Panel* Panel7;
    Panel* Panel8;
    QComboBox* DriveComboBox1;
    QListView* Dirs1;
    QComboBox* Filter1;
    QListView* Files1;
    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* Button3;
    QCheckBox* CheckBox1;
    QCheckBox* CheckBox2;
    QCheckBox* CheckBox3;
    QCheckBox* CheckBox4;
    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QLabel* Label1;
    QListView* ListBox1;
    QListView* ListBox2;
    QLabel* StatusPanels[3];
    QAction* M1;
    QAction* M2;
    QMenu* PopupMenu1;
    QAction* P1;
    QAction* P2;
    QAction* SLO;
    QAction* EN;
    QAction* P3;
    QAction* P4;
    QAction* P9;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The default error report: every handler runs through it.
    void guarded(const std::function<void()>& handler);
    void buildLayout();
    void buildMenus();
    void bindEvents();
    void setStatus(const QString& text);
    void applyLanguage(Language language);
    void applyPlacement();
    void fitCaptions();
    bool deferPaint();
    bool showsContextMenu(QObject* watched, QEvent* event);
    void popupAt(const QPoint& globalPoint);
    void showListHint(const QPoint& globalPoint);
    void syncDirectorySelection();
    void showBrowsingState();
    void enterDirectory(int row);

    // core::PageHost
    bool fullPath() const override;
    void setFullPath() override;
    bool ignoreTitles() const override;
    bool includeSubdirectories() const override;
    void showStatus(core::StatusText text) override;
    void warnNoDirectory() override;
    void letPendingEventsRun() override;

    Dialogs& dialogs_;
    std::unique_ptr<NameCollator> order_;
    core::LineList page_;
    core::LineList queue_;
    std::unique_ptr<core::FilePane> files_;
    std::unique_ptr<core::DriveBox> drives_;
    std::unique_ptr<core::DirectoryPane> dirs_;
    std::unique_ptr<core::FilterBox> filter_;
    std::unique_ptr<core::PageBuilder> builder_;
    LineListModel* pageModel_ = nullptr;
    LineListModel* queueModel_ = nullptr;
    DirectoryModel* dirsModel_ = nullptr;
    FileModel* filesModel_ = nullptr;

    std::string hint_;
    bool hintSet_ = false;
    bool syncingSelection_ = false;
    bool scrollPending_ = false;
    bool dirsStale_ = false;
    bool filesStale_ = false;
    bool statusStale_ = false;
    QString status_;
    QElapsedTimer lastPaint_;
    QElapsedTimer lastFlush_;
    bool paintDeferred_ = false;
    bool activated_ = false;
    QRect wantedFrame_;
    bool placementPending_ = false;
    settings::Store store_;
    settings::StoredState stored_{store_};
    DialogPaths dialogPaths_;
    std::string lastSavePath_;     // bytes: the file last chosen in the save dialog
    std::string lastPicturePath_;  // bytes: the picture last chosen
    FileRequest openDialog_;
    int sweeps_ = 0;              // sweeps running, nested ones counted
    bool closeRequested_ = false; // a close came in during a sweep
    bool closing_ = false;
};

}  // namespace ondrilo::ui
