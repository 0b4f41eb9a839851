#include "ui/command_line.h"

#include "core/path.h"
#include "core/program.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace ondrilo::ui {
namespace {

struct Parser {
    QCommandLineParser parser;
    QCommandLineOption help = parser.addHelpOption();
    QCommandLineOption version = parser.addVersionOption();
    Parser()
    {
        parser.setApplicationDescription(
            QStringLiteral("Writes an HTML index page of the files in a directory. Without a DIRECTORY the window "
                           "opens at the directory it showed last."));
        parser.addPositionalArgument(QStringLiteral("directory"), QStringLiteral("The folder the panes open at."),
                                     QStringLiteral("[DIRECTORY]"));
    }
};

// Qt's own options, which QApplication takes out of the arguments later:
// those that take a value, and those that do not. Given with one dash or
// two, the value after "=" or as the next argument.
constexpr std::string_view kQtOptionsWithValue[] = {"platform",      "platformpluginpath",
                                                    "platformtheme", "plugin",
                                                    "qmljsdebugger", "qwindowgeometry",
                                                    "qwindowicon",   "qwindowtitle",
                                                    "session",       "display",
                                                    "geometry",      "title",
                                                    "name",          "visual",
                                                    "ncols",         "style",
                                                    "stylesheet",    "im",
                                                    "inputstyle",    "graphicssystem"};
constexpr std::string_view kQtOptionsAlone[] = {"reverse", "widgetcount", "cmap", "nograb", "dograb", "sync"};

bool isOneOf(std::string_view name, const auto& names)
{
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

int printed(const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "ondrilo: standard output: Stream write error: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}

int usageError(const std::string& reason)
{
    std::fprintf(stderr, "ondrilo: %s\nTry 'ondrilo --help' for more information.\n", reason.c_str());
    return 2;
}

// Whether the window can open there: a directory the user may enter and read.
bool canOpen(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(path.c_str(), R_OK | X_OK) == 0;
}

}  // namespace

std::optional<int> answerWithoutWindow(int argc, char** argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("ondrilo"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(core::kProgramVersion));
    // Everything is looked at here, before a display is needed: a usage
    // error must not wait for one, nor die for want of one.
    int operands = 0;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (!options || arg.empty() || arg.front() != '-' || arg == "-") {
            ++operands;
            continue;
        }
        if (arg == "--") {
            options = false;
            continue;
        }
        if (arg == "-h" || arg == "--help" || arg == "--help-all") {
            Parser p;
            // No application exists yet to lend the parser its name.
            QString text = p.parser.helpText();
            text.replace(QStringLiteral("<executable_name>"), QStringLiteral("ondrilo"));
            return printed(text);
        }
        if (arg == "-v" || arg == "-V" || arg == "--version")
            return printed(QStringLiteral("ondrilo %1\n").arg(QString::fromLatin1(core::kProgramVersion)));
        std::string_view name = arg.substr(arg.substr(0, 2) == "--" ? 2 : 1);
        const bool hasValue = name.find('=') != std::string_view::npos;
        name = name.substr(0, name.find('='));
        if (isOneOf(name, kQtOptionsWithValue)) {
            if (!hasValue && ++i >= argc)
                return usageError("option '" + std::string(arg) + "' needs a value");
            continue;
        }
        if (isOneOf(name, kQtOptionsAlone) && !hasValue)
            continue;
        return usageError("unknown option '" + std::string(arg.substr(0, arg.find('='))) + "'");
    }
    if (operands > 1)
        return usageError("more than one directory given");
    return std::nullopt;
}

WindowStart windowStart(int argc, char** argv)
{
    // The directory's own bytes, as the shell passed them: a parser's text
    // would lose a name that is not UTF-8. Qt's options are gone by now.
    std::optional<std::string> given;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (options && arg == "--")
            options = false;
        else if (!options || arg.empty() || arg.front() != '-' || arg == "-")
            given = std::string(arg);
    }
    if (!given)
        return {};
    const auto instead = [&](const std::string& why) {
        std::fprintf(stderr, "ondrilo: %s; the window opens as it would without one\n", why.c_str());
        return WindowStart{};
    };
    if (given->empty())
        return instead("the directory name is empty");
    const std::optional<std::string> here =
        given->front() == '/' ? std::optional<std::string>("/") : core::workingDirectory();
    if (!here)
        return instead(std::string("cannot find the working directory: ") + std::strerror(errno));
    const std::string path = core::normalisePath(*here, *given);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return instead("'" + *given + "' is not a directory");
    if (!canOpen(path))
        return instead("'" + *given + "' cannot be entered");
    return {path, std::nullopt};
}

std::optional<std::string> droppedFolder(const QMimeData& data)
{
    if (!data.hasUrls() || data.urls().isEmpty())
        return std::nullopt;
    const QUrl url = data.urls().constFirst();
    // A file on another host is not this machine's file of the same path.
    if (!url.isLocalFile() || !(url.host().isEmpty() || url.host() == QStringLiteral("localhost")))
        return std::nullopt;
    // The URL's own bytes: a name that is not UTF-8 arrives %XX-encoded.
    const std::string path =
        core::normalisePath("/", QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toUtf8()).toStdString());
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    if (S_ISDIR(st.st_mode))
        return path;
    return core::normalisePath(path, "..");
}

std::optional<std::string> takeDroppedFolder(QDropEvent& event)
{
    std::optional<std::string> folder = event.mimeData() ? droppedFolder(*event.mimeData()) : std::nullopt;
    if (folder) {
        for (const Qt::DropAction action : {Qt::CopyAction, Qt::LinkAction}) {
            if (event.possibleActions() & action) {
                event.setDropAction(action);
                event.accept();
                return folder;
            }
        }
    }
    event.ignore();
    return std::nullopt;
}

}  // namespace ondrilo::ui
