// The program block: the application, its title, the main window, the loop.

#include "ui/dialogs.h"
#include "ui/main_window.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ondrilo"));
    QApplication::setOrganizationName(QStringLiteral("Velkaro"));
    QGuiApplication::setDesktopFileName(QStringLiteral("example.velkaro.Ondrilo"));
    ondrilo::ui::QtDialogs dialogs;
    ondrilo::ui::MainWindow window(dialogs);
    window.show();
    return QApplication::exec();
}
