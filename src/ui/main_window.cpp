#include "ui/main_window.h"

#include "core/browsing/volumes.h"
#include "core/failure.h"
#include "core/page/link_line.h"
#include "core/page/page_file.h"
#include "core/path.h"
#include "core/program.h"
#include "text/name_collator.h"
#include "text/page_language.h"
#include "text/text_codec.h"
#include "ui/browsing_views.h"
#include "ui/command_line.h"
#include "ui/page_host.h"
#include "ui/page_model.h"
#include "ui/page_view.h"
#include "ui/shortcut_filter.h"
#include "ui/status_line.h"
#include "ui/sweep_pacing.h"
#include "ui/sweep_progress.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QFontDatabase>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>

#include <new>

namespace ondrilo::ui {

using text::showBytes;
using text::typedBytes;

const QString MainWindow::kUpdatePage = QStringLiteral("https://www.velkaro.example/ondrilo/update.html");

MainWindow::MainWindow(Dialogs& dialogs, std::optional<std::string> openAt, QWidget* parent)
    : QMainWindow(parent), dialogs_(dialogs), order_(std::make_unique<text::NameCollator>()), files_(*order_),
      drives_(core::pickableVolumes(fileSystem_.mounts())), directories_(*order_, files_, &drives_), filter_(files_),
      openAt_(std::move(openAt))
{
    setWindowTitle(QStringLiteral("Ondrilo"));
    setWindowIcon(QIcon(QStringLiteral(":/ondrilo.svg")));
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(7.8);  // 10.4 pixels at 96 per inch
    setFont(font);

    controls_ = buildControls(*this);
    pageModel_ = std::make_unique<PageModel>(page_);
    controls_.pageView->setModel(pageModel_.get());
    pacing_ = std::make_unique<SweepPacing>(*pageModel_);
    for (QWidget* view : {static_cast<QWidget*>(controls_.pageView), static_cast<QWidget*>(controls_.directoryView),
                          static_cast<QWidget*>(controls_.fileView)})
        pacing_->hold(view);
    status_ = std::make_unique<StatusLine>(*controls_.statusPanel, *pacing_);
    browsing_ = std::make_unique<BrowsingViews>(
        BrowsingViews::Controls{controls_.driveBox, controls_.directoryView, controls_.filterBox, controls_.fileView},
        BrowsingViews::Panes{drives_, directories_, filter_, files_}, *pacing_,
        [this](const std::function<void()>& command) { guarded(command); });
    progress_ = std::make_unique<SweepProgress>(*controls_.progressPanel, [this] { return languageOf(languageFlag_); });
    host_ = std::make_unique<WindowPageHost>(
        WindowPageHost::Options{controls_.fullPathBox, controls_.ignoreTitlesBox, controls_.subdirectoriesBox,
                                controls_.wholeTreeAction, controls_.relativeLinksAction, &session_},
        *pacing_,
        WindowPageHost::Reports{[this](core::StatusText t) {
                                    if (t == core::StatusText::Stopped)
                                        status_->show(progress_->stoppedText(builder_->progress()));
                                    else
                                        showStatus(t == core::StatusText::AddingLinks ? Text::AddingLinks
                                                                                      : Text::LinksAdded);
                                },
                                [this](const core::Progress& p) { progress_->update(p); }});
    builder_ = std::make_unique<core::PageBuilder>(*host_, session_, queue_, directories_, files_);
    builder_->setFileSystem(fileSystem_);
    bindEvents();

    filter_.setFilter("All files (*.*)|*.*|html|*.htm*|gif|*.gif|jpg|*.jp*");
    // Until the remembered directory is restored: the folder Ondrilo was
    // started in, or home when that is gone.
    directories_.start(openAt_.value_or(core::workingDirectory().value_or(typedBytes(QDir::homePath()))));
    setGeometry(158, 151, 613, 470);
    setAcceptDrops(true);
    controls_.driveBox->setFocus();
    shortcuts_ = std::make_unique<ShortcutFilter>(*this, [this](const QPoint& at) { popupAt(at); });
    // Problems with the settings file as a whole are told once, as failures are.
    store_.onProblem = [this](const QString& problem) { modal().errorReport(this, problem); };
    prepareAtCreation();
}

MainWindow::~MainWindow()
{
    // The widgets go first, while the page and the panes they show still
    // exist; the members then go in the reverse of their order.
    shortcuts_.reset();
    delete controls_.popupMenu;
    delete takeCentralWidget();
}

void MainWindow::bindEvents()
{
    const auto bind = [this](auto* sender, auto signal, void (MainWindow::*handler)()) {
        connect(sender, signal, this, [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
    };
    const Controls& c = controls_;
    bind(c.addLinksButton, &QPushButton::clicked, &MainWindow::addLinks);
    bind(c.finishAndSaveButton, &QPushButton::clicked, &MainWindow::finishAndSave);
    bind(c.clearButton, &QPushButton::clicked, &MainWindow::clearPage);
    bind(c.backgroundBox, &QCheckBox::clicked, &MainWindow::chooseBackgroundPicture);
    bind(c.fileMenuAction, &QAction::triggered, &MainWindow::openFileMenu);
    bind(c.aboutAction, &QAction::triggered, &MainWindow::showAbout);
    bind(c.updateAction, &QAction::triggered, &MainWindow::openUpdatePage);
    bind(c.slovenianAction, &QAction::triggered, &MainWindow::switchToSlovenian);
    bind(c.englishAction, &QAction::triggered, &MainWindow::switchToEnglish);
    bind(c.helpAction, &QAction::triggered, &MainWindow::showHelp);
    bind(c.refreshAction, &QAction::triggered, &MainWindow::refresh);
    bind(c.exitAction, &QAction::triggered, &MainWindow::exit);
    bind(c.stopAction, &QAction::triggered, &MainWindow::stopSweep);
    bind(c.html5Action, &QAction::triggered, &MainWindow::chooseHtml5Page);
    connect(c.keyboardMenuAction, &QAction::triggered, this, [this] {
        QWidget* focus = QApplication::focusWidget();
        popupAt(focus ? focus->mapToGlobal(focus->rect().center()) : mapToGlobal(rect().center()));
    });

    connect(c.pageView, &PageView::keyReleased, this,
            [this](int key) { guarded([this, key] { deleteLineOnRelease(key); }); });
    connect(c.pageView->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!pageModel_->changing())
            guarded([this] { keepSelectedLineAsHint(); });
    });
    // The page grows in view: new last lines scroll into sight, once per
    // batch of appends rather than once per line.
    connect(pageModel_.get(), &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int, int last) {
        if (last + 1 != pageModel_->rowCount() || scrollPending_)
            return;
        scrollPending_ = true;
        QTimer::singleShot(0, this, [this] {
            scrollPending_ = false;
            controls_.pageView->scrollToBottom();
        });
    });
}

