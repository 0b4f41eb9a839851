#include "cli/index_command.h"

#include "core/directory_pane.h"
#include "core/failure.h"
#include "core/file_descriptor.h"
#include "core/file_pane.h"
#include "core/file_system.h"
#include "core/line_list.h"
#include "core/page_builder.h"
#include "core/page_file.h"
#include "core/page_frame.h"
#include "core/path.h"
#include "core/program.h"
#include "text/catalogue.h"
#include "text/name_collator.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <getopt.h>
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

// The signals that stop a run. A signal handler can tell the program only
// through a variable of this kind; the page builder asks for it at every step.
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

struct Options {
    bool recursive = false;
    bool wholeTree = false;
    bool fullPath = false;
    bool noTitles = false;
    bool keepGoing = false;
    bool quiet = false;
    std::string heading;
    std::optional<std::string> background;
    std::optional<std::string> output;
    std::string mask = "*.*";
    std::string directory;
};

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
    CommandLineHost(const Options& options, Language language)
        : options_(options), language_(language), full_(options.fullPath),
          showProgress_(!options.quiet && ::isatty(STDERR_FILENO) == 1), start_(Clock::now())
    {
    }

    bool fullPath() const override { return full_; }
    void setFullPath() override { full_ = true; }
    bool ignoreTitles() const override { return options_.noTitles; }
    bool includeSubdirectories() const override { return options_.recursive; }
    bool wholeTree() const override { return options_.wholeTree; }
    bool stopRequested() override { return interrupted(); }
    void showStatus(core::StatusText) override {}
    // The sweep starts with the directory's own entry selected and nothing
    // moves it here, so this cannot come; said all the same if it does.
    void warnNoDirectory() override
    {
        clearProgress();
        say(std::string(text::utf8(Text::NoDirectory, language_)));
    }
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
    bool full_;
    bool showProgress_;
    Clock::time_point start_;
    Clock::time_point lastShown_;
    bool shown_ = false;
    int skipped_ = 0;
};

enum { kLanguage = 1000 };
const char* const kShortOptions = ":rwfnH:b:m:o:kqhV";
const option kLongOptions[] = {
    {"recursive", no_argument, nullptr, 'r'},     {"whole-tree", no_argument, nullptr, 'w'},
    {"full-path", no_argument, nullptr, 'f'},     {"no-titles", no_argument, nullptr, 'n'},
    {"heading", required_argument, nullptr, 'H'}, {"background", required_argument, nullptr, 'b'},
    {"mask", required_argument, nullptr, 'm'},    {"output", required_argument, nullptr, 'o'},
    {"keep-going", no_argument, nullptr, 'k'},    {"language", required_argument, nullptr, kLanguage},
    {"quiet", no_argument, nullptr, 'q'},         {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},       {nullptr, 0, nullptr, 0},
};

// The language of the messages: --language, or else the locale's. Looked
// for first, so that even a usage error speaks it; found by the same parser
// as the other options, so an option's value is never taken for it and an
// abbreviation (--lang) is checked too. The last one given wins.
std::optional<Language> languageOption(int argc, char** argv, std::string& bad)
{
    // On a copy: the parser reorders what it is given, and the real pass
    // must see the arguments as the user wrote them.
    std::vector<char*> copy(argv, argv + argc);
    copy.push_back(nullptr);
    opterr = 0;
    optind = 0;  // a fresh start of the parser
    std::optional<std::string> value;
    for (int c; (c = ::getopt_long(argc, copy.data(), kShortOptions, kLongOptions, nullptr)) != -1;) {
        if (c == kLanguage)
            value = optarg;
    }
    if (!value)
        return text::languageOfLocale();
    if (*value == "sl")
        return Language::Slovenian;
    if (*value == "en")
        return Language::English;
    bad = *value;
    return std::nullopt;
}

// The option getopt refused, as the user wrote it: a short one alone, even
// inside a cluster such as -rz; a long one without its value.
std::string refusedOption(char** argv)
{
    const std::string_view arg = argv[optind - 1];
    if (optopt != 0 && arg.substr(0, 2) != "--")
        return std::string{'-', static_cast<char>(optopt)};
    return std::string(arg.substr(0, arg.find('=')));
}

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

