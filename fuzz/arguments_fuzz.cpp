// ondrilo-index's arguments, the parser alone: the input is the arguments
// separated by NUL bytes. Whatever they are, the parser answers (a run, the
// help, the version or a usage error with its reason), a run has a
// directory to look at, and the same arguments give the same answer twice.

#include "check.h"
#include "cli/arguments.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using ondrilo::cli::Arguments;
    std::vector<std::string> words{"ondrilo-index"};
    std::string_view rest = fuzzBytes(data, size);
    while (words.size() < 64) {
        const std::size_t nul = rest.find('\0');
        words.emplace_back(rest.substr(0, nul));
        if (nul == std::string_view::npos)
            break;
        rest.remove_prefix(nul + 1);
    }
    const auto parse = [&] {
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        const Arguments a = ondrilo::cli::parseArguments(static_cast<int>(words.size()), argv.data());
        // The caller's arguments are left as they were given.
        for (std::size_t i = 0; i < words.size(); ++i)
            FUZZ_CHECK(argv[i] == words[i].data());
        return a;
    };
    const Arguments first = parse();
    const Arguments second = parse();
    FUZZ_CHECK(first.asked == second.asked && first.operand == second.operand && first.error == second.error);
    if (first.asked == Arguments::Asked::Run)
        FUZZ_CHECK(!first.operand.empty());
    if (first.asked == Arguments::Asked::UsageError)
        FUZZ_CHECK(!first.error.empty());
    return 0;
}
