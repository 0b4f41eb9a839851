/*
 * The main window builds its controls from fixed layout rectangles and wires buttons and menu
 * actions to handlers that turn any exception into an error box. It keeps the page, queue,
 * directory, file, drive and filter models in step with their views. A sweep started by the
 * add-links button is counted in sweeps_. While that count is above zero, the page model batches
 * its appends. Browsing views and the status panel are marked stale and shown at the paint pace.
 * Repaints are deferred, and a close waits until the sweep ends. Placement and settings are read
 * on creation and first activation and stored on close.
 */
#include "ui/tform1.h"

#include "core/failure.h"
#include "core/link_line.h"
#include "core/page_file.h"
#include "core/page_frame.h"
#include "core/volumes.h"
#include "ui/models.h"
#include "ui/name_collator.h"
#include "ui/panel.h"
#include "ui/placement.h"
#include "ui/text_codec.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QHelpEvent>
#include <QIcon>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTimer>
#include <QToolTip>
#include <QUrl>

#include <unistd.h>

namespace ondrilo::ui {

// Opened by the update action through the dialogs' openUrl.
const QString TForm1::UpdatePage = QStringLiteral("https://www.velkaro.example/ondrilo/update.html");

namespace {

// The smallest window that still shows the menu, a part of every pane and
// the status line.
constexpr QSize kMinimumSize(240, 180);
// While a sweep runs the window repaints, and the page list takes its new
// lines, at most this often (milliseconds).
constexpr int kPaintInterval = 40;

// The directory the program was started in, as the user's shell reached it.
std::string startDirectory()
{
    // PWD is used when it names the same directory as getcwd, so a path reached through a symbolic
    // link keeps the shell's spelling. A relative or stale PWD gives the resolved cwd, and a
    // failed getcwd gives the root.
    char buf[4096];
    const char* pwd = std::getenv("PWD");
    const char* cwd = ::getcwd(buf, sizeof buf);
    if (pwd && cwd && pwd[0] == '/' && QDir(QString::fromLocal8Bit(pwd)).canonicalPath() == QString::fromLocal8Bit(cwd))
        return pwd;
    return cwd ? cwd : "/";
}

void setSelectedRow(QListView* view, int row)
{
    QItemSelectionModel* selection = view->selectionModel();
    // A negative row means no selection: the selection is cleared, and the model is not indexed.
    if (row < 0) {
        selection->clear();
        return;
    }
    const QModelIndex index = view->model()->index(row, 0);
    // ClearAndSelect leaves this row as the only selected one, and scrollTo brings it into view.
    selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    view->scrollTo(index);
}

int selectedRow(const QListView* view)
{
    const QModelIndexList rows = view->selectionModel()->selectedRows();
    // The views allow single selection only, so the first selected row is the row; -1 when nothing
    // is selected.
    return rows.isEmpty() ? -1 : rows.constFirst().row();
}

QString shownHint(const std::string& hint)
{
    // The tooltip shows the text up to its first "|", and never more than a
    // few thousand characters.
    constexpr std::size_t kShown = 4000;
    std::string_view part(hint);
    // With no "|", find returns npos and substr keeps the whole text.
    part = part.substr(0, part.find('|'));
    // Cut to 4000 bytes before decoding; a multibyte character split by the cut shows through
    // showBytes as Latin-1 characters. Example: a 5000-byte part shows its first 4000 bytes and an
    // ellipsis.
    QString text = showBytes(part.substr(0, kShown));
    if (part.size() > kShown)
        text += QChar(0x2026);
    // Escaped into rich text, so the tooltip wraps and no markup is read.
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

}  // namespace

TForm1::TForm1(Dialogs& dialogs, QWidget* parent)
    : QMainWindow(parent), dialogs_(dialogs), order_(std::make_unique<NameCollator>())
{
    // Each object is made after the ones it is given. The file pane takes the collator. The
    // directory pane takes the collator, the file pane and the drive box. The filter box takes the
    // file pane. The builder takes the window, the page, the queue and both panes.
    files_ = std::make_unique<core::FilePane>(*order_);
    // The mounts are read once; they give both the pickable volumes and the builder's virtual
    // places.
    const auto mounts = core::readMounts();
    drives_ = std::make_unique<core::DriveBox>(core::pickableVolumes(mounts));
    dirs_ = std::make_unique<core::DirectoryPane>(*order_, *files_, drives_.get());
    filter_ = std::make_unique<core::FilterBox>(*files_);
    builder_ = std::make_unique<core::PageBuilder>(*this, page_, queue_, *dirs_, *files_);
    builder_->setVirtualPlaces(core::virtualPlaces(mounts));

    setWindowTitle(QStringLiteral("Ondrilo"));
    setWindowIcon(QIcon(QStringLiteral(":/ondrilo.svg")));
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(7.8);  // 10.4 pixels at 96 per inch
    setFont(font);

    // bindEvents connects to widgets and actions that the first two calls create. The filter and
    // the start directory are set only once the pane callbacks are bound.
    buildLayout();
    buildMenus();
    bindEvents();
    filter_->setFilter("All files (*.*)|*.*|html|*.htm*|gif|*.gif|jpg|*.jp*");
    dirs_->start(startDirectory());

    // The first run's geometry; FormCreate then sizes and moves the window to the opening frame.
    setGeometry(158, 151, 613, 470);
    setMinimumSize(kMinimumSize);
    // Problems with the settings file as a whole are told once, as failures are.
    store_.onProblem = [this](const QString& problem) { dialogs_.errorReport(this, problem); };
    // The drive box starts with the focus, at the head of the Tab ring.
    DriveComboBox1->setFocus();
    // Installed on the whole application, so eventFilter sees context-menu, shortcut-override and
    // tooltip events of every control of this window; the destructor removes it again.
    qApp->installEventFilter(this);
    // Runs last, once every control and model exists: it may trigger the help action, and it
    // places the window.
    FormCreate();
}

TForm1::~TForm1()
{
    qApp->removeEventFilter(this);
}

void TForm1::buildLayout()
{
    // Panel1 fills the window. Panel2 holds the drive box above the directory list on the left,
    // and Panel3 takes the rest.
    Panel1 = new Panel(this, QFrame::Sunken);
    setCentralWidget(Panel1);
    Panel2 = new Panel(Panel1);
    // With an alignment only the thickness counts: here the 185 layout pixels of the left column's
    // width.
    Panel::place(Panel2, Align::Left, pxRect(1, 1, 185, 398));
    Panel4 = new Panel(Panel2);
    Panel::place(Panel4, Align::Top, pxRect(1, 1, 183, 24));
    DriveComboBox1 = new QComboBox(Panel4);
    DriveComboBox1->setGeometry(pxRect(0, 0, 185, 22));
    Panel5 = new Panel(Panel2);
    Panel::place(Panel5, Align::Client, pxRect(1, 25, 183, 372));
    Dirs1 = new QListView(Panel5);
    Panel::place(Dirs1, Align::Client, pxRect(1, 1, 181, 370));

    Panel3 = new Panel(Panel1);
    Panel::place(Panel3, Align::Client, pxRect(186, 1, 418, 398));
    Button1 = new QPushButton(QStringLiteral("Dodaj povezave"), Panel3);
    Button1->setGeometry(pxRect(232, 16, 169, 25));
    Button2 = new QPushButton(QStringLiteral("Shrani"), Panel3);
    Button2->setGeometry(pxRect(232, 40, 169, 25));
    Button3 = new QPushButton(QString::fromUtf8("Očisti seznam"), Panel3);
    Button3->setGeometry(pxRect(232, 64, 169, 25));
    CheckBox1 = new QCheckBox(QStringLiteral("Polna pot"), Panel3);
    CheckBox1->setGeometry(pxRect(232, 96, 153, 17));
    CheckBox3 = new QCheckBox(QString::fromUtf8("Vključi podimenike"), Panel3);
    CheckBox3->setGeometry(pxRect(232, 112, 153, 17));
    CheckBox4 = new QCheckBox(QStringLiteral("Prezri naslov, uporabi ime"), Panel3);
    CheckBox4->setGeometry(pxRect(232, 128, 185, 17));
    CheckBox2 = new QCheckBox(QStringLiteral("Slika za ozadje:"), Panel3);
    CheckBox2->setGeometry(pxRect(232, 152, 153, 17));
    Edit1 = new QLineEdit(Panel3);
    Edit1->setGeometry(pxRect(232, 168, 169, 24));
    Label1 = new QLabel(QStringLiteral("Naslov:"), Panel3);
    Label1->setGeometry(pxRect(232, 200, 46, 16));
    Edit2 = new QLineEdit(Panel3);
    Edit2->setGeometry(pxRect(232, 216, 169, 24));
    Label1->setBuddy(Edit2);

    ListBox1 = new QListView(Panel3);
    // Panel3 lays out bottom before left, so the page list spans the full width at the bottom and
    // Panel6 fills the height above it.
    Panel::place(ListBox1, Align::Bottom, pxRect(1, 250, 416, 147));
    Panel6 = new Panel(Panel3);
    Panel::place(Panel6, Align::Left, pxRect(1, 1, 208, 249));
    Panel7 = new Panel(Panel6);
    Panel::place(Panel7, Align::Top, pxRect(1, 1, 206, 24));
    Filter1 = new QComboBox(Panel7);
    Filter1->setGeometry(pxRect(0, 0, 209, 24));
    Panel8 = new Panel(Panel6);
    Panel::place(Panel8, Align::Client, pxRect(1, 25, 206, 223));
    Files1 = new QListView(Panel8);
    Panel::place(Files1, Align::Client, pxRect(1, 1, 204, 221));
    ListBox2 = new QListView(Panel3);
    // The queue list stays hidden and out of the Tab order; it only shows the queue model.
    ListBox2->setGeometry(pxRect(-168, 256, 369, 105));
    ListBox2->setVisible(false);
    ListBox2->setFocusPolicy(Qt::NoFocus);

    // All four lists allow single selection and no editing in place. selectedRow and the Delete
    // handling rely on this.
    for (QListView* list : {Dirs1, Files1, ListBox1, ListBox2}) {
        list->setUniformItemSizes(true);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    }
    ListBox1->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);

