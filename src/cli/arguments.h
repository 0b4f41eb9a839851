#pragma once
// ondrilo-index's arguments as the user gave them: parsed alone, without a
// look at the file system or a word printed, so a test (or a fuzzer) can
// give it anything.

#include "core/page/page_session.h"
#include "text/catalogue.h"

#include <optional>
#include <string>
#include <vector>

namespace ondrilo::cli {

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
    bool relative = false;               // links relative to the page's folder
    std::vector<std::string> excludes;   // one pattern each
    std::optional<unsigned> maxDepth;    // levels below the directory; implies recursive
    std::optional<std::string> charset;  // for the head's <META charset>
    core::PageFormat format = core::PageFormat::Classic;
    std::string directory;  // made absolute once the file system is asked
};

struct Arguments {
    enum class Asked { Run, Help, Version, UsageError };
    Asked asked = Asked::Run;
    // --language, or else the locale's: even a usage error speaks it.
    text::Language language = text::Language::English;
    Options options;
    std::string operand;  // the DIRECTORY as given, "." when none; never empty for a run
    std::string error;    // for a usage error: why, in the language
};

Arguments parseArguments(int argc, char** argv);

}  // namespace ondrilo::cli
