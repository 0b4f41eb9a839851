#include "cli/index_command.h"

#include "core/directory_pane.h"
#include "core/failure.h"
#include "core/file_pane.h"
#include "core/line_list.h"
#include "core/page_builder.h"
#include "core/page_file.h"
#include "core/page_frame.h"
#include "core/path.h"
#include "core/program.h"
#include "core/volumes.h"
#include "text/catalogue.h"
#include "text/name_collator.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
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

// The language of the messages: --language, or else the locale's. Looked
// for first, so that even a usage error speaks it.
std::optional<Language> languageOption(int argc, char** argv, std::string& bad)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--")
            break;
        std::string_view value;
        if (arg.substr(0, 11) == "--language=")
            value = arg.substr(11);
        else if (arg == "--language" && i + 1 < argc)
            value = argv[i + 1];
        else
            continue;
        if (value == "sl")
            return Language::Slovenian;
        if (value == "en")
            return Language::English;
        bad = std::string(value);
        return std::nullopt;
    }
    return text::languageOfLocale();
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
    enum { kLanguage = 1000 };
    static const option kLong[] = {
        {"recursive", no_argument, nullptr, 'r'},     {"whole-tree", no_argument, nullptr, 'w'},
        {"full-path", no_argument, nullptr, 'f'},     {"no-titles", no_argument, nullptr, 'n'},
        {"heading", required_argument, nullptr, 'H'}, {"background", required_argument, nullptr, 'b'},
        {"mask", required_argument, nullptr, 'm'},    {"output", required_argument, nullptr, 'o'},
        {"keep-going", no_argument, nullptr, 'k'},    {"language", required_argument, nullptr, kLanguage},
        {"quiet", no_argument, nullptr, 'q'},         {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},       {nullptr, 0, nullptr, 0},
    };
    opterr = 0;  // the messages are ours, in the user's language
    optind = 1;
    for (;;) {
        const int c = ::getopt_long(argc, argv, ":rwfnH:b:m:o:kqhV", kLong, nullptr);
        if (c == -1)
            break;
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
            std::fputs(filled(Text::IndexHelp, language, {kName}).c_str(), stdout);
            return 0;
        case 'V':
            std::printf("%s %s\n", kName, std::string(core::kProgramVersion).c_str());
            return 0;
        case ':':
            return usageError(language, filled(Text::NeedsValue, language, {argv[optind - 1]}));
        default:
            return usageError(language, filled(Text::UnknownOption, language, {argv[optind - 1]}));
        }
    }
    if (argc - optind > 1)
        return usageError(language, filled(Text::TooManyOperands, language, {argv[optind + 1]}));
    const std::string operand = optind < argc ? argv[optind] : ".";
    options.directory = core::normalisePath(core::workingDirectory(), operand);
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
    for (const auto* paths : {&leftOut.unenterable, &leftOut.vanished}) {
        for (const std::string& path : *paths)
            report(path, std::string(text::utf8(Text::CannotEnter, language)));
    }
    if (!leftOut.unexpanded.empty())
        report("", filled(Text::PastTheBound, language,
                          {std::to_string(leftOut.unexpanded.size()),
                           std::to_string(core::PageBuilder::kLastExpanded + 1)}));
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
    builder.setVirtualPlaces(core::virtualPlaces(core::readMounts()));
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
        if (options.output) {
            core::writePageFile(*options.output, page.lines(), interrupted);
        } else {
            const core::WriteResult written = core::writePageTo(STDOUT_FILENO, page.lines(), interrupted);
            if (written == core::WriteResult::Failed) {
                report("", "standard output: Stream write error");
                return 1;
            }
        }
        // A signal that came after the last check still ends the run by
        // itself: the page is out, and the parent learns of the signal.
        if (interrupted())
            return dieBy(interruptedBy);
    } catch (const core::Stopped&) {
        host.clearProgress();
        return dieBy(interruptedBy);
    } catch (const core::Failure& failure) {
        host.clearProgress();
        report(failure.path(), failure.what());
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