    // The models are parented to the window, so Qt deletes them with it; the page and queue models
    // wrap the window's own line lists.
    pageModel_ = new LineListModel(page_, this);
    queueModel_ = new LineListModel(queue_, this);
    dirsModel_ = new DirectoryModel(*dirs_, this);
    filesModel_ = new FileModel(*files_, this);
    ListBox1->setModel(pageModel_);
    ListBox2->setModel(queueModel_);
    Dirs1->setModel(dirsModel_);
    Files1->setModel(filesModel_);

    // Volumes are file-system bytes, shown through pathText.
    for (const auto& volume : drives_->volumes())
        DriveComboBox1->addItem(pathText(volume));

    // The panels only arrange their children; keeping focus off them leaves the Tab key to the
    // controls.
    for (Panel* p : {Panel1, Panel2, Panel3, Panel4, Panel5, Panel6, Panel7, Panel8})
        p->setFocusPolicy(Qt::NoFocus);

    // The status bar keeps the system's own font, as status bars do.
    statusBar()->setFont(QApplication::font(statusBar()));
    for (int i = 0; i < 3; ++i) {
        StatusPanels[i] = new QLabel(statusBar());
        StatusPanels[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        StatusPanels[i]->setFont(statusBar()->font());
    }
    StatusPanels[0]->setText(QStringLiteral("Velkaro"));
    StatusPanels[1]->setText(QStringLiteral("ondrilo@velkaro.example"));
    // Each fixed panel is at least its layout width, and wider if its text needs more.
    for (const auto& [panel, layoutWidth] : {std::pair{StatusPanels[0], 190}, std::pair{StatusPanels[1], 150}})
        panel->setFixedWidth(std::max(px(layoutWidth), panel->sizeHint().width()));
    // The third panel takes the stretch (factor 1 below), and it never goes below 50 layout
    // pixels.
    StatusPanels[2]->setMinimumWidth(px(50));
    // Called once the captions exist and again from applyLanguage, because a new language may need
    // wider controls.
    fitCaptions();
    statusBar()->addWidget(StatusPanels[0]);
    statusBar()->addWidget(StatusPanels[1]);
    statusBar()->addWidget(StatusPanels[2], 1);
    statusBar()->setSizeGripEnabled(true);

    // The order the Tab key walks; "Ignore title" comes last.
    const QList<QWidget*> tabOrder = {DriveComboBox1, Dirs1, Button1, Button2, Button3, CheckBox1, CheckBox3,
                                      CheckBox2, Edit1, Edit2, ListBox1, Filter1, Files1, CheckBox4};
    // Chains each control to the next; the call after the loop closes the ring back to the drive
    // box.
    for (qsizetype i = 0; i + 1 < tabOrder.size(); ++i)
        QWidget::setTabOrder(tabOrder[i], tabOrder[i + 1]);
    QWidget::setTabOrder(CheckBox4, DriveComboBox1);
}

void TForm1::buildMenus()
{
    // Both are actions directly on the menu bar, with no drop-down; M1Click opens the popup menu
    // instead.
    M1 = menuBar()->addAction(QStringLiteral("File"));
    M2 = menuBar()->addAction(QStringLiteral("About"));

    PopupMenu1 = new QMenu(this);
    P1 = PopupMenu1->addAction(QStringLiteral("Check the internet for program update"));
    P1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    PopupMenu1->addSeparator();
    QMenu* languages = PopupMenu1->addMenu(QStringLiteral("&Language"));
    P2 = languages->menuAction();
    SLO = languages->addAction(QStringLiteral("&Slovenian"));
    EN = languages->addAction(QStringLiteral("&English"));
    // The group makes the two language choices exclusive. Slovenian starts checked until
    // FormActivate applies the stored flag.
    auto* group = new QActionGroup(this);
    for (QAction* a : {SLO, EN}) {
        a->setCheckable(true);
        group->addAction(a);
    }
    SLO->setChecked(true);
    P3 = PopupMenu1->addAction(QStringLiteral("&Help"));
    PopupMenu1->addSeparator();
    P4 = PopupMenu1->addAction(QStringLiteral("Refresh"));
    PopupMenu1->addSeparator();
    P9 = PopupMenu1->addAction(QStringLiteral("E&xit"));
    P9->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));

