// ondrilo_bench MODE DIR: runs one measured operation and prints
// "seconds=S cpu=C files=F bytes=B maxrss_kib=M": wall-clock and CPU seconds
// of the operation alone (CPU time is what a warm cache leaves: on a shared
// virtual machine the wall clock also counts the time others had the CPU).
//   baseline | baseline-advised   the bare reading of the tree
//   baseline-parallel             the same with as many reads in flight as the
//                                 sweep's read-ahead has
//   floor                         the bare reading with every directory listed twice
//   core-sweep                    the whole sweep with titles through core alone
//                                 (with its read-ahead as chosen: on one CPU the
//                                 ring, once a read has waited for the disk)
//   core-sweep-alone              the same with every file read in its turn alone
//   core-sweep-threads            the same with the read-ahead's reader threads
//   core-sweep-ring               the same with the ring from the first file on
//   core-sweep-html5              core-sweep making an html5 page
//   core-sweep-html5-alone        the same with every file read in its turn alone
//   core-dir                      "Add links to HTML" on one directory through core
//   core-idle                     what core-sweep sets up, without the sweep
//   core-sweep-descriptors        core-sweep, also printing the most descriptors open at once
//   stat-files                    every file of the tree looked at by name once (fstatat)
//   first-pass                    the sweep's first pass alone, over the whole tree,
//                                 every file in its turn (nothing read ahead)
//   idle                          nothing: the program's own start and end
//   window-sweep                  the sweep through the real window, offscreen
//   window-dir                    one directory through the real window
// The window modes also print worst_late_ms: the most that a timer meant to
// fire every 10 ms came late while the command ran, which is how long the
// window could not answer input.

#include "baseline.h"

#include "core/browsing/directory_pane.h"
#include "core/browsing/drive_box.h"
#include "core/browsing/file_pane.h"
#include "core/browsing/filter_box.h"
#include "core/page/line_list.h"
#include "core/page/page_session.h"
#include "core/sweep/page_builder.h"
#include "settings/store.h"
#include "text/name_collator.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <linux/kcmp.h>
#include <memory>
#include <optional>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// The reads the sweep's read-ahead keeps in flight.
const unsigned kReaders = ondrilo::core::ReadAhead::Limits{}.readers;

class HeadlessHost final : public ondrilo::core::PageHost {
public:
    bool subdirectories = true;
    bool full = false;
    bool whole = false;
    bool wholeTree() const override { return whole; }
    bool fullPath() const override { return full; }
    void setFullPath() override { full = true; }
    bool ignoreTitles() const override { return false; }
    bool includeSubdirectories() const override { return subdirectories; }
    void showStatus(ondrilo::core::StatusText) override {}
    void letPendingEventsRun() override {}
};

std::size_t pageBytes(const ondrilo::core::LineList& page)
{
    std::size_t n = 0;
    for (const auto& l : page.lines())
        n += l.size() + 2;
    return n;
}

class SilentDialogs final : public ondrilo::ui::Dialogs {
public:
    std::optional<QString> saveFile(QWidget*, const ondrilo::ui::FileRequest&) override { return std::nullopt; }
    std::optional<QString> openFile(QWidget*, ondrilo::ui::FileRequest&) override { return std::nullopt; }
    void messageDialog(QWidget*, const QString&) override {}
    void plainMessage(QWidget*, const QString&) override {}
    void errorReport(QWidget*, const QString& text) override { std::fprintf(stderr, "error: %s\n", qPrintable(text)); }
    void openUrl(const QUrl&) override {}
};

double cpuSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double cpuAtStart = 0;
rusage usageAtStart{};

