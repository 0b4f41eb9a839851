#pragma once
// How far a sweep has come, in a panel of the status bar of its own that is
// shown only while a sweep runs: directories found in the first pass, then
// directories done of queued, files linked and seconds. Inside one directory
// the window takes no input, so the panel is painted directly, at most once
// per interval, and a directory of many files does not look frozen.

#include "core/sweep/page_builder.h"
#include "ui/texts.h"

#include <QElapsedTimer>
#include <QString>

#include <functional>

class QLabel;

namespace ondrilo::ui {

class SweepProgress {
public:
    static constexpr int kInterval = 100;  // milliseconds

    SweepProgress(QLabel& panel, std::function<Language()> language);

    void begin();
    // After every file and every queue position; only between begin and end.
    void update(const core::Progress& progress);
    // In the language of the moment, at once.
    void retranslate();
    void end();

    // Where the sweep came to, as the status line says when it stopped.
    QString stoppedText() const;

    void setInterval(int milliseconds) { interval_ = milliseconds; }

private:
    QString text() const;
    void paint();

    QLabel& panel_;
    std::function<Language()> language_;
    core::Progress last_{core::Progress::Pass::Queueing, 0, 0, 0};
    QElapsedTimer started_;
    QElapsedTimer painted_;
    bool running_ = false;
    int interval_ = kInterval;
};

}  // namespace ondrilo::ui