    // The menu's shortcuts work from every control of the window.
    addAction(P1);
    addAction(P9);
    // Shift+F10 opens the popup menu from the keyboard, as the Menu key does.
    auto* keyboardMenu = new QAction(this);
    keyboardMenu->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10));
    connect(keyboardMenu, &QAction::triggered, this, [this] {
        // Opens at the center of the focused control, or at the center of the window when nothing
        // has focus.
        QWidget* focus = QApplication::focusWidget();
        popupAt(focus ? focus->mapToGlobal(focus->rect().center()) : mapToGlobal(rect().center()));
    });
    addAction(keyboardMenu);
}

void TForm1::bindEvents()
{
    // Every bound handler runs inside guarded, so an exception from it becomes an error box and
    // does not leave through the event loop.
    const auto bind = [this](auto* sender, auto signal, void (TForm1::*handler)()) {
        connect(sender, signal, this, [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
    };
    bind(Button1, &QPushButton::clicked, &TForm1::Button1Click);
    bind(Button2, &QPushButton::clicked, &TForm1::Button2Click);
    bind(Button3, &QPushButton::clicked, &TForm1::Button3Click);
    bind(CheckBox2, &QCheckBox::clicked, &TForm1::CheckBox2Click);
    bind(M1, &QAction::triggered, &TForm1::M1Click);
    bind(M2, &QAction::triggered, &TForm1::M2Click);
    bind(P1, &QAction::triggered, &TForm1::P1Click);
    bind(SLO, &QAction::triggered, &TForm1::SLOClick);
    bind(EN, &QAction::triggered, &TForm1::ENClick);
    bind(P3, &QAction::triggered, &TForm1::P3Click);
    bind(P4, &QAction::triggered, &TForm1::P4Click);
    bind(P9, &QAction::triggered, &TForm1::P9Click);

    connect(ListBox1->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // Selection changes that come from a model change or from the window's own syncing are not
        // clicks, and they leave the hint alone.
        if (!pageModel_->changing() && !syncingSelection_)
            guarded([this] { ListBox1Click(); });
    });
    // Key releases come to the list itself, and tooltip events come to its viewport, so both are
    // filtered.
    ListBox1->installEventFilter(this);
    ListBox1->viewport()->installEventFilter(this);
    // The page grows in view: new last lines scroll into sight, once per
    // batch of appends rather than once per line.
    connect(pageModel_, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int, int last) {
        // Inserts that do not end at the last row are ignored. scrollPending_ lets one zero-delay
        // timer serve every insert until the event loop runs it.
        if (last + 1 != pageModel_->rowCount() || scrollPending_)
            return;
        scrollPending_ = true;
        QTimer::singleShot(0, this, [this] {
            scrollPending_ = false;
            ListBox1->scrollToBottom();
        });
    });

    // The browsing controls follow their models, and the user's choices go
    // back to them.
    // While a sweep runs, the views catch up with their panes at the pace the
    // window is painted (see showBrowsingState).
    dirs_->changed = [this] {
        dirsStale_ = true;
        // During a sweep only the flag is set; showBrowsingState rebuilds the model at the next
        // catch-up.
        if (sweeps_ == 0)
            showBrowsingState();
    };
    dirs_->selectionChanged = [this] {
        // During a sweep the selection is marked stale, so the rebuild and the resync come
        // together at the next catch-up and the row indexes the new rows.
        if (sweeps_ == 0)
            syncDirectorySelection();
        else
            dirsStale_ = true;
    };
    files_->changed = [this] {
        filesStale_ = true;
        if (sweeps_ == 0)
            showBrowsingState();
    };
    drives_->changed = [this] {
        // Blocked, so no signal of the combo box fires while it shows the drive model's choice.
        const QSignalBlocker block(DriveComboBox1);
        DriveComboBox1->setCurrentIndex(drives_->selected());
    };
    filter_->changed = [this] {
        const QSignalBlocker block(Filter1);
        // Rebuilt completely on each change: cleared, then every entry's description decoded with
        // showBytes, then the model's selected index.
        Filter1->clear();
        for (const auto& e : filter_->entries())
            Filter1->addItem(showBytes(e.description));
        Filter1->setCurrentIndex(filter_->selected());
    };
    // Follows only the current index, and only when the window is not setting it itself.
    connect(Dirs1->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& index) {
        // A row of a view that the pane has moved past names nothing.
        if (!syncingSelection_ && !dirsStale_)
            dirs_->select(index.isValid() ? index.row() : -1);
    });
    // A double click and Return (see eventFilter) both go through enterDirectory.
    connect(Dirs1, &QListView::doubleClicked, this, [this](const QModelIndex& index) { enterDirectory(index.row()); });
    Dirs1->installEventFilter(this);
    connect(Filter1, &QComboBox::activated, this, [this](int index) { guarded([this, index] { filter_->choose(index); }); });
    connect(DriveComboBox1, &QComboBox::activated, this, [this](int index) {
        guarded([this, index] {
            // Reselect's destructor also runs when setDirectory throws, before guarded reports the
            // error. Either way the box goes back to the drive the model has selected.
            struct Reselect {
                TForm1* w;
                ~Reselect()
                {
                    const QSignalBlocker block(w->DriveComboBox1);
                    w->DriveComboBox1->setCurrentIndex(w->drives_->selected());
                }
            } reselect{this};
            dirs_->setDirectory(drives_->destination(index));
        });
    });
}

