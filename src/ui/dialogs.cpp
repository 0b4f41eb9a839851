/*
 * Shows Qt file dialogs and message boxes behind the Dialogs interface. Each file dialog sets its
 * own accept and file modes, then hands over to runFileDialog. runFileDialog applies the request's
 * filters and start path, and uses Qt's own dialog for /proc paths. It returns the first selected
 * file, or nothing. The three message kinds differ only in icon and title. All of them go through
 * showBox, which first passes the text through shownMessage.
 */
#include "ui/dialogs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

namespace ondrilo::ui {
namespace {

void showBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text)
{
    QMessageBox box(icon, title, shownMessage(text), QMessageBox::NoButton, parent);
    // A page line or a file name may start like a tag: never read it as HTML.
    box.setTextFormat(Qt::PlainText);
    QPushButton* ok = box.addButton(QMessageBox::Ok);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    // The label is found by the object name Qt gives it; if it is not found, the box keeps Qt's
    // default layout. Capping the label at half the screen width, with wrapping on, keeps a long
    // path from making the box wider than the screen.
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        label->setWordWrap(true);
        const QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
        if (screen)
            label->setMaximumWidth(screen->availableGeometry().width() / 2);
    }
    box.exec();
}

std::optional<QString> runFileDialog(QFileDialog& dialog, const FileRequest& request)
{
    dialog.setNameFilters(request.filters);
    if (!request.selectedFilter.isEmpty())
        dialog.selectNameFilter(request.selectedFilter);
    dialog.setSizeGripEnabled(true);
    if (request.onlyThisProcessCanReach())
        dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (!request.proposedPath.isEmpty())
        dialog.selectFile(request.proposedPath);
    // Both a cancel and an accept with no file selected give nothing.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

}  // namespace

QString shownMessage(const QString& text)
{
    QString shown = text;
    // CRLF is replaced before a lone CR, so "a\r\nb" becomes one line break rather than two.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QChar(u'\r'), QChar(u'\n'));
    shown.replace(QStringLiteral("&&"), QStringLiteral("&"));
    return shown;
}

std::optional<QString> QtDialogs::saveFile(QWidget* parent, const FileRequest& request)
{
    QFileDialog dialog(parent, request.title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(request.defaultSuffix);
    return runFileDialog(dialog, request);
}

std::optional<QString> QtDialogs::openFile(QWidget* parent, FileRequest& request)
{
    QFileDialog dialog(parent, request.title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    auto chosen = runFileDialog(dialog, request);
    // The filter is written back only on accept, so the caller's next request opens with the
    // filter last used.
    if (chosen)
        request.selectedFilter = dialog.selectedNameFilter();
    return chosen;
}

void QtDialogs::messageDialog(QWidget* parent, const QString& text)
{
    showBox(parent, QMessageBox::Information, QStringLiteral("Information"), text);
}

void QtDialogs::plainMessage(QWidget* parent, const QString& text)
{
    showBox(parent, QMessageBox::NoIcon, QStringLiteral("Ondrilo"), text);
}

void QtDialogs::errorReport(QWidget* parent, const QString& text)
{
    showBox(parent, QMessageBox::Critical, QStringLiteral("Ondrilo"), text);
}

void QtDialogs::openUrl(const QUrl& url)
{
    QDesktopServices::openUrl(url);
}

}  // namespace ondrilo::ui