// Parses the options; an exit status when the command ends here.
std::optional<int> parseOptions(int argc, char** argv, Language language, Options& options)
{
    opterr = 0;  // the messages are ours, in the user's language
    optind = 0;
    // Given twice, the last one counts, as in GNU tools.
    for (int c; (c = ::getopt_long(argc, argv, kShortOptions, kLongOptions, nullptr)) != -1;) {
        switch (c) {
        case 'r':
            options.recursive = true;
            break;
        case 'w':
            options.wholeTree = true;
            break;
        case 'f':
            options.fullPath = true;
            break;
        case 'n':
            options.noTitles = true;
            break;
        case 'H':
            options.heading = optarg;
            break;
        case 'b':
            options.background = optarg;
            break;
        case 'm':
            options.mask = optarg;
            break;
        case 'o':
            options.output = optarg;
            break;
        case 'k':
            options.keepGoing = true;
            break;
        case 'q':
            options.quiet = true;
            break;
        case kLanguage:
            break;  // read before the others
        case 'h':
            return printed(filled(Text::IndexHelp, language, {kName}));
        case 'V':
            return printed(std::string(kName) + " " + std::string(core::kProgramVersion) + "\n");
        case ':':
            return usageError(language, filled(Text::NeedsValue, language, {refusedOption(argv)}));
        default:
            return usageError(language, filled(Text::UnknownOption, language, {refusedOption(argv)}));
        }
    }
    if (argc - optind > 1)
        return usageError(language, filled(Text::TooManyOperands, language, {argv[optind + 1]}));
    const std::string operand = optind < argc ? argv[optind] : ".";
    // An empty name (a script's unset variable) must not mean "here".
    if (operand.empty())
        return usageError(language, std::string(text::utf8(Text::EmptyDirectory, language)));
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
// stays ignored (nohup, a shell's background job); the others stop the run
// at its next check. No SA_RESTART: a write blocked on a full pipe returns,
// so the stop is seen there too.
void catchInterruptions()
{
    struct sigaction action {};
    action.sa_handler = rememberSignal;
    sigemptyset(&action.sa_mask);
    sigset_t handled;
    sigemptyset(&handled);
    for (const int signal : kStopSignals) {
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signal, &action, nullptr);
        sigaddset(&handled, signal);
    }
    // A parent may start us with these blocked; they count only from here.
    ::sigprocmask(SIG_UNBLOCK, &handled, nullptr);
    // A file-size limit is an ordinary write failure, told as one.
    ::signal(SIGXFSZ, SIG_IGN);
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
// directory that could not be entered by its path, the bound's by number.
void reportLeftOut(const core::LeftOut& leftOut, Language language)
{
    for (const std::string& path : leftOut.unenterable)
        report(path, std::string(text::utf8(Text::CannotEnter, language)));
    for (std::size_t i = 0; i < leftOut.vanished.size(); ++i)
        report(leftOut.vanished[i], filled(Text::LeftOutBecause, language, {leftOut.vanishedReasons[i]}));
    if (!leftOut.unexpanded.empty())
        report("", filled(Text::PastTheBound, language,
                          {std::to_string(leftOut.unexpanded.size()),
                           std::to_string(core::PageBuilder::kLastExpanded + 1)}));
}

// Writes the page where the options say; an exit status when it failed.
std::optional<int> writeOut(const Options& options, const std::vector<std::string>& lines)
{
    const std::string path = options.output.value_or("-");
    std::optional<int> fd = inheritedDescriptor(path);
    core::FileDescriptor opened;
    struct stat st {};
    if (!fd && ::stat(path.c_str(), &st) == 0 && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) {
        // A FIFO waits here for its reader; a stop signal ends the wait.
        opened = core::FileDescriptor(::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
        if (!opened.valid()) {
            if (interrupted())
                throw core::Stopped{};
            report("", "Cannot create file " + path + ": " + std::strerror(errno));
            return 1;
        }
        fd = opened.get();
    }
    if (!fd) {
        core::writePageFile(path, lines, interrupted);
        return std::nullopt;
    }
    if (::fcntl(*fd, F_GETFL) == -1) {
        report(path, std::string("Stream write error: ") + std::strerror(errno));
        return 1;
    }
    const core::WriteResult written = core::writePageTo(*fd, lines, interrupted);
    if (written == core::WriteResult::Failed) {
        report(options.output ? path : "standard output", std::string("Stream write error: ") + std::strerror(errno));
        return 1;
    }
    return std::nullopt;
}

}  // namespace

int runIndex(int argc, char** argv)
{
    std::string badLanguage;
    const std::optional<Language> chosen = languageOption(argc, argv, badLanguage);
    const Language language = chosen.value_or(text::languageOfLocale());
    if (!chosen)
        return usageError(language, filled(Text::BadLanguage, language, {badLanguage}));
    Options options;
    if (const std::optional<int> status = parseOptions(argc, argv, language, options))
        return *status;
    catchInterruptions();

    text::NameCollator order;  // the window's order of names
    core::FilePane files(order);
    core::DirectoryPane directories(order, files);
    core::LineList page;
    core::LineList queue;
    CommandLineHost host(options, language);
    core::PageBuilder builder(host, page, queue, directories, files);
    const core::SystemFileSystem fileSystem;
    builder.setFileSystem(fileSystem);
    files.setMask(options.mask);
    core::CommandOutcome outcome;
    try {
        // The page the window makes: the head at its start, the links, and
        // the tail with its two slots filled as "Finish && Save" fills them.
        page.addAll(core::pageHead(""));
        directories.setDirectory(options.directory);
        outcome = builder.addLinksCommand();
        host.clearProgress();
        if (outcome.stopped || interrupted())
            return dieBy(interruptedBy);
        page.addAll(core::pageTail(core::kHomePage, core::kProgramVersion));
        if (options.background)
            page.replace(core::kBodyTagSlot, core::backgroundBodyTag(*options.background));
        if (!options.heading.empty())
            page.replace(core::kHeadingSlot, core::headingLine(options.heading));
        if (const std::optional<int> status = writeOut(options, page.lines()))
            return *status;
        // A signal that came after the last check still ends the run by
        // itself: the page is out, and the parent learns of the signal.
        if (interrupted())
            return dieBy(interruptedBy);
    } catch (const core::Stopped&) {
        host.clearProgress();
        return dieBy(interruptedBy);
    } catch (const core::Failure& failure) {
        host.clearProgress();
        // The system's own reason where the design's text has none.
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
    return host.skipped() > 0 || outcome.leftOut.count() > 0 ? 3 : 0;
}

}  // namespace ondrilo::cli