void TForm1::showBrowsingState()
{
    // Each part is redone only when marked stale, and its flag is cleared first. This runs after
    // each change outside a sweep, and at each catch-up during one.
    if (dirsStale_) {
        dirsStale_ = false;
        // The model is rebuilt before the selection is set, so the selected row indexes the new
        // rows.
        dirsModel_->rebuilt();
        syncDirectorySelection();
    }
    if (filesStale_) {
        filesStale_ = false;
        filesModel_->reread();
    }
    if (statusStale_) {
        statusStale_ = false;
        StatusPanels[2]->setText(status_);
    }
}

void TForm1::syncDirectorySelection()
{
    // The flag keeps the currentChanged and selectionChanged handlers from taking this change as
    // the user's.
    syncingSelection_ = true;
    setSelectedRow(Dirs1, dirs_->selected());
    syncingSelection_ = false;
}

void TForm1::enterDirectory(int row)
{
    // Guarded here, because the double click and eventFilter call it directly rather than through
    // bind.
    guarded([this, row] { dirs_->setDirectory(dirs_->itemPath(row)); });
}

void TForm1::guarded(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& failure) {
        // The exception text is bytes: passed through core::withReportStop, then shown with
        // showBytes so bytes that are not UTF-8 still appear.
        dialogs_.errorReport(this, showBytes(core::withReportStop(failure.what())));
    }
}