double seconds(const timeval& t)
{
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

void startMeasuring()
{
    cpuAtStart = cpuSeconds();
    ::getrusage(RUSAGE_SELF, &usageAtStart);
}

void report(double seconds, std::size_t files, std::size_t bytes)
{
    const double cpu = cpuSeconds() - cpuAtStart;
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("seconds=%.6f cpu=%.6f user=%.6f system=%.6f files=%zu bytes=%zu maxrss_kib=%ld\n", seconds, cpu,
                ::seconds(usage.ru_utime) - ::seconds(usageAtStart.ru_utime),
                ::seconds(usage.ru_stime) - ::seconds(usageAtStart.ru_stime), files, bytes, usage.ru_maxrss);
}

enum class Run { Command, FirstPass, Nothing };

std::size_t openDescriptors(const char* table = "/proc/self/fd")
{
    std::size_t n = 0;
    if (DIR* d = ::opendir(table)) {
        while (::readdir(d))
            ++n;
        ::closedir(d);
    }
    return n - 3;  // ".", ".." and the listing's own
}

void raise(std::atomic<std::size_t>& peak, std::size_t now)
{
    for (std::size_t was = peak; now > was && !peak.compare_exchange_weak(was, now);) {
    }
}

// The readers' opens, counted: at every 16th the descriptors in the
// process's table, and in the reader's own where it has one.
class CountingAccess final : public ondrilo::core::FileAccess {
public:
    std::atomic<std::size_t> peak{0};
    std::atomic<std::size_t> ownPeak{0};
    int open(int folder, const char* name, int flags) override
    {
        const int fd = FileAccess::open(folder, name, flags);
        if (opens_++ % 16 == 0) {
            raise(peak, openDescriptors());
            if (::syscall(SYS_kcmp, ::getpid(), ::gettid(), KCMP_FILES, 0, 0) > 0)
                raise(ownPeak, openDescriptors("/proc/thread-self/fd"));
        }
        return fd;
    }

private:
    std::atomic<std::size_t> opens_{0};
};

int coreRun(const std::string& dir, bool subdirectories, Run run = Run::Command,
            std::optional<ondrilo::core::ReadAhead::Limits> readAhead = ondrilo::core::ReadAhead::Limits{},
            std::shared_ptr<CountingAccess> counting = nullptr,
            ondrilo::core::PageFormat format = ondrilo::core::PageFormat::Classic)
{
    ondrilo::text::NameCollator order;  // the window's order of names, without a window
    ondrilo::core::FilePane files(order);
    ondrilo::core::DirectoryPane dirs(order, files);
    ondrilo::core::LineList page;
    ondrilo::core::PageSession session(page);
    // The head, as the window appends it before any command.
    session.appendHead(format, "");
    ondrilo::core::SweepQueue queue;
    HeadlessHost host;
    host.subdirectories = subdirectories;
    host.whole = run == Run::FirstPass;
    ondrilo::core::PageBuilder builder(host, session, queue, dirs, files);
    builder.setReadAhead(readAhead, counting);
    const std::size_t before = openDescriptors();
    startMeasuring();
    const auto start = Clock::now();
    if (run != Run::Nothing)
        dirs.setDirectory(dir);
    std::uint64_t links = 0;
    if (run == Run::Command)
        links = builder.addLinksCommand().reached.links;
    if (run == Run::FirstPass)
        builder.buildQueue();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    report(seconds, page.size(), pageBytes(page));
    std::printf("links=%llu\n", static_cast<unsigned long long>(links));
    if (counting)
        std::printf("peak_descriptors=%zu start_descriptors=%zu reader_table_peak=%zu readers=%u\n",
                    std::max(counting->peak.load(), before), before, counting->ownPeak.load(),
                    readAhead ? readAhead->readers : 0u);
    return 0;
}

int windowRun(int argc, char** argv, const std::string& dir, bool subdirectories)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    ondrilo::settings::Store().writeText(QStringLiteral("prisoten"), QStringLiteral("ja"));
    SilentDialogs dialogs;
    ondrilo::ui::MainWindow form(dialogs);
    form.show();
    QApplication::processEvents();
    form.controls().subdirectoriesBox->setChecked(subdirectories);
    // The window answers input only when events run: a timer that should
    // fire every 10 ms shows how late they came.
    QElapsedTimer sinceTick;
    double worstLate = 0;
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        worstLate = std::max(worstLate, static_cast<double>(sinceTick.nsecsElapsed()) / 1e6 - 10);
        sinceTick.start();
    });
    startMeasuring();
    const auto start = Clock::now();
    form.directoryPane().setDirectory(dir);
    tick.start();
    sinceTick.start();
    form.controls().addLinksButton->click();
    worstLate = std::max(worstLate, static_cast<double>(sinceTick.nsecsElapsed()) / 1e6 - 10);
    tick.stop();
    QApplication::processEvents();  // the view shows what was added
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    report(seconds, form.page().size(), pageBytes(form.page()));
    std::printf("worst_late_ms=%.1f\n", std::max(0.0, worstLate));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: ondrilo_bench MODE DIR\n");
        return 2;
    }
    const std::string mode = argv[1], dir = argv[2];
    if (mode == "baseline" || mode == "baseline-advised" || mode == "baseline-parallel" || mode == "floor" ||
        mode == "idle" || mode == "stat-files") {
        startMeasuring();
        const auto start = Clock::now();
        const std::size_t files = mode == "idle"                ? 0
                                  : mode == "stat-files"        ? statTree(dir)
                                  : mode == "floor"             ? floorReadTree(dir)
                                  : mode == "baseline-parallel" ? bareReadTreeParallel(dir, kReaders)
                                                                : bareReadTree(dir, mode == "baseline-advised");
        report(std::chrono::duration<double>(Clock::now() - start).count(), files, 0);
        return 0;
    }
    if (mode == "core-sweep")
        return coreRun(dir, true);
    if (mode == "core-sweep-alone")
        return coreRun(dir, true, Run::Command, std::nullopt);
    if (mode == "core-sweep-descriptors")
        return coreRun(dir, true, Run::Command, ondrilo::core::ReadAhead::Limits{}, std::make_shared<CountingAccess>());
    if (mode == "first-pass")
        return coreRun(dir, true, Run::FirstPass, std::nullopt);
    if (mode == "core-sweep-threads") {
        ondrilo::core::ReadAhead::Limits threads;
        threads.way = ondrilo::core::ReadAhead::Way::Threads;
        return coreRun(dir, true, Run::Command, threads);
    }
    if (mode == "core-sweep-ring") {
        ondrilo::core::ReadAhead::Limits ring;
        ring.way = ondrilo::core::ReadAhead::Way::Ring;
        return coreRun(dir, true, Run::Command, ring);
    }
    if (mode == "core-sweep-html5")
        return coreRun(dir, true, Run::Command, ondrilo::core::ReadAhead::Limits{}, nullptr,
                       ondrilo::core::PageFormat::Html5);
    if (mode == "core-sweep-html5-alone")
        return coreRun(dir, true, Run::Command, std::nullopt, nullptr, ondrilo::core::PageFormat::Html5);
    if (mode == "core-dir")
        return coreRun(dir, false);
    if (mode == "core-idle")
        return coreRun(dir, true, Run::Nothing);
    if (mode == "window-sweep")
        return windowRun(argc, argv, dir, true);
    if (mode == "window-dir")
        return windowRun(argc, argv, dir, false);
    std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return 2;
}
