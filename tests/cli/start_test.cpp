// What ondrilo-index loads at its start: no Qt ever, and ICU only once it
// has names to order, as the dynamic loader itself reports.

#include "cli_support.h"

#include <gtest/gtest.h>

#include <filesystem>

using ondrilo::test::readFile;
using ondrilo::test::runIndex;
using ondrilo::test::TempTree;

namespace {

// The libraries the program mapped on its way through `folder`, as the
// loader's log names them (one file per process).
std::string librariesLoaded(const TempTree& t, const std::string& folder, const std::string& locale)
{
    const std::string logs = t.dir("logs");
    const auto ran =
        runIndex({"-q", "-o", t.path("index.html"), folder}, t.root(),
                 {"LC_ALL=", "LC_COLLATE=", "LANG=" + locale, "LD_DEBUG=files", "LD_DEBUG_OUTPUT=" + logs + "/ld"});
    EXPECT_EQ(ran.status, 0) << ran.err;
    std::string log;
    for (const auto& entry : std::filesystem::directory_iterator(logs)) {
        log += readFile(entry.path().string());
        std::filesystem::remove(entry.path());
    }
    return log;
}

}  // namespace

TEST(IndexStart, IcuIsLoadedOnlyWhenThereAreNamesToOrder)
{
    const struct {
        const char* what;
        std::vector<std::string> files;
        const char* locale;
        bool collator;  // ICU's collation library
        bool common;    // ICU's common library (case folding)
    } cases[] = {
        {"an empty folder", {}, "sl_SI.UTF-8", false, false},
        {"one file: nothing to order", {"a.htm"}, "sl_SI.UTF-8", false, false},
        {"two names in Slovenian", {"b.htm", "a.htm"}, "sl_SI.UTF-8", true, true},
        {"names in ASCII in the C locale's order", {"b.htm", "A.htm"}, "C.UTF-8", false, false},
        {"a name beyond ASCII in the C locale's order", {"b.htm", "\xC4\x8D.htm"}, "C.UTF-8", false, true},
    };
    for (const auto& c : cases) {
        TempTree t;
        const std::string folder = t.dir("site");
        for (const auto& name : c.files)
            t.file("site/" + name, "<title>T</title>");
        const std::string log = librariesLoaded(t, folder, c.locale);
        ASSERT_NE(log.find("file=libc.so"), std::string::npos) << "the loader wrote no log: " << log;
        EXPECT_EQ(log.find("file=libicui18n") != std::string::npos, c.collator) << c.what;
        EXPECT_EQ(log.find("file=libicuuc") != std::string::npos, c.common) << c.what;
        EXPECT_EQ(log.find("file=libQt"), std::string::npos) << c.what;
    }
}
