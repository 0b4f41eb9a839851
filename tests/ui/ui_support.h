#pragma once
// What the window tests share: dialogs that answer as a scripted user and
// record what was shown, a settings store of the test's own, and a window
// started as the program starts it.

#include "support/temp_tree.h"
#include "ui/browsing_views.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"
#include "ui/page_view.h"
#include "ui/sweep_pacing.h"
#include "ui/sweep_progress.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>

namespace ondrilo::test {

class ScriptedDialogs final : public ui::Dialogs {
public:
    std::deque<std::optional<QString>> saveAnswers;  // empty: the user cancels
    std::deque<std::optional<QString>> openAnswers;
    std::vector<ui::FileRequest> saveRequests;
    std::vector<ui::FileRequest> openRequests;
    QStringList messages;
    QStringList plainMessages;
    QStringList errors;
    QList<QUrl> urls;
    std::function<void()> onMessage;   // runs while a message dialog would be up
    std::function<void()> onOpenFile;  // runs while the open dialog would be up

    std::optional<QString> saveFile(QWidget*, const ui::FileRequest& request) override
    {
        saveRequests.push_back(request);
        return next(saveAnswers);
    }
    std::optional<QString> openFile(QWidget*, ui::FileRequest& request) override
    {
        openRequests.push_back(request);
        if (onOpenFile)
            onOpenFile();
        return next(openAnswers);
    }
    void messageDialog(QWidget*, const QString& text) override
    {
        messages << text;
        if (onMessage)
            onMessage();
    }
    void plainMessage(QWidget*, const QString& text) override { plainMessages << text; }
    void errorReport(QWidget*, const QString& text) override { errors << text; }
    void openUrl(const QUrl& url) override { urls << url; }

private:
    static std::optional<QString> next(std::deque<std::optional<QString>>& answers)
    {
        if (answers.empty())
            return std::nullopt;
        // Taken apart and made again: GCC at -O2 reads a copied
        // optional<QString> as maybe uninitialised.
        const bool given = answers.front().has_value();
        const QString value = given ? *answers.front() : QString();
        answers.pop_front();
        return given ? std::optional<QString>(value) : std::nullopt;
    }
};

// Points the settings store at a folder of the test's own.
class TestSettings {
public:
    TestSettings() : old_(qgetenv("XDG_CONFIG_HOME")) { pointAt(folder.root()); }
    ~TestSettings() { qputenv("XDG_CONFIG_HOME", old_); }
    TestSettings(const TestSettings&) = delete;
    TestSettings& operator=(const TestSettings&) = delete;
    static void pointAt(const std::string& configHome)
    {
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(configHome));
    }
    std::string file() const { return folder.root() + "/Velkaro/Ondrilo.conf"; }
    void write(const std::string& text) const { folder.file("Velkaro/Ondrilo.conf", text); }
    std::string read() const { return readFile(file()); }
    static QString qs(const std::string& s) { return QString::fromStdString(s); }

    TempTree folder;

private:
    QByteArray old_;
};

struct Started {
    TestSettings settings;
    ScriptedDialogs dialogs;
    std::unique_ptr<ui::MainWindow> form;

    // A start that is not the first: the help is not shown.
    explicit Started(const std::string& conf = "[General]\nprisoten=ja\n", bool show = true,
                     const std::function<void(const TestSettings&)>& prepare = {},
                     std::optional<std::string> openAt = std::nullopt)
    {
        if (!conf.empty())
            settings.write(conf);
        if (prepare)
            prepare(settings);
        form = std::make_unique<ui::MainWindow>(dialogs, std::move(openAt));
        if (show)
            this->show();
    }
    void show()
    {
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
    ~Started()
    {
        if (form && form->isVisible()) {
            // Leave without storing settings into the next test's way.
            form->hide();
        }
    }
    std::vector<std::string> pageLines() const { return form->page().lines(); }
    // The lines after the page's twelve head lines.
    std::vector<std::string> pageBody() const
    {
        const std::vector<std::string> all = pageLines();
        return std::vector<std::string>(all.begin() + 12, all.end());
    }
};

// Calls `action` whenever `watched` receives an event of `type`, for as long
// as the returned object lives.
inline std::unique_ptr<QObject> onEvent(QObject* watched, QEvent::Type type, std::function<void()> action)
{
    class Watcher final : public QObject {
    public:
        Watcher(QEvent::Type type, std::function<void()> action) : type_(type), action_(std::move(action)) {}
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == type_)
                action_();
            return false;
        }

    private:
        QEvent::Type type_;
        std::function<void()> action_;
    };
    auto watcher = std::make_unique<Watcher>(type, std::move(action));
    watched->installEventFilter(watcher.get());
    return watcher;
}

inline QString qs(const std::string& s)
{
    return QString::fromStdString(s);
}

}  // namespace ondrilo::test
