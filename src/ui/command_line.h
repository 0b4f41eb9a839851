#pragma once
// The window program's command line: ondrilo [DIRECTORY], --help, --version.

#include <optional>
#include <string>

class QDropEvent;
class QMimeData;

namespace ondrilo::ui {

// --help and --version are answered, and usage errors told, before any
// window is made (so without a display): the exit status then, else nothing.
// Qt's own documented options pass.
std::optional<int> answerWithoutWindow(int argc, char** argv);

// The folder to open at, from the arguments that the application left:
// nothing when none is given, or (with a line on standard error) when the
// one given is empty, not a directory, or cannot be entered, or the working
// directory a relative one needs is gone.
struct WindowStart {
    std::optional<std::string> directory;
    std::optional<int> exitStatus;
};
WindowStart windowStart(int argc, char** argv);

// The folder that a drop names: a dropped folder itself, a dropped file's
// folder; nothing for anything else.
std::optional<std::string> droppedFolder(const QMimeData& data);

// A drag or a drop over the window: the folder it names, when it names one
// and can be taken as a copy or a link, which the event is then told; the
// event is ignored otherwise. A file manager must never read the drop as a
// move and delete what was dropped.
std::optional<std::string> takeDroppedFolder(QDropEvent& event);

}  // namespace ondrilo::ui
