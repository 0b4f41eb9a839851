// The program block: the application, its title, the main window, the loop.

#include "ui/command_line.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    if (const auto status = ondrilo::ui::answerWithoutWindow(argc, argv))
        return *status;
    QApplication app(argc, argv);  // takes Qt's own options out of argv
    QApplication::setApplicationName(QStringLiteral("Ondrilo"));
    QApplication::setOrganizationName(QStringLiteral("Velkaro"));
    QGuiApplication::setDesktopFileName(QStringLiteral("example.velkaro.Ondrilo"));
    const ondrilo::ui::WindowStart start = ondrilo::ui::windowStart(argc, argv);
    if (start.exitStatus)
        return *start.exitStatus;
    ondrilo::ui::QtDialogs dialogs;
    ondrilo::ui::MainWindow window(dialogs, start.directory);
    window.show();
    return QApplication::exec();
}
