#include "cli/index_command.h"

#include "cli/arguments.h"

#include "core/browsing/directory_pane.h"
#include "core/browsing/file_pane.h"
#include "core/failure.h"
#include "core/file_descriptor.h"
#include "core/page/line_list.h"
#include "core/page/page_file.h"
#include "core/page/page_session.h"
#include "core/path.h"
#include "core/program.h"
#include "core/reading/file_system.h"
#include "core/reading/mask.h"
#include "core/sweep/page_builder.h"
#include "core/sweep/sweep_queue.h"
#include "text/catalogue.h"
#include "text/left_out_notice.h"
#include "text/name_collator.h"
#include "text/page_language.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace ondrilo::cli {
namespace {

using text::filled;
using text::Language;
using text::Text;

constexpr const char* kName = "ondrilo-index";

// The signals that stop a run. During the save a handler tells the program
// through a variable of this kind, which the save asks for at every step.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
volatile std::sig_atomic_t interruptedBy = 0;

extern "C" void rememberSignal(int signal)
{
    interruptedBy = signal;
}

bool interrupted()
{
    return interruptedBy != 0;
}

void say(const std::string& line)
{
    std::fputs((line + "\n").c_str(), stderr);
}

void report(const std::string& path, const std::string& problem)
{
    say(std::string(kName) + ": " + (path.empty() ? "" : path + ": ") + problem);
}

// The page host of a command line: options fixed at the start, no events to
// let run, progress on a terminal, failures on standard error, a stop when
// a signal came.
class CommandLineHost final : public core::PageHost {
public:
    CommandLineHost(const Options& options, Language language, const core::PageSession& session)
        : options_(options), language_(language), session_(session), full_(options.fullPath),
          showProgress_(!options.quiet && ::isatty(STDERR_FILENO) == 1), start_(Clock::now())
    {
        for (const std::string& pattern : options.excludes)
            excludes_.emplace_back(pattern);
    }

    bool fullPath() const override { return full_; }
    void setFullPath() override { full_ = true; }
    bool ignoreTitles() const override { return options_.noTitles; }
    bool includeSubdirectories() const override { return options_.recursive; }
    bool wholeTree() const override { return options_.wholeTree; }
    const std::string* linkBase() const override { return options_.relative ? session_.linkBase() : nullptr; }
    bool excluded(std::string_view name) const override
    {
        return std::any_of(excludes_.begin(), excludes_.end(), [&](const core::Mask& m) { return m.matches(name); });
    }
    std::optional<unsigned> maxDepth() const override { return options_.maxDepth; }
    bool stopRequested() override { return interrupted(); }
    void showStatus(core::StatusText) override {}
    void letPendingEventsRun() override {}

    bool skipUnreadable(const core::Failure& failure) override
    {
        if (!options_.keepGoing)
            return false;
        clearProgress();
        report(failure.path(), failure.what());
        ++skipped_;
        return true;
    }

    void progress(const core::Progress& p) override
    {
        if (!showProgress_)
            return;
        const auto now = Clock::now();
        if (shown_ && now - lastShown_ < std::chrono::milliseconds(100))
            return;
        lastShown_ = now;
        shown_ = true;
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - start_).count();
        const std::string line = p.pass == core::Progress::Pass::Queueing
                                     ? filled(Text::FindingDirectories, language_, {std::to_string(p.queued)})
                                     : filled(Text::Progress, language_,
                                              {std::to_string(p.done), std::to_string(p.queued),
                                               std::to_string(p.links), std::to_string(seconds)});
        std::fputs(("\r\x1b[K" + line).c_str(), stderr);
    }

    void clearProgress()
    {
        if (shown_)
            std::fputs("\r\x1b[K", stderr);
        shown_ = false;
    }

    int skipped() const { return skipped_; }

private:
    using Clock = std::chrono::steady_clock;

    const Options& options_;
    Language language_;
    const core::PageSession& session_;
    bool full_;
    bool showProgress_;
    Clock::time_point start_;
    Clock::time_point lastShown_;
    bool shown_ = false;
    int skipped_ = 0;
    std::vector<core::Mask> excludes_;
};

