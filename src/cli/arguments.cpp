#include "cli/arguments.h"

#include "core/reading/encoding.h"

#include <algorithm>
#include <getopt.h>
#include <string_view>
#include <vector>

namespace ondrilo::cli {
namespace {

using text::filled;
using text::Language;
using text::Text;

enum { kLanguage = 1000, kRelative, kCharset, kFormat };
const char* const kShortOptions = ":rwfnH:b:m:o:x:L:kqhV";
const option kLongOptions[] = {
    {"recursive", no_argument, nullptr, 'r'},
    {"whole-tree", no_argument, nullptr, 'w'},
    {"full-path", no_argument, nullptr, 'f'},
    {"no-titles", no_argument, nullptr, 'n'},
    {"heading", required_argument, nullptr, 'H'},
    {"background", required_argument, nullptr, 'b'},
    {"mask", required_argument, nullptr, 'm'},
    {"output", required_argument, nullptr, 'o'},
    {"keep-going", no_argument, nullptr, 'k'},
    {"language", required_argument, nullptr, kLanguage},
    {"quiet", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"relative", no_argument, nullptr, kRelative},
    {"exclude", required_argument, nullptr, 'x'},
    {"max-depth", required_argument, nullptr, 'L'},
    {"charset", required_argument, nullptr, kCharset},
    {"format", required_argument, nullptr, kFormat},
    {nullptr, 0, nullptr, 0},
};

// The parser reorders what it is given: each pass works on a copy, so the
// arguments stay as the user wrote them.
std::vector<char*> copyOf(int argc, char** argv)
{
    std::vector<char*> copy(argv, argv + argc);
    copy.push_back(nullptr);
    opterr = 0;  // the messages are ours, in the user's language
    optind = 0;  // a fresh start of the parser
    return copy;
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

// Whether a long option given ("--re") begins the names of two or more.
bool abbreviatesSeveral(std::string_view given)
{
    if (given.size() < 3 || given.substr(0, 2) != "--")
        return false;
    const std::string_view stem = given.substr(2);
    int matches = 0;
    for (const option* o = kLongOptions; o->name; ++o)
        matches += std::string_view(o->name).substr(0, stem.size()) == stem ? 1 : 0;
    return matches > 1;
}

// A plain decimal number: digits alone, no sign, no blanks, and small
// enough to be a depth.
std::optional<unsigned> depthOf(std::string_view text)
{
    if (text.empty() || text.size() > 9 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    unsigned depth = 0;
    for (const char c : text)
        depth = depth * 10 + static_cast<unsigned>(c - '0');
    return depth;
}

// It stands inside an attribute of the page's head.
bool soundCharset(std::string_view name)
{
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
               c == '.' || c == ':';
    });
}

Arguments& usageError(Arguments& a, std::string reason)
{
    a.asked = Arguments::Asked::UsageError;
    a.error = std::move(reason);
    return a;
}

}  // namespace

Arguments parseArguments(int argc, char** argv)
{
    Arguments a;
    // The language first, found by the same parser as the other options, so
    // an option's value is never taken for it and an abbreviation (--lang)
    // is checked too. The last one given wins.
    std::optional<std::string> language;
    std::vector<char*> args = copyOf(argc, argv);
    for (int c; (c = ::getopt_long(argc, args.data(), kShortOptions, kLongOptions, nullptr)) != -1;) {
        if (c == kLanguage)
            language = optarg;
    }
    a.language = text::languageOfLocale();
    if (language && (*language == "sl" || *language == "en")) {
        a.language = *language == "sl" ? Language::Slovenian : Language::English;
    } else if (language) {
        a.asked = Arguments::Asked::UsageError;
        a.error = filled(Text::BadLanguage, a.language, {*language});
        return a;
    }

    Options& o = a.options;
    args = copyOf(argc, argv);
    // Given twice, the last one counts, as in GNU tools.
    for (int c; (c = ::getopt_long(argc, args.data(), kShortOptions, kLongOptions, nullptr)) != -1;) {
        switch (c) {
        case 'r':
            o.recursive = true;
            break;
        case 'w':
            o.wholeTree = true;
            break;
        case 'f':
            o.fullPath = true;
            break;
        case 'n':
            o.noTitles = true;
            break;
        case 'H':
            o.heading = optarg;
            break;
        case 'b':
            o.background = optarg;
            break;
        case 'm':
            o.mask = optarg;
            break;
        case 'o':
            o.output = optarg;
            break;
        case 'k':
            o.keepGoing = true;
            break;
        case 'q':
            o.quiet = true;
            break;
        case kRelative:
            o.relative = true;
            break;
        case 'x':
            if (std::string_view(optarg).find(';') != std::string_view::npos)
                return usageError(a, filled(Text::PatternWithSemicolon, a.language, {optarg}));
            o.excludes.emplace_back(optarg);
            break;
        case 'L':
            o.maxDepth = depthOf(optarg);
            if (!o.maxDepth)
                return usageError(a, filled(Text::BadDepth, a.language, {optarg}));
            o.recursive = true;
            break;
        case kCharset:
            if (!soundCharset(optarg))
                return usageError(a, filled(Text::BadCharset, a.language, {optarg}));
            o.charset = optarg;
            break;
        case kFormat:
            if (std::string_view(optarg) == "classic")
                o.format = core::PageFormat::Classic;
            else if (std::string_view(optarg) == "html5")
                o.format = core::PageFormat::Html5;
            else
                return usageError(a, filled(Text::BadFormat, a.language, {optarg}));
            break;
        case kLanguage:
            break;  // read before the others
        case 'h':
            a.asked = Arguments::Asked::Help;
            return a;
        case 'V':
            a.asked = Arguments::Asked::Version;
            return a;
        case ':':
            a.asked = Arguments::Asked::UsageError;
            a.error = filled(Text::NeedsValue, a.language, {refusedOption(args.data())});
            return a;
        default: {
            const std::string refused = refusedOption(args.data());
            a.asked = Arguments::Asked::UsageError;
            a.error = filled(abbreviatesSeveral(refused) ? Text::AmbiguousOption : Text::UnknownOption, a.language,
                             {refused});
            return a;
        }
        }
    }
    if (argc - optind > 1) {
        a.asked = Arguments::Asked::UsageError;
        a.error = filled(Text::TooManyOperands, a.language, {args[static_cast<std::size_t>(optind) + 1]});
        return a;
    }
    // The html5 page is UTF-8 and says so itself.
    if (o.format == core::PageFormat::Html5 && o.charset && core::encodingOfLabel(*o.charset) != "UTF-8")
        return usageError(a, filled(Text::CharsetNotUtf8, a.language, {*o.charset}));
    if (o.relative && o.fullPath)
        return usageError(a, std::string(text::utf8(Text::RelativeWithFullPath, a.language)));
    // An empty file name (a script's unset variable) names no file.
    if (o.output && o.output->empty())
        return usageError(a, std::string(text::utf8(Text::EmptyFileName, a.language)));
    a.operand = optind < argc ? args[static_cast<std::size_t>(optind)] : ".";
    // An empty name (a script's unset variable) must not mean "here".
    if (a.operand.empty()) {
        a.asked = Arguments::Asked::UsageError;
        a.error = std::string(text::utf8(Text::EmptyDirectory, a.language));
    }
    return a;
}

}  // namespace ondrilo::cli