QString TForm1::statusText() const
{
    return status_;
}

void TForm1::setStatus(const QString& text)
{
    status_ = text;
    // Outside a sweep the panel is written at once; during one it waits for the next catch-up.
    statusStale_ = true;
    if (sweeps_ == 0)
        showBrowsingState();
}

QRect TForm1::placement() const
{
    // The outer frame, with the window manager's decorations, which FormClose stores.
    return frameGeometry();
}

// ---- events

bool TForm1::event(QEvent* e)
{
    // Update requests are dropped while deferPaint holds them back; every other event goes to
    // QMainWindow first.
    if (e->type() == QEvent::UpdateRequest && deferPaint())
        return true;
    const bool handled = QMainWindow::event(e);
    // Tried again after showing, once pending events have run, because the frame may be known by
    // then.
    if (e->type() == QEvent::Show && placementPending_)
        QTimer::singleShot(0, this, [this] { applyPlacement(); });
    // Only the first activation applies the placement and runs FormActivate; after it
    // applyPlacement always ends the pending state.
    if (e->type() == QEvent::WindowActivate && !activated_) {
        activated_ = true;
        applyPlacement();
        FormActivate();
    }
    return handled;
}

bool TForm1::deferPaint()
{
    // A sweep lets events run after every directory, thousands of times a
    // second; painting the window each time would cost more than the sweep.
    // Input is still handled at once; the window repaints at most every
    // kPaintInterval while a sweep runs.
    if (sweeps_ == 0 || !lastPaint_.isValid() || lastPaint_.elapsed() >= kPaintInterval) {
        lastPaint_.start();
        return false;
    }
    if (!paintDeferred_) {
        paintDeferred_ = true;
        // The timer waits out the rest of the interval. Example: a last paint 15 ms ago gives a 25
        // ms timer. paintDeferred_ keeps it to one timer however many requests come in.
        QTimer::singleShot(kPaintInterval - static_cast<int>(lastPaint_.elapsed()), this, [this] {
            paintDeferred_ = false;
            // The reposted request passes deferPaint once the interval is over, so the held paint
            // still happens.
            QCoreApplication::postEvent(this, new QEvent(QEvent::UpdateRequest));
        });
    }
    return true;
}

bool TForm1::showsContextMenu(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ContextMenu || !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    // Controls of other windows, such as dialogs, keep their own context menus.
    if (widget->window() != this)
        return false;
    auto* menuEvent = static_cast<QContextMenuEvent*>(event);
    QPoint point = menuEvent->globalPos();
    // A keyboard request has no useful mouse point, so the menu opens at the control's center.
    if (menuEvent->reason() == QContextMenuEvent::Keyboard)
        point = widget->mapToGlobal(widget->rect().center());
    popupAt(point);
    return true;
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    // One popup menu serves the whole window, line edits included.
    if (showsContextMenu(watched, event))
        return true;
    // Only widgets of this window are considered; other windows keep their own keys.
    if (event->type() == QEvent::ShortcutOverride && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this) {
        // A line edit would take Ctrl+X as "cut"; the window's Exit wins.
        const auto* key = static_cast<QKeyEvent*>(event);
        const auto combo = key->keyCombination();
        if (combo == QKeyCombination(Qt::ControlModifier, Qt::Key_X) ||
            combo == QKeyCombination(Qt::ControlModifier, Qt::Key_I))
            return true;
    }
    // The release is not consumed: after the Delete handling it goes on to the list.
    if (watched == ListBox1 && event->type() == QEvent::KeyRelease) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // A held key repeats its release: holding Delete removes one line.
        if (!key->isAutoRepeat())
            guarded([this, key] { ListBox1KeyUp(key->key(), key->modifiers()); });
    }
    // The tooltip over the page list shows the last clicked line rather than Qt's own, and the
    // event is taken.
    if (watched == ListBox1->viewport() && event->type() == QEvent::ToolTip) {
        showListHint(static_cast<QHelpEvent*>(event)->globalPos());
        return true;
    }
    if (watched == Dirs1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Return and Enter are consumed, so the list does not act on them as well.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            enterDirectory(Dirs1->currentIndex().row());
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // Set only for the close posted after a sweep ends: it is accepted without storing the
    // settings a second time.
    if (closing_) {
        event->accept();
        return;
    }
    // A failure to store the settings is reported, and the window closes all
    // the same: one that refused every close would trap the user.
    guarded([this] { FormClose(); });
    // The settings were already stored above, so a close that waits for the sweep stores them
    // before the sweep finishes.
    if (sweeps_ > 0) {
        // The sweep still runs on this window; it closes when the sweep ends.
        closeRequested_ = true;
        event->ignore();
        return;
    }
    event->accept();
}