// What is printed on standard output must get there: a full disk or a
// closed pipe is a failure like any other.
int printed(const std::string& text)
{
    std::fputs(text.c_str(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        report("", std::string("standard output: Stream write error: ") + std::strerror(errno));
        return 1;
    }
    return 0;
}

int usageError(Language language, const std::string& reason)
{
    say(std::string(kName) + ": " + reason);
    say(filled(Text::TryHelp, language, {kName}));
    return 2;
}

// What the parsed arguments ask of the file system: the directory, and the
// working directory a relative path needs. An exit status when the command
// ends here.
std::optional<int> checkDirectory(const Arguments& arguments, Options& options)
{
    const Language language = arguments.language;
    const std::string& operand = arguments.operand;
    // Needed for a relative path only; without it nothing may be guessed.
    const bool relative = operand.front() != '/' || (options.output && !options.output->empty() &&
                                                     options.output->front() != '/' && *options.output != "-");
    const std::optional<std::string> here = relative ? core::workingDirectory() : std::optional<std::string>("/");
    if (!here) {
        report("", filled(Text::NoWorkingDirectory, language, {std::strerror(errno)}));
        return 1;
    }
    options.directory = core::normalisePath(*here, operand);
    struct stat st {};
    if (::stat(options.directory.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return usageError(language, filled(Text::NoSuchDirectory, language, {operand}));
        report(options.directory, core::fileErrorMessage(errno));
        return 1;
    }
    if (!S_ISDIR(st.st_mode))
        return usageError(language, filled(Text::NotADirectory, language, {operand}));
    return std::nullopt;
}

// Where -o sends the page when it is no file to replace: a descriptor the
// program inherited (-, /dev/stdout, /dev/fd/N, ...), written as it is, its
// append mode kept and never truncated; or a character device or FIFO,
// opened for writing and written as a stream. Nothing otherwise.
std::optional<int> inheritedDescriptor(std::string_view path)
{
    if (path == "-" || path == "/dev/stdout")
        return STDOUT_FILENO;
    if (path == "/dev/stderr")
        return STDERR_FILENO;
    for (const std::string_view prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        if (path.substr(0, prefix.size()) != prefix)
            continue;
        const std::string_view digits = path.substr(prefix.size());
        if (digits.empty() || digits.size() > 9 ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        return std::stoi(std::string(digits));
    }
    return std::nullopt;
}

// As GNU tools do: a stop signal that was ignored when the program started
// stays ignored (nohup, a shell's background job). While the page is built
// nothing is written, so the others keep their own action: the kernel ends
// the run at once wherever it waits, also in a read of a network share or
// a FUSE file that never answers, which no handler could end.
void letStopsEndTheRun()
{
    sigset_t stops;
    sigemptyset(&stops);
    for (const int signal : kStopSignals) {
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
            sigaddset(&stops, signal);
    }
    // A parent may start us with these blocked; they count only from here.
    ::sigprocmask(SIG_UNBLOCK, &stops, nullptr);
    // A file-size limit is an ordinary write failure, told as one.
    ::signal(SIGXFSZ, SIG_IGN);
}

// The save is where a stop must not cut the page in two: from here the
// stop signals are caught, and the save asks for them at every step. No
// SA_RESTART: a write blocked on a full pipe returns, so the stop is seen
// there too.
void catchStopsForTheSave()
{
    struct sigaction action {};
    action.sa_handler = rememberSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : kStopSignals) {
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
            ::sigaction(signal, &action, nullptr);
    }
}

// The parent sees a death by the signal that stopped the run, as it would
// of any program that does not catch it.
int dieBy(int signal)
{
    std::fflush(nullptr);
    ::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    return 128 + signal;  // not reached
}

// What the sweep could not put on the page, told on standard error: each
// directory that could not be entered by its path and its reason, those
// past the bound by their number.
void reportLeftOut(const core::LeftOut& leftOut, Language language)
{
    using Kind = text::LeftOutNotice::Kind;
    const text::LeftOutNotice notice = text::leftOutNotice(leftOut);
    for (const auto& [kind, path, reason] : notice.paths) {
        if (kind != Kind::PastTheBound)
            report(path, reason.empty() ? std::string(text::utf8(Text::CannotEnter, language))
                                        : filled(Text::LeftOutBecause, language, {reason}));
    }
    for (const auto& [kind, count] : notice.counts) {
        if (kind == Kind::PastTheBound)
            report("", filled(Text::PastTheBound, language,
                              {std::to_string(count), std::to_string(core::PageBuilder::kLastExpanded + 1)}));
    }
}

// A device or a FIFO is written as a stream, not replaced.
bool isStream(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode));
}

