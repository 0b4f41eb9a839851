#pragma once
// How far a sweep has come, in a panel of the status bar of its own that is
// shown only while a sweep runs: directories found in the first pass, then
// directories done of queued, files linked and seconds. Inside one directory
// the window takes no input, so the panel is painted directly, and a
// directory of many files does not look frozen. It changes at most once a
// second: a screen reader says each change of it, and more would drown
// everything else it has to say.

#include "core/sweep/page_builder.h"
#include "ui/texts.h"

#include <QElapsedTimer>
#include <QString>

#include <functional>
#include <optional>

class QLabel;

namespace ondrilo::ui {

class SweepProgress {
public:
    static constexpr int kInterval = 1000;  // milliseconds
    // Milliseconds on a steady clock.
    using Clock = std::function<qint64()>;

    SweepProgress(QLabel& panel, std::function<Language()> language);

    void begin();
    // After every file and every queue position; only between begin and end.
    void update(const core::Progress& progress);
    // In the language of the moment, at once.
    void retranslate();
    void end();

    // Where a command came to, as the status line says when it stopped.
    QString stoppedText(const core::Progress& reached) const;

    void setInterval(int milliseconds) { interval_ = milliseconds; }
    // A test's own clock, in place of the steady one.
    void setClock(Clock clock) { clock_ = std::move(clock); }

private:
    QString text(qint64 at) const;
    void paint(qint64 at);
    qint64 now() const { return clock_ ? clock_() : steady_.elapsed(); }

    QLabel& panel_;
    std::function<Language()> language_;
    core::Progress last_{core::Progress::Pass::Queueing, 0, 0, 0};
    QElapsedTimer steady_;
    Clock clock_;
    qint64 started_ = 0;
    std::optional<qint64> paintedAt_;  // while a sweep runs
    bool running_ = false;
    int interval_ = kInterval;
};

}  // namespace ondrilo::ui