void TForm1::popupAt(const QPoint& globalPoint)
{
    PopupMenu1->popup(globalPoint);
}

void TForm1::showListHint(const QPoint& globalPoint)
{
    // With no line clicked yet, any tooltip showing is hidden.
    if (!hintSet_) {
        QToolTip::hideText();
        return;
    }
    QToolTip::showText(globalPoint, shownHint(hint_), ListBox1);
}

// ---- the page

void TForm1::AppendPageHead()
{
    // The head takes the heading typed in Edit2, as UTF-8.
    page_.addAll(core::pageHead(typedBytes(Edit2->text())));
}

void TForm1::Button3Click()
{
    // A clear starts a new page: the head goes back at once, the queue empties, and the status
    // says so in the current language.
    page_.clear();
    AppendPageHead();
    queue_.clear();
    setStatus(text(Text::ListCleared, languageOf(LanguageFlag)));
}

void TForm1::Button2Click()
{
    // The tail is appended first. The fixed body-tag and heading slots are then overwritten when a
    // picture is checked or a heading typed.
    page_.addAll(core::pageTail(typedBytes(HomePage), typedBytes(ProgramVersion)));
    if (CheckBox2->isChecked())
        page_.replace(core::kBodyTagSlot, core::backgroundBodyTag(typedBytes(Edit1->text())));
    if (!Edit2->text().isEmpty())
        page_.replace(core::kHeadingSlot, core::headingLine(typedBytes(Edit2->text())));

    FileRequest request;
    request.title = QStringLiteral("Ondrilo - Save Index");
    // Proposes the last saved path, or index.html in the current directory the first time.
    request.proposedPath = dialogPaths_.toDialog(
        lastSavePath_.empty() ? core::directoryPrefix(dirs_->directory()) + "index.html" : lastSavePath_);
    request.filters = {QStringLiteral("HTML (*.html)"), QStringLiteral("Text (*.txt)")};
    request.selectedFilter = request.filters.constFirst();
    request.defaultSuffix = QStringLiteral("html");
    const std::optional<QString> chosen = dialogs_.saveFile(this, request);
    // A cancelled dialog writes nothing and keeps the last path.
    if (!chosen)
        return;
    // Converted back to file-system bytes and remembered before writing, so a failed write still
    // proposes this path next time. The write's exception reaches guarded's report.
    lastSavePath_ = dialogPaths_.fromDialog(*chosen);
    core::writePageFile(lastSavePath_, page_.lines());
    setStatus(text(Text::FileSaved, languageOf(LanguageFlag)));
}

void TForm1::ListBox1KeyUp(int key, Qt::KeyboardModifiers)
{
    if (key != Qt::Key_Delete)
        return;
    const int row = selectedRow(ListBox1);
    if (row < 0)
        return;
    // EndSync's destructor clears the flag even if remove throws. While the flag is set, the
    // selection change caused by the removal is not taken as a click.
    syncingSelection_ = true;
    struct EndSync {
        bool& flag;
        ~EndSync() { flag = false; }
    } endSync{syncingSelection_};
    page_.remove(row);
    // Qt would make the next row current; a second Delete must not remove it.
    ListBox1->selectionModel()->clear();
}

void TForm1::ListBox1Click()
{
    const int row = selectedRow(ListBox1);
    if (row < 0)
        return;
    // hint_ holds the line's bytes; showListHint shows them through shownHint.
    hint_ = page_.at(row);
    hintSet_ = true;
}

// ---- link lines and the sweep