// The file -o replaces, as its absolute path; none when the page goes to a
// stream.
std::optional<std::string> pageFile(const Options& options)
{
    if (!options.output || inheritedDescriptor(*options.output) || isStream(*options.output))
        return std::nullopt;
    const std::optional<std::string> here = core::workingDirectory();
    return core::normalisePath(here.value_or("/"), *options.output);
}

std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

// Where the page will stand, so its links can be relative to its folder
// and it is never listed on itself.
void placePage(const Options& options, core::PageSession& session, core::PageBuilder& builder)
{
    const std::optional<std::string> file = pageFile(options);
    const std::optional<std::string> target = file ? core::fileASaveWrites(*file) : std::nullopt;
    if (options.relative)
        session.setLinkBase(core::resolvedPath(target ? folderOf(*target) : options.directory));
    if (!target)
        return;
    builder.setOwnPage(
        core::OwnPage(*target, {target->substr(target->rfind('/') + 1), file->substr(file->rfind('/') + 1)}));
}

// Once the page stands in its file the run is done but for its report: a
// stop signal from here on is held off this thread, so it interrupts no
// write of the report either, and the exit discards it.
void holdStopSignals()
{
    sigset_t stops;
    sigemptyset(&stops);
    for (const int signal : kStopSignals)
        sigaddset(&stops, signal);
    ::sigprocmask(SIG_BLOCK, &stops, nullptr);
}

// How the page went out.
struct Written {
    bool saved;                  // replaced its file: out, whatever comes now
    std::optional<int> failure;  // the exit status of a failure
};
constexpr Written kSaved{true, std::nullopt};
constexpr Written kStreamed{false, std::nullopt};
constexpr Written failed(int status)
{
    return {false, status};
}

// Writes the page where the options say: saved to its file, or written to
// a stream.
Written writeOut(const Options& options, const std::vector<std::string>& lines)
{
    const std::string path = options.output.value_or("-");
    std::optional<int> fd = inheritedDescriptor(path);
    core::FileDescriptor opened;
    if (!fd && isStream(path)) {
        // A FIFO waits here for its reader; a stop signal ends the wait.
        opened = core::FileDescriptor(::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
        if (!opened.valid()) {
            if (interrupted())
                throw core::Stopped{};
            report("", "Cannot create file " + path + ": " + std::strerror(errno));
            return failed(1);
        }
        fd = opened.get();
    }
    if (!fd) {
        // A stop until the new file replaces the old one throws Stopped.
        core::writePageFile(path, lines, interrupted);
        holdStopSignals();
        return kSaved;
    }
    if (::fcntl(*fd, F_GETFL) == -1) {
        report(path, std::string("Stream write error: ") + std::strerror(errno));
        return failed(1);
    }
    const core::WriteResult written = core::writePageTo(*fd, lines, interrupted);
    if (written == core::WriteResult::Failed) {
        report(options.output ? path : "standard output", std::string("Stream write error: ") + std::strerror(errno));
        return failed(1);
    }
    return kStreamed;
}

}  // namespace

// A standard stream the program was started without (`>&-`) is held by
// /dev/null, open for the other direction: nothing the program opens for
// itself takes its number, so no message and no page goes there, and a
// write to it fails as it would have (EBADF).
void holdClosedStandardStreams()
{
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        const int held = ::open("/dev/null", (fd == STDIN_FILENO ? O_WRONLY : O_RDONLY) | O_NOCTTY);
        if (held >= 0 && held != fd)
            ::close(held);
    }
}

