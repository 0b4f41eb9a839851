// A settings file no person wrote: read as the window reads it at start,
// the values are defaults or what the file says, a failure is one of the
// program's two, and the opening frame is always one a person can see.

#include "check.h"
#include "settings/store.h"
#include "settings/stored_state.h"
#include "ui/placement.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <optional>
#include <string>

namespace {

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace ondrilo;
    static const bool ready = [] {
        qputenv("XDG_CONFIG_HOME", folder().path().toLocal8Bit());
        return QDir(folder().path()).mkpath(QStringLiteral("Velkaro"));
    }();
    FUZZ_CHECK(ready);
    // A fresh folder each time: a file that cannot be parsed is kept beside it.
    QDir velkaro(folder().path() + QStringLiteral("/Velkaro"));
    for (const QString& name : velkaro.entryList(QDir::Files | QDir::Hidden))
        velkaro.remove(name);
    QFile file(settings::Store::filePath());
    FUZZ_CHECK(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    file.close();

    settings::Store store;
    store.onProblem = [](const QString&) {};
    settings::StoredState state(store);
    // A value of another type counts as absent, and the first is told.
    state.hasRunBefore();
    const settings::Placement placement = state.placement();
    state.directory("/");
    state.languageFlag();
    state.wholeTree();
    state.relativeLinks();
    state.html5Page();
    if (const std::optional<std::string> told = state.takeUnreadable())
        FUZZ_CHECK(told->rfind("Invalid data type for '", 0) == 0);
    FUZZ_CHECK(!state.takeUnreadable());
    const QRect screen(0, 0, 1920, 1080);
    const QSize minimum(240, 180);
    const QRect frame = ui::openingFrame(placement, {screen}, minimum);
    FUZZ_CHECK(frame.width() >= minimum.width() && frame.height() >= minimum.height());
    FUZZ_CHECK(frame.width() <= screen.width() && frame.height() <= screen.height());
    // Enough of the title bar lies on the screen to take hold of it.
    const QRect bar = QRect(frame.left(), frame.top(), frame.width(), ui::kTitleBarStrip).intersected(screen);
    FUZZ_CHECK(bar.width() >= std::min(ui::kGrabWidth, frame.width()) && bar.height() > 0);
    return 0;
}