void TForm1::Button1Click()
{
    // A count rather than a flag: a sweep started while another lets events run ends without
    // ending the outer one.
    ++sweeps_;
    pageModel_->setBatching(true);
    // EndOfSweep's destructor runs on return and on an exception. Only the last sweep to end turns
    // batching off, shows everything stale and posts a held close.
    struct EndOfSweep {
        TForm1* w;
        ~EndOfSweep()
        {
            if (--w->sweeps_ == 0) {
                w->pageModel_->setBatching(false);
                w->showBrowsingState();
            }
            if (w->sweeps_ == 0 && w->closeRequested_) {
                // The close asked for during the sweep happens now, once the
                // command has returned to the event loop.
                QTimer::singleShot(0, w, [w = w] {
                    // closing_ makes closeEvent accept this close without storing again.
                    w->closing_ = true;
                    w->close();
                });
            }
        }
    } endOfSweep{this};
    builder_->addLinksCommand();
}

void TForm1::DodajPovezave()
{
    builder_->addLinks();
}

void TForm1::ZapisiSeznamPodDirektorijev()
{
    builder_->buildQueue();
}

void TForm1::NajdiPodDirektorije(long long position)
{
    builder_->queueSubdirectories(position);
}

void TForm1::ZapisiPodDirektorijeVHTML()
{
    builder_->writeSections();
}

bool TForm1::fullPath() const
{
    return CheckBox1->isChecked();
}

void TForm1::setFullPath()
{
    CheckBox1->setChecked(true);
}

bool TForm1::ignoreTitles() const
{
    return CheckBox4->isChecked();
}

bool TForm1::includeSubdirectories() const
{
    return CheckBox3->isChecked();
}

void TForm1::showStatus(core::StatusText status)
{
    const Language language = languageOf(LanguageFlag);
    // Any status other than AddingLinks shows the links-added text.
    setStatus(text(status == core::StatusText::AddingLinks ? Text::AddingLinks : Text::LinksAdded, language));
}

void TForm1::warnNoDirectory()
{
    // After a close request the sweep's message closes by itself.
    if (closeRequested_)
        return;
    // In the language the flag names at this moment.
    dialogs_.plainMessage(this, text(Text::NoDirectory, languageOf(LanguageFlag)));
}

void TForm1::letPendingEventsRun()
{
    // The page list shows the new lines in batches, at the pace the window
    // is painted while the sweep runs.
    if (!lastFlush_.isValid() || lastFlush_.elapsed() >= kPaintInterval) {
        pageModel_->flush();
        showBrowsingState();
        lastFlush_.start();
    }
    QCoreApplication::processEvents();
}

// ---- window commands

void TForm1::M1Click()
{
    // Fixed offsets from the outer frame: just below the start of the menu bar.
    popupAt(frameGeometry().topLeft() + QPoint(5, 50));
}

void TForm1::CheckBox2Click()
{
    // Unchecking only disables the name field; its text and the last picture path stay.
    if (!CheckBox2->isChecked()) {
        Edit1->setEnabled(false);
        return;
    }
    openDialog_.filters = {QStringLiteral("GIF, JPG (*.gif *.jpg *.jpe)"), QStringLiteral("GIF (*.gif)"),
                           QStringLiteral("JPG (*.jpg *.jpe)")};
    // A filter already set in openDialog_ is kept; only an empty one becomes the first filter.
    if (openDialog_.selectedFilter.isEmpty())
        openDialog_.selectedFilter = openDialog_.filters.constFirst();
    // Proposes the last picture, or the current directory the first time.
    openDialog_.proposedPath = dialogPaths_.toDialog(lastPicturePath_.empty() ? dirs_->directory() : lastPicturePath_);
    const std::optional<QString> chosen = dialogs_.openFile(this, openDialog_);
    // A cancelled dialog leaves the box checked and the name field as it was.
    if (!chosen)
        return;
    lastPicturePath_ = dialogPaths_.fromDialog(*chosen);
    // Only the part after the last "/" goes into the field: "/home/x/back.gif" gives "back.gif".
    // With no "/", lastIndexOf gives -1 and the whole text is kept.
    Edit1->setText(chosen->mid(chosen->lastIndexOf(QChar(u'/')) + 1));
    Edit1->setEnabled(true);
}

void TForm1::P1Click()
{
    dialogs_.openUrl(QUrl(UpdatePage));
}

void TForm1::P4Click()
{
    dirs_->refresh();
}

void TForm1::P9Click()
{
    // close() goes through closeEvent, so an Exit during a sweep waits like any other close.
    close();
}

// ---- languages

void TForm1::SLOClick()
{
    applyLanguage(Language::Slovenian);
}

void TForm1::ENClick()
{
    applyLanguage(Language::English);
}