int runIndex(int argc, char** argv)
{
    holdClosedStandardStreams();
    Arguments arguments = parseArguments(argc, argv);
    const Language language = arguments.language;
    switch (arguments.asked) {
    case Arguments::Asked::Help:
        return printed(filled(Text::IndexHelp, language, {kName}));
    case Arguments::Asked::Version:
        return printed(std::string(kName) + " " + std::string(core::kProgramVersion) + "\n");
    case Arguments::Asked::UsageError:
        return usageError(language, arguments.error);
    case Arguments::Asked::Run:
        break;
    }
    Options& options = arguments.options;
    if (const std::optional<int> status = checkDirectory(arguments, options))
        return *status;
    // A descriptor the page is to go to that the program did not inherit,
    // or cannot write to, is told now, before the sweep: later the
    // program's own (a folder, a reader's wake-up) may stand under its
    // number, and the page must never go there.
    if (const std::optional<int> fd = inheritedDescriptor(options.output.value_or("-"))) {
        const int flags = ::fcntl(*fd, F_GETFL);
        if (flags == -1 || (flags & O_ACCMODE) == O_RDONLY) {
            report(options.output ? *options.output : "standard output",
                   std::string("Stream write error: ") + std::strerror(flags == -1 ? errno : EBADF));
            return 1;
        }
    }
    letStopsEndTheRun();

    text::NameCollator order;  // the window's order of names
    core::FilePane files(order);
    core::DirectoryPane directories(order, files);
    core::LineList page;
    core::PageSession session(page);
    core::SweepQueue queue;
    CommandLineHost host(options, language, session);
    core::PageBuilder builder(host, session, queue, directories, files);
    const core::SystemFileSystem fileSystem;
    builder.setFileSystem(fileSystem);
    files.setMask(options.mask);
    placePage(options, session, builder);
    core::CommandOutcome outcome;
    try {
        // The page the window makes: the head at its start, the links, and
        // the tail with its slots filled as "Finish && Save" fills them.
        session.appendHead(options.format, "", text::pageLanguage(language));
        if (options.charset)
            session.addCharset(*options.charset);
        directories.setDirectory(options.directory);
        session.noteFolder(options.directory);
        outcome = builder.addLinksCommand();
        host.clearProgress();
        if (outcome.stopped || interrupted())
            return dieBy(interruptedBy);
        session.finish({core::kHomePage, core::kProgramVersion, options.background ? &*options.background : nullptr,
                        options.heading});
        catchStopsForTheSave();
        const Written written = writeOut(options, page.lines());
        if (written.failure)
            return *written.failure;
        // A page saved to its file is out: the run ends with its status,
        // also when a signal came during the rename. A stream has had as
        // much of the page as it took, and a signal that came after the
        // last check still ends the run by itself, so the parent learns of it.
        if (!written.saved && interrupted())
            return dieBy(interruptedBy);
    } catch (const core::Stopped&) {
        host.clearProgress();
        return dieBy(interruptedBy);
    } catch (const core::Failure& failure) {
        host.clearProgress();
        // The system's own reason where the program's own text has none.
        report(failure.path(), failure.systemError() != 0
                                   ? std::string(failure.what()) + ": " + std::strerror(failure.systemError())
                                   : std::string(failure.what()));
        return 1;
    } catch (const std::bad_alloc&) {
        host.clearProgress();
        report("", "Not enough memory");
        return 1;
    }
    reportLeftOut(outcome.leftOut, language);
    // A page whose names could not be put in the locale's order is written
    // (the same names, in their characters' order) and says so: never a
    // silently different page.
    const std::optional<std::string> disordered = text::orderNotAsAsked();
    if (disordered)
        report("", "the names are in their characters' order, not the locale's: " + *disordered);
    return host.skipped() > 0 || outcome.leftOut.count() > 0 || disordered ? 3 : 0;
}

}  // namespace ondrilo::cli