void MainWindow::guarded(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::bad_alloc&) {
        modal().errorReport(this, showBytes(core::withReportStop("Not enough memory")));
    } catch (const std::exception& failure) {
        modal().errorReport(this, showBytes(core::withReportStop(failure.what())));
    }
}

Dialogs& MainWindow::modal()
{
    pacing_->catchUp();
    return dialogs_;
}

const std::optional<std::string>& MainWindow::pageHint() const
{
    return controls_.pageView->hint();
}

QString MainWindow::statusText() const
{
    return status_->text();
}

void MainWindow::showStatus(Text t)
{
    status_->show(text(t, languageOf(languageFlag_)));
}

void MainWindow::popupAt(const QPoint& globalPoint)
{
    controls_.popupMenu->popup(globalPoint);
}

// ---- events

bool MainWindow::event(QEvent* e)
{
    const bool handled = QMainWindow::event(e);
    const QEvent::Type type = e->type();
    if (placement_.pending() && (type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize))
        QTimer::singleShot(0, this, [this] { placement_.frameMayBeKnown(); });
    if (type == QEvent::WindowActivate && !activated_) {
        activated_ = true;
        placement_.frameMayBeKnown();
        setUpAtFirstActivation();
    }
    return handled;
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // A failure to store the settings is reported, and the window closes all
    // the same: one that refused every close would trap the user.
    guarded([this] { storeSettingsAtClose(); });
    if (pacing_->sweeping()) {
        // The sweep ends at its next check, and the window goes at once.
        closeRequested_ = true;
        host_->requestStop();
    }
    event->accept();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    dragMoveEvent(event);  // an enter is the first move: the same question
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event)
{
    takeDroppedFolder(*event);
}

void MainWindow::dropEvent(QDropEvent* event)
{
    const std::optional<std::string> folder = takeDroppedFolder(*event);
    if (!folder)
        return;
    guarded([this, &folder] {
        try {
            directories_.setDirectory(*folder);
        } catch (core::Failure& failure) {
            // Dropped from elsewhere: the report says which folder.
            throw core::Failure(std::string(failure.what()) + ": " + *folder);
        }
    });
}

