// The window program as it starts, with one thing more: a sweep is held for
// a quarter of a second at each point where it lets events run, events
// still running meanwhile. So a sweep of a few folders lasts a few seconds
// on any machine, long enough for a screen reader to hear its progress
// change, and the window answers the screen reader all the while.

#include "ui/command_line.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"
#include "ui/sweep_pacing.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QTimer>

namespace {

constexpr int kHeld = 250;  // milliseconds at each events point

// Holds the sweep while the progress panel is shown, that is while a
// sweep runs.
class SweepHold final : public QObject {
public:
    explicit SweepHold(ondrilo::ui::MainWindow& window) : window_(window)
    {
        // A zero timer runs at every turn of the events, the sweep's
        // events points included.
        atEveryTurn_.setInterval(0);
        connect(&atEveryTurn_, &QTimer::timeout, this, [this] {
            if (!window_.pacing().sweeping())
                return;
            QEventLoop held;
            QTimer::singleShot(kHeld, &held, &QEventLoop::quit);
            held.exec();
        });
        window_.controls().progressPanel->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            atEveryTurn_.start();
        else if (event->type() == QEvent::Hide)
            atEveryTurn_.stop();
        return false;
    }

private:
    ondrilo::ui::MainWindow& window_;
    QTimer atEveryTurn_;
};

}  // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ondrilo"));
    QApplication::setOrganizationName(QStringLiteral("Velkaro"));
    const ondrilo::ui::WindowStart start = ondrilo::ui::windowStart(argc, argv);
    if (start.exitStatus)
        return *start.exitStatus;
    ondrilo::ui::QtDialogs dialogs;
    ondrilo::ui::MainWindow window(dialogs, start.directory);
    const SweepHold hold(window);
    window.show();
    return QApplication::exec();
}
