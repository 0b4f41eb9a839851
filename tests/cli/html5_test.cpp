// ondrilo-index --format=html5: the page's bytes over a small tree with its
// times fixed, and the options that cannot go with it.

#include "cli_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

using ondrilo::test::Ran;
using ondrilo::test::readFile;
using ondrilo::test::runIndex;
using ondrilo::test::TempTree;

namespace {

// Passed as the child's environment, so local times come out the same wherever the test runs.
const std::vector<std::string> kLjubljana = {"TZ=Europe/Ljubljana"};

// A folder and a subfolder; titles in UTF-8, in a declared Latin-2 and
// undeclared in windows-1250; a text file; a name that is not UTF-8.
void makeSmallTree(const TempTree& t)
{
    // Each pair is a path under the tree and its bytes. notes.txt is 1536 bytes, and data.bin is 3
    // << 20 = 3,145,728 zero bytes.
    const std::pair<const char*, std::string> files[] = {
        {"web/a.html", "<html><head><title lang=\"sl\">\xC4\x8C"
                       "a\xC5\xA1"
                       "a  &amp;\n kozarec</title>"},
        {"web/notes.txt", std::string(1536, 'n')},
        {"web/b\xE8.htm", "<TITLE>\xE8"
                          "a\x9A"
                          "a</TITLE>"},
        {"web/sub/pic.svg", "<?xml version=\"1.0\" encoding=\"iso-8859-2\"?><svg><title>\xB9</title><title>2</title>"},
        {"web/sub/data.bin", std::string(3 << 20, '\0')},
    };
    std::time_t when = 1767225600;  // 2026-01-01 00:00 UTC
    for (const auto& [name, bytes] : files) {
        const std::string path = t.file(name, bytes);
        // Access and modification times are set equal. Flags 0 means a symbolic link is followed.
        const timespec times[2] = {{when, 0}, {when, 0}};
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
        // Each next file is dated 40 days (86400 seconds a day) after the one before, so no two
        // files share a time.
        when += 86400 * 40;
    }
}

// Ends every line with CRLF, as the page's lines end. For example, {"a", "b"} gives "a\r\nb\r\n",
// and an empty list gives an empty string.
std::string crlf(const std::vector<std::string>& lines)
{
    std::string file;
    for (const std::string& line : lines)
        file += line + "\r\n";
    return file;
}

}  // namespace

TEST(Html5Page, ASmallTreeGivesThePageByteForByte)
{
    TempTree t;
    makeSmallTree(t);
    // The output is compared byte for byte with a stored page in the test sources, so any change
    // to the html5 writer shows up here.
    const Ran run = runIndex({"--format=html5", "-r", "--relative", "--language=sl", "-H", "Moje <em>strani</em>", "-o",
                              t.path("web/index.html"), t.path("web")},
                             "", kLjubljana);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readFile(t.path("web/index.html")),
              readFile(std::string(ONDRILO_TESTS_SOURCE) + "/cli/small_html5_page.html"));
}

TEST(Html5Page, TheClassicPageStaysTheDefault)
{
    TempTree t;
    makeSmallTree(t);
    const Ran plain = runIndex({"-r", t.path("web")});
    const Ran classic = runIndex({"--format=classic", "-r", t.path("web")});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(classic.out, plain.out);
    // Output with no --format and output with --format=classic must be identical, and both start
    // with the classic uppercase header.
    EXPECT_EQ(plain.out.substr(0, 8), "<HTML>\r\n");
}

TEST(Html5Page, ItsOptionsRefuseWhatTheyCannotMean)
{
    TempTree t;
    const struct {
        std::vector<std::string> args;
        int status;
        std::string message;
    } cases[] = {
        {{"--format=html"}, 2, "the page format is classic or html5, not 'html'"},
        {{"--format=html5", "--charset=latin1"},
         2,
         "an html5 page is UTF-8: '--charset=latin1' cannot be used with it"},
        {{"--charset=windows-1250", "--format", "html5"}, 2, "'--charset=windows-1250' cannot be used"},
        {{"--format=html5", "--charset=UTF8"}, 0, ""},
        {{"--charset=utf-8", "--format=html5"}, 0, ""},
    };
    // Every case gets --language=en and the tree root appended, so the messages are in English and
    // a directory is always given.
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back("--language=en");
        args.push_back(t.root());
        const Ran run = runIndex(args);
        EXPECT_EQ(run.status, c.status) << args[0];
        // An empty message is found at position 0 of any stderr, so the success cases check only
        // the status.
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // The html5 head names UTF-8 itself, once.
        if (c.status == 0) {
            EXPECT_EQ(run.out.find("<META"), std::string::npos);
        }
    }
    const Ran help = runIndex({"--help", "--language=en"});
    EXPECT_NE(help.out.find("--format=FORMAT"), std::string::npos);
}

TEST(Html5Page, WithoutAHeadingThePageIsTitledByItsFolder)
{
    TempTree t;
    t.file("Na\xC5\xA1 & va\xC5\xA1/a.txt", "x");
    const Ran run = runIndex({"--format=html5", t.path("Na\xC5\xA1 & va\xC5\xA1")});
    ASSERT_EQ(run.status, 0) << run.err;
    // With no -H, the title is the folder's name with & escaped as &amp;, and the h1 heading stays
    // empty.
    EXPECT_NE(run.out.find(crlf({"<title>Na\xC5\xA1 &amp; va\xC5\xA1</title>"})), std::string::npos);
    EXPECT_NE(run.out.find(crlf({"<h1></h1>"})), std::string::npos);
}