// ---- the page

void MainWindow::appendPageHead()
{
    appendPageHead(languageOf(languageFlag_));
}

void MainWindow::appendPageHead(Language language)
{
    session_.appendHead(controls_.html5Action->isChecked() ? core::PageFormat::Html5 : core::PageFormat::Classic,
                        typedBytes(controls_.headingEdit->text()), text::pageLanguage(language));
}

void MainWindow::chooseHtml5Page()
{
    // The page in hand keeps its format: the choice is for the next one.
    if (!page_.empty())
        showStatus(controls_.html5Action->isChecked() ? Text::NextPageHtml5 : Text::NextPageClassic);
}

void MainWindow::clearPage()
{
    page_.clear();
    appendPageHead();
    queue_.clear();
    session_.forgetFolder();
    showStatus(Text::ListCleared);
}

void MainWindow::finishAndSave()
{
    const std::string picture = typedBytes(controls_.backgroundEdit->text());
    session_.finish({typedBytes(homePage_), typedBytes(programVersion_),
                     controls_.backgroundBox->isChecked() ? &picture : nullptr,
                     typedBytes(controls_.headingEdit->text())});

    FileRequest request;
    request.title = QStringLiteral("Ondrilo - Save Index");
    std::string proposed =
        lastSavePath_.empty() ? core::directoryPrefix(directories_.directory()) + "index.html" : lastSavePath_;
    // Relative links work from the page's folder: the page is offered there.
    if (controls_.relativeLinksAction->isChecked() && session_.folder())
        proposed = core::directoryPrefix(*session_.folder()) + proposed.substr(proposed.rfind('/') + 1);
    request.proposedPath = dialogPaths_.toDialog(proposed);
    request.filters = {QStringLiteral("HTML (*.html)"), QStringLiteral("Text (*.txt)")};
    request.selectedFilter = request.filters.constFirst();
    request.defaultSuffix = QStringLiteral("html");
    const std::optional<QString> chosen = modal().saveFile(this, request);
    if (!chosen)
        return;
    lastSavePath_ = dialogPaths_.fromDialog(*chosen);
    core::writePageFile(lastSavePath_, page_.lines());
    showStatus(Text::FileSaved);
}

void MainWindow::deleteLineOnRelease(int key)
{
    // The modifier keys are not looked at.
    if (key != Qt::Key_Delete)
        return;
    const int row = controls_.pageView->selectedRow();
    if (row < 0)
        return;
    page_.remove(row);
    // Qt would make the next row current; a second Delete must not remove it.
    controls_.pageView->selectionModel()->clear();
}

void MainWindow::keepSelectedLineAsHint()
{
    const int row = controls_.pageView->selectedRow();
    if (row >= 0)
        controls_.pageView->setHint(page_.at(row));
}

// ---- link lines and the sweep

void MainWindow::addLinks()
{
    // A second press while a sweep runs would sweep again on the same queue
    // and spoil the page: it starts nothing.
    if (pacing_->sweeping()) {
        showStatus(Text::SweepRunning);
        return;
    }
    session_.noteFolder(directories_.directory());
    const bool sweep = controls_.subdirectoriesBox->isChecked();
    core::CommandOutcome outcome;
    {
        const SweepPacing::Sweep pacing(*pacing_);
        // Every command starts without the last one's stop, and can be
        // stopped: one directory lets events run only while it waits for a
        // reader (a share whose file never answers). Only a sweep shows its
        // progress.
        host_->clearStop();
        controls_.stopAction->setEnabled(true);
        if (sweep)
            progress_->begin();
        const auto shownUntilItEnds = qScopeGuard([this, sweep] {
            controls_.stopAction->setEnabled(false);
            if (sweep)
                progress_->end();
        });
        outcome = builder_->addLinksCommand();
    }
    if (sweep && !outcome.stopped && !closeRequested_ && outcome.leftOut.count() > 0)
        modal().plainMessage(this, leftOutMessage(outcome.leftOut, languageOf(languageFlag_)));
}

void MainWindow::stopSweep()
{
    if (pacing_->sweeping())
        host_->requestStop();
}

// ---- the window's own commands

void MainWindow::openFileMenu()
{
    // Fixed offsets from the outer frame: just below the start of the menu bar.
    popupAt(frameGeometry().topLeft() + QPoint(5, 50));
}

