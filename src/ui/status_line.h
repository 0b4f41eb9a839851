#pragma once
// The status line: the third panel of the status bar, where the commands
// report in the language of the moment. While a sweep runs it is painted at
// the sweep's pace.

#include <QString>

class QLabel;

namespace ondrilo::ui {

class SweepPacing;

class StatusLine {
public:
    StatusLine(QLabel& panel, SweepPacing& pacing);
    void show(const QString& text);
    const QString& text() const { return text_; }

private:
    void catchUp();

    QLabel& panel_;
    SweepPacing& pacing_;
    QString text_;
    bool stale_ = false;
};

}  // namespace ondrilo::ui