void TForm1::applyLanguage(Language language)
{
    const auto t = [language](Text id) { return text(id, language); };
    // Stored as text: "0" for Slovenian and "1" for English, which languageOf reads back the same
    // way.
    LanguageFlag = language == Language::Slovenian ? QStringLiteral("0") : QStringLiteral("1");
    Button1->setText(t(Text::Button1));
    Button2->setText(t(Text::Button2));
    Button3->setText(t(Text::Button3));
    CheckBox1->setText(t(Text::CheckBox1));
    CheckBox2->setText(t(Text::CheckBox2));
    CheckBox3->setText(t(Text::CheckBox3));
    CheckBox4->setText(t(Text::CheckBox4));
    // Set here as well as by the group, because FormActivate applies the stored language without a
    // click.
    SLO->setChecked(language == Language::Slovenian);
    EN->setChecked(language == Language::English);
    // The filter list comes from the catalogue as text and goes to the filter box as UTF-8 bytes.
    filter_->setFilter(typedBytes(t(Text::FilterList)));
    Label1->setText(t(Text::Label1));
    M1->setText(t(Text::M1));
    M2->setText(t(Text::M2));
    P1->setText(t(Text::P1));
    P3->setText(t(Text::P3));
    P4->setText(t(Text::P4));
    P9->setText(t(Text::P9));

    // Refitted after the new captions, which may be wider than the old.
    fitCaptions();

    // Accessible names exist only once a language has been applied, as FormActivate always does.
    Dirs1->setAccessibleName(t(Text::DirectoriesName));
    Files1->setAccessibleName(t(Text::FilesName));
    ListBox1->setAccessibleName(t(Text::PageName));
    Edit1->setAccessibleName(t(Text::PictureName));
    DriveComboBox1->setAccessibleName(t(Text::DrivesName));
    Filter1->setAccessibleName(t(Text::FilterName));
}

void TForm1::fitCaptions()
{
    // The layout's widths were drawn for a narrower font: a caption that
    // would be clipped gets the width it needs, and nothing moves.
    const std::pair<QWidget*, int> widths[] = {{Button1, 169}, {Button2, 169}, {Button3, 169}, {CheckBox1, 153},
                                               {CheckBox2, 153}, {CheckBox3, 153}, {CheckBox4, 185}, {Label1, 46}};
    // Example: 169 layout pixels at 120 per inch give px(169), about 135 Qt pixels, and a caption
    // that needs 150 gets 150. The height stays.
    for (const auto& [control, layoutWidth] : widths)
        control->resize(std::max(px(layoutWidth), control->sizeHint().width()), control->height());
}

void TForm1::P3Click()
{
    dialogs_.messageDialog(this, helpText(languageOf(LanguageFlag), ProgramVersion));
}

void TForm1::M2Click()
{
    dialogs_.messageDialog(this, aboutText(languageOf(LanguageFlag), ProgramVersion, HomePage));
}

// ---- lifecycle

void TForm1::FormCreate()
{
    guarded([this] {
        // Set before anything can show them: the help triggered on a first run fills in the
        // version.
        ProgramVersion = QStringLiteral("1.41");
        HomePage = QStringLiteral("https://www.velkaro.example/ondrilo/");
        if (!stored_.hasRunBefore())
            P3->trigger();
        QList<QRect> areas;
        for (const QScreen* screen : QGuiApplication::screens())
            areas << screen->availableGeometry();
        // The stored frame is checked against every screen's available area and the window's
        // minimum size; see openingFrame.
        wantedFrame_ = openingFrame(stored_.placement(), areas, minimumSize());
        placementPending_ = true;
        applyPlacement();
        // Marked after the help and the placement, so an exception before this line leaves the
        // next start counted as a first run.
        stored_.markStarted(ProgramVersion);
    });
}

void TForm1::applyPlacement()
{
    if (!placementPending_)
        return;
    // Qt sizes the inner window; the stored size is the outer frame, which is
    // known only once the window manager has framed the window. Until the
    // first activation a frame of zero may just not be known yet.
    const QSize frame = frameGeometry().size() - geometry().size();
    // Example: a wanted frame of 613 by 470 with frame edges of 10 by 40 gives an inner size of
    // 603 by 430.
    resize(wantedFrame_.size() - frame);
    // For a top-level window, move positions the frame's corner, so the wanted corner is the
    // frame's.
    move(wantedFrame_.topLeft());
    // Pending ends once a frame is known, or at the first activation; until then showing and
    // activating call this again.
    if (activated_ || !frame.isNull())
        placementPending_ = false;
}

void TForm1::FormActivate()
{
    guarded([this] {
        try {
            // With nothing stored, the home directory is used, as file-system bytes.
            dirs_->setDirectory(stored_.directory(pathBytes(QDir::homePath())));
        } catch (const std::exception&) {
            // A directory that is gone, or a settings error: the pane stays.
        }
        // The head goes in on first activation, with whatever heading Edit2 holds then.
        AppendPageHead();
        LanguageFlag = stored_.languageFlag();
        // The click handlers are called directly, so the checked action, the captions and the
        // filter all follow the stored flag.
        if (LanguageFlag == QStringLiteral("0"))
            SLOClick();
        else
            ENClick();
    });
}

void TForm1::FormClose()
{
    // Stores the frame, the language as EN's checked state, and the current directory.
    const QRect frame = placement();
    stored_.storeOnClose(EN->isChecked(), dirs_->directory(),
                         {frame.left(), frame.top(), frame.width(), frame.height()});
}

}  // namespace ondrilo::ui