void MainWindow::chooseBackgroundPicture()
{
    QLineEdit* picture = controls_.backgroundEdit;
    if (!controls_.backgroundBox->isChecked()) {
        picture->setEnabled(false);
        return;
    }
    FileRequest& request = pictureRequest_;
    request.filters = {QStringLiteral("GIF, JPG (*.gif *.jpg *.jpe)"), QStringLiteral("GIF (*.gif)"),
                       QStringLiteral("JPG (*.jpg *.jpe)")};
    if (request.selectedFilter.isEmpty())
        request.selectedFilter = request.filters.constFirst();
    request.proposedPath =
        dialogPaths_.toDialog(lastPicturePath_.empty() ? directories_.directory() : lastPicturePath_);
    const std::optional<QString> chosen = modal().openFile(this, request);
    if (!chosen)
        return;
    lastPicturePath_ = dialogPaths_.fromDialog(*chosen);
    picture->setText(chosen->mid(chosen->lastIndexOf(QChar(u'/')) + 1));
    picture->setEnabled(true);
}

void MainWindow::openUpdatePage()
{
    dialogs_.openUrl(QUrl(kUpdatePage));
}

void MainWindow::refresh()
{
    directories_.refresh();
}

void MainWindow::exit()
{
    close();
}

// ---- languages

void MainWindow::switchToSlovenian()
{
    applyLanguage(Language::Slovenian);
}

void MainWindow::switchToEnglish()
{
    applyLanguage(Language::English);
}

void MainWindow::applyLanguage(Language language)
{
    languageFlag_ = language == Language::Slovenian ? QStringLiteral("0") : QStringLiteral("1");
    applyCaptions(controls_, language, filter_);
    progress_->retranslate();
}

void MainWindow::showHelp()
{
    modal().messageDialog(this, helpText(languageOf(languageFlag_), programVersion_));
}

void MainWindow::showAbout()
{
    modal().messageDialog(this, aboutText(languageOf(languageFlag_), programVersion_, homePage_));
}

// ---- lifecycle

void MainWindow::prepareAtCreation()
{
    guarded([this] {
        programVersion_ = QString::fromLatin1(core::kProgramVersion);
        homePage_ = QString::fromLatin1(core::kHomePage);
        if (!stored_.hasRunBefore())
            controls_.helpAction->trigger();
        QList<QRect> areas;
        for (const QScreen* screen : QGuiApplication::screens())
            areas << screen->availableGeometry();
        placement_.open(openingFrame(stored_.placement(), areas, minimumSize()));
        stored_.markStarted(programVersion_);
        tellUnreadableSetting();
    });
}

void MainWindow::setUpAtFirstActivation()
{
    guarded([this] {
        try {
            // A folder given for this run stands in place of the remembered one.
            if (!openAt_)
                directories_.setDirectory(stored_.directory(typedBytes(QDir::homePath())));
        } catch (const std::exception&) {
            // A directory that is gone, or a settings error: the pane stays.
        }
        // The page format is remembered, and the first page is of it: an
        // html5 page's words are in the language about to be applied.
        controls_.html5Action->setChecked(stored_.html5Page());
        appendPageHead(controls_.html5Action->isChecked() ? languageOf(stored_.languageFlag())
                                                          : languageOf(languageFlag_));
        languageFlag_ = stored_.languageFlag();
        if (languageFlag_ == QStringLiteral("0"))
            switchToSlovenian();
        else
            switchToEnglish();
        controls_.wholeTreeAction->setChecked(stored_.wholeTree());
        controls_.relativeLinksAction->setChecked(stored_.relativeLinks());
        tellUnreadableSetting();
    });
}

void MainWindow::tellUnreadableSetting()
{
    if (const std::optional<std::string> failure = stored_.takeUnreadable())
        throw core::Failure(*failure);
}

void MainWindow::storeSettingsAtClose()
{
    const QRect frame = placement();
    stored_.storeOnClose(controls_.englishAction->isChecked(), directories_.directory(),
                         {frame.left(), frame.top(), frame.width(), frame.height()});
    stored_.storeWholeTree(controls_.wholeTreeAction->isChecked());
    stored_.storeRelativeLinks(controls_.relativeLinksAction->isChecked());
    stored_.storeHtml5Page(controls_.html5Action->isChecked());
}

}  // namespace ondrilo::ui
