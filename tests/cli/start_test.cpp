// What ondrilo-index loads at its start: no Qt ever, and ICU only once it
// has names to order, as the dynamic loader itself reports.

#include "cli_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <unistd.h>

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

TEST(IndexStart, APageWhoseNamesCouldNotBeOrderedAsTheLocaleAsksSaysSo)
{
    // Without ICU's collation library (covered for the run alone) the names
    // keep their characters' order: the page is written, and the run says
    // why its order is not the locale's and ends with 3, never 0.
    if (::geteuid() != 0)
        GTEST_SKIP() << "covering a library for one run takes a mount namespace: root only";
    std::vector<std::string> libraries;
    for (const char* dir : {"/lib/x86_64-linux-gnu", "/usr/lib/x86_64-linux-gnu", "/lib64", "/usr/lib64", "/usr/lib"}) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("libicui18n.so.", 0) == 0 && entry.is_regular_file()) {
                const std::string real = std::filesystem::canonical(entry.path()).string();
                if (std::find(libraries.begin(), libraries.end(), real) == libraries.end())
                    libraries.push_back(real);
            }
        }
    }
    if (libraries.empty())
        GTEST_SKIP() << "no ICU collation library found here to cover";
    TempTree t;
    for (const char* name : {"c", "\xC4\x8D", "d", "\xC5\xBD", "z"})  // c č d Ž z
        t.file("site/" + std::string(name) + ".htm", "<title>T</title>");
    ondrilo::test::Launch launch;
    launch.environment = {"LC_ALL=", "LC_COLLATE=", "LANG=sl_SI.UTF-8"};
    const auto order = [](const std::string& page) {
        std::string names;
        for (std::size_t at = 0; (at = page.find("<LI><A HREF=\"", at)) != std::string::npos; ++at)
            names += page.substr(at + 13, page.find('"', at + 13) - at - 13) + " ";
        return names;
    };
    const auto whole = ondrilo::test::runProgram({ondrilo::test::kIndex, "-q", t.path("site")}, launch);
    EXPECT_EQ(whole.status, 0) << whole.err;
    EXPECT_EQ(order(whole.out), "c.htm %C4%8D.htm d.htm z.htm %C5%BD.htm ");
    launch.hidden = libraries;
    const auto without = ondrilo::test::runProgram({ondrilo::test::kIndex, "-q", t.path("site")}, launch);
    if (without.status == 124)
        GTEST_SKIP() << "this machine would not cover the library (no mount namespace for the child)";
    EXPECT_EQ(without.status, 3);
    EXPECT_EQ(order(without.out), "c.htm d.htm z.htm %C4%8D.htm %C5%BD.htm ");
    EXPECT_NE(without.err.find("the names are in their characters' order, not the locale's: ICU could not be loaded"),
              std::string::npos)
        << without.err;
}
