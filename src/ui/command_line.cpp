#include "ui/command_line.h"

#include "core/path.h"
#include "core/program.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QMimeData>
#include <QStringList>
#include <QUrl>

#include <cstdio>
#include <string_view>
#include <sys/stat.h>

namespace ondrilo::ui {
namespace {

QStringList argumentList(int argc, char** argv)
{
    QStringList list;
    for (int i = 0; i < argc; ++i)
        list << QString::fromLocal8Bit(argv[i]);
    return list;
}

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

bool isDirectory(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::optional<int> answerWithoutWindow(int argc, char** argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("ondrilo"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(core::kProgramVersion));
    Parser p;
    // Qt's own options (-platform and the like) are not known here yet;
    // only the two that need no window are looked for.
    p.parser.parse(argumentList(argc, argv));
    if (p.parser.isSet(p.help) || p.parser.isSet(QStringLiteral("help-all"))) {
        // No application exists yet to lend the parser its name.
        QString text = p.parser.helpText();
        text.replace(QStringLiteral("<executable_name>"), QStringLiteral("ondrilo"));
        std::fputs(text.toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (p.parser.isSet(p.version)) {
        std::printf("ondrilo %s\n", std::string(core::kProgramVersion).c_str());
        return 0;
    }
    return std::nullopt;
}

WindowStart windowStart(int argc, char** argv)
{
    Parser p;
    if (!p.parser.parse(argumentList(argc, argv))) {
        std::fprintf(stderr, "ondrilo: %s\n", p.parser.errorText().toLocal8Bit().constData());
        return {std::nullopt, 2};
    }
    if (p.parser.positionalArguments().size() > 1) {
        std::fprintf(stderr, "ondrilo: more than one directory given\n");
        return {std::nullopt, 2};
    }
    // The directory's own bytes, as the shell passed them: the parser's text
    // would lose a name that is not UTF-8.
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
    const std::string path = core::normalisePath(core::workingDirectory(), *given);
    if (!isDirectory(path)) {
        std::fprintf(stderr, "ondrilo: '%s' is not a directory; the window opens as it would without one\n",
                     given->c_str());
        return {};
    }
    return {path, std::nullopt};
}

std::optional<std::string> droppedFolder(const QMimeData& data)
{
    if (!data.hasUrls() || data.urls().isEmpty())
        return std::nullopt;
    const QUrl url = data.urls().constFirst();
    if (!url.isLocalFile())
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

}  // namespace ondrilo::ui
