#pragma once
// Every dialog and message box the window shows goes through this seam, so a
// test can answer them as a user would and see what was shown.

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class QWidget;

namespace ondrilo::ui {

struct FileRequest {
    QString title;         // empty: the system's own title
    QString proposedPath;  // the file (or folder) the dialog starts with
    QStringList filters;   // "Description (*.a *.b)"
    QString selectedFilter;
    QString defaultSuffix;

    // A path through /proc/self/fd (a folder whose name is not UTF-8) means
    // something only inside this process: a portal's or the desktop's own
    // dialog runs in another one, so Qt's own dialog is used for it.
    bool onlyThisProcessCanReach() const { return proposedPath.startsWith(QStringLiteral("/proc/self/fd/")); }
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // The chosen file's path, or nothing when the user cancels. A save dialog
    // asks before replacing an existing file.
    virtual std::optional<QString> saveFile(QWidget* parent, const FileRequest& request) = 0;
    virtual std::optional<QString> openFile(QWidget* parent, FileRequest& request) = 0;
    // "Information", the information icon, one OK button.
    virtual void messageDialog(QWidget* parent, const QString& text) = 0;
    // The application's title, no icon, one OK button.
    virtual void plainMessage(QWidget* parent, const QString& text) = 0;
    // "Ondrilo", the critical icon, one OK button.
    virtual void errorReport(QWidget* parent, const QString& text) = 0;
    // Never blocks; the answer is not looked at.
    virtual void openUrl(const QUrl& url) = 0;
};

// In message texts a carriage return starts a new line and "&&" shows as "&".
QString shownMessage(const QString& text);

class QtDialogs final : public Dialogs {
public:
    std::optional<QString> saveFile(QWidget* parent, const FileRequest& request) override;
    std::optional<QString> openFile(QWidget* parent, FileRequest& request) override;
    void messageDialog(QWidget* parent, const QString& text) override;
    void plainMessage(QWidget* parent, const QString& text) override;
    void errorReport(QWidget* parent, const QString& text) override;
    void openUrl(const QUrl& url) override;
};

}  // namespace ondrilo::ui
