// A page made to be published: links relative to the page's folder, the
// page never listing itself, names left out, a depth, a declared character
// set. The real program over one tree whose names break careless links.

#include "cli_support.h"
#include "core/page/page_frame.h"
#include "core/program.h"

#include <gtest/gtest.h>

#include <filesystem>

using ondrilo::test::Ran;
using ondrilo::test::readFile;
using ondrilo::test::runIndex;
using ondrilo::test::TempTree;

namespace {

// The page's file: its frame around the lines under test, each line ending
// in CR LF.
std::string pageOf(const std::vector<std::string>& body, const std::string& charset = {})
{
    std::vector<std::string> lines = ondrilo::core::pageHead("");
    if (!charset.empty())
        lines.insert(lines.begin() + 2, "<META charset=\"" + charset + "\">");
    lines.insert(lines.end(), body.begin(), body.end());
    for (std::string& line : ondrilo::core::pageTail(ondrilo::core::kHomePage, ondrilo::core::kProgramVersion))
        lines.push_back(line);
    std::string file;
    for (const std::string& line : lines)
        file += line + "\r\n";
    return file;
}

// Blanks, #, %, ?, :, a Slovenian letter in UTF-8 and the same letter as
// the single byte of Latin-2; a hidden folder named like a step up, and a
// folder whose name reads as an option, with one below it.
void makeTrickyTree(TempTree& t)
{
    t.file("web/a b.htm", "<TITLE>Alpha</TITLE>");
    for (const char* name :
         {"#1%.txt", "what?.txt", "\xC4\x8D.txt", "\xE8.txt", "c:d.txt", "..x/in.txt", "-x/mid.txt", "-x/deep/low.txt"})
        t.file(std::string("web/") + name, "content of " + std::string(name));
    t.dir("out");
}

// The start's own links, relative to a folder `up` above or beside it.
std::vector<std::string> topLinks(const std::string& way)
{
    return {"<LI><A HREF=\"" + way + "%231%25.txt\">#1%.txt</A></LI>",
            "<LI><A HREF=\"" + way + "a%20b.htm\">Alpha</A></LI>",
            "<LI><A HREF=\"" + way + "c%3Ad.txt\">c:d.txt</A></LI>",
            "<LI><A HREF=\"" + way + "what%3F.txt\">what?.txt</A></LI>",
            "<LI><A HREF=\"" + way + "%E8.txt\">\xE8.txt</A></LI>",
            "<LI><A HREF=\"" + way + "%C4%8D.txt\">\xC4\x8D.txt</A></LI>"};
}

std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

}  // namespace

TEST(Publishing, EachOptionWritesThePageItsManualPromises)
{
    TempTree t;
    makeTrickyTree(t);
    const std::vector<std::string> here =
        joined({{"<BR><BR>.:<BR>"},
                topLinks(""),
                {"<BR><BR>-x:<BR>", "<LI><A HREF=\"-x/mid.txt\">mid.txt</A></LI>", "<BR><BR>-x/deep:<BR>",
                 "<LI><A HREF=\"-x/deep/low.txt\">low.txt</A></LI>"}});
    const std::vector<std::string> fromSibling =
        joined({{"<BR><BR>../web:<BR>"},
                topLinks("../web/"),
                {"<BR><BR>../web/-x:<BR>", "<LI><A HREF=\"../web/-x/mid.txt\">mid.txt</A></LI>",
                 "<BR><BR>../web/-x/deep:<BR>", "<LI><A HREF=\"../web/-x/deep/low.txt\">low.txt</A></LI>"}});
    const std::vector<std::string> fromHidden =
        joined({{"<BR><BR>..:<BR>"},
                topLinks("../"),
                {"<BR><BR>../-x:<BR>", "<LI><A HREF=\"../-x/mid.txt\">mid.txt</A></LI>", "<BR><BR>../-x/deep:<BR>",
                 "<LI><A HREF=\"../-x/deep/low.txt\">low.txt</A></LI>"}});
    const std::vector<std::string> top = topLinks("");
    const std::vector<std::string> allButTheFirst(top.begin() + 1, top.end());
    const std::string full = "file://" + t.path("web");
    const struct {
        std::vector<std::string> args;
        const char* output;  // the page's file below the tree's root, or nothing: standard output
        std::vector<std::string> body;
        std::string charset = {};
    } cases[] = {
        {{"-r", "--relative", "-o", "web/index.html", "web"}, "web/index.html", here},
        {{"-r", "--relative", "web"}, nullptr, here},
        {{"-r", "--relative", "-o", "out/index.html", "web"}, "out/index.html", fromSibling},
        // A folder whose name starts with ".." is no step up.
        {{"-r", "--relative", "-o", "web/..x/index.html", "web"}, "web/..x/index.html", fromHidden},
        {{"--relative", "-o", "out/index.html", "web"}, "out/index.html", topLinks("../web/")},
        {{"-r", "--relative", "-x", "*.TXT", "web"},
         nullptr,
         {"<BR><BR>.:<BR>", "<LI><A HREF=\"a%20b.htm\">Alpha</A></LI>"}},
        {{"-r", "--relative", "--exclude=-x", "web"}, nullptr, joined({{"<BR><BR>.:<BR>"}, topLinks("")})},
        {{"-r", "--relative", "-x", "deep", "-x", "?1*", "web"},
         nullptr,
         joined(
             {{"<BR><BR>.:<BR>"}, allButTheFirst, {"<BR><BR>-x:<BR>", "<LI><A HREF=\"-x/mid.txt\">mid.txt</A></LI>"}})},
        // The start itself is never left out.
        {{"-r", "--relative", "-x", "web", "web"}, nullptr, here},
        {{"--relative", "-L", "0", "web"}, nullptr, joined({{"<BR><BR>.:<BR>"}, topLinks("")})},
        {{"--relative", "-L", "1", "web"},
         nullptr,
         joined(
             {{"<BR><BR>.:<BR>"}, topLinks(""), {"<BR><BR>-x:<BR>", "<LI><A HREF=\"-x/mid.txt\">mid.txt</A></LI>"}})},
        {{"--relative", "--max-depth=7", "web"}, nullptr, here},
        // Without --relative a sweep writes full paths, as it always has.
        {{"-L", "0", "-m", "a*", "web"},
         nullptr,
         {"<BR><BR>" + t.path("web") + ":<BR>", "<LI><A HREF=\"" + full + "/a%20b.htm\">Alpha</A></LI>"}},
        {{"--charset=utf-8", "-m", "a*", "web"}, nullptr, {"<LI><A HREF=\"a%20b.htm\">Alpha</A></LI>"}, "utf-8"},
    };
    for (const auto& c : cases) {
        std::string said;
        for (const std::string& a : c.args)
            said += a + " ";
        const Ran ran = runIndex(c.args, t.root());
        ASSERT_EQ(ran.status, 0) << said << ran.err;
        const std::string page = c.output ? readFile(t.path(c.output)) : ran.out;
        EXPECT_EQ(page, pageOf(c.body, c.charset)) << said;
        if (c.output)
            std::filesystem::remove(t.path(c.output));
    }
}

TEST(Publishing, AFolderReachedThroughALinkIsLinkedWhereItIs)
{
    // Relative links lead where the files are: a linked folder inside the
    // tree, and the folders below it, are reached from the page the way
    // the link leads; a start reached through a link is its target.
    TempTree t;
    t.file("site/a.htm", "<TITLE>A</TITLE>");
    t.file("shared/s.htm", "<TITLE>S</TITLE>");
    t.file("shared/deep/d.htm", "<TITLE>D</TITLE>");
    std::filesystem::create_symlink("../shared", t.path("site/lib"));
    std::filesystem::create_symlink("site", t.path("web"));
    const std::vector<std::string> fromSite = {"<BR><BR>.:<BR>",
                                               "<LI><A HREF=\"a.htm\">A</A></LI>",
                                               "<BR><BR>../shared:<BR>",
                                               "<LI><A HREF=\"../shared/s.htm\">S</A></LI>",
                                               "<BR><BR>../shared/deep:<BR>",
                                               "<LI><A HREF=\"../shared/deep/d.htm\">D</A></LI>"};
    const std::vector<std::string> fromAbove = {
        "<BR><BR>site:<BR>",        "<LI><A HREF=\"site/a.htm\">A</A></LI>",
        "<BR><BR>shared:<BR>",      "<LI><A HREF=\"shared/s.htm\">S</A></LI>",
        "<BR><BR>shared/deep:<BR>", "<LI><A HREF=\"shared/deep/d.htm\">D</A></LI>"};
    for (const auto& [args, body] :
         {std::pair{std::vector<std::string>{"-r", "--relative", "site"}, fromSite},
          std::pair{std::vector<std::string>{"-r", "--relative", "web"}, fromSite},
          std::pair{std::vector<std::string>{"-r", "--relative", "web/lib/.."}, fromSite},
          std::pair{std::vector<std::string>{"-r", "--relative", "-o", "out.html", "web"}, fromAbove}}) {
        const Ran ran = runIndex(args, t.root());
        ASSERT_EQ(ran.status, 0) << args.back() << ran.err;
        const bool saved = args.size() > 4;
        EXPECT_EQ(saved ? readFile(t.path("out.html")) : ran.out, pageOf(body, {})) << args.back();
    }
}

TEST(Publishing, ThePageNeverListsItselfSoASecondRunWritesTheSamePage)
{
    TempTree t;
    t.file("web/a.htm", "<TITLE>Alpha</TITLE>");
    t.file("web/sub/b.txt", "b");
    const std::vector<std::string> args = {"-r", "--relative", "-H", "My pages", "-o", "web/index.html", "web"};
    ASSERT_EQ(runIndex(args, t.root()).status, 0);
    const std::string first = readFile(t.path("web/index.html"));
    EXPECT_EQ(first.find("index.html\""), std::string::npos);
    ASSERT_EQ(runIndex(args, t.root()).status, 0);
    EXPECT_EQ(readFile(t.path("web/index.html")), first);

    // Reached through a link to its folder, or written through a link to
    // the file, the page is still itself.
    std::filesystem::create_directory_symlink(t.path("web"), t.path("alias"));
    ASSERT_EQ(runIndex({"-r", "--relative", "-H", "My pages", "-o", "alias/index.html", "web"}, t.root()).status, 0);
    EXPECT_EQ(readFile(t.path("web/index.html")), first);
    std::filesystem::rename(t.path("web/index.html"), t.path("web/real.html"));
    std::filesystem::create_symlink("real.html", t.path("web/index.html"));
    ASSERT_EQ(runIndex(args, t.root()).status, 0);
    EXPECT_EQ(readFile(t.path("web/real.html")), first);
    // Through a chain of links (index.html -> l2 -> real.html): no name of
    // the chain is listed.
    std::filesystem::remove(t.path("web/index.html"));
    std::filesystem::create_symlink("real.html", t.path("web/l2"));
    std::filesystem::create_symlink("l2", t.path("web/index.html"));
    ASSERT_EQ(runIndex(args, t.root()).status, 0);
    EXPECT_EQ(readFile(t.path("web/real.html")), first);
    // A page of another name in the same folder is an ordinary file.
    const Ran other = runIndex({"--relative", "-o", "web/other.html", "web"}, t.root());
    ASSERT_EQ(other.status, 0);
    EXPECT_NE(readFile(t.path("web/other.html")).find("<A HREF=\"real.html\">"), std::string::npos);
}

TEST(Publishing, NewOptionsRefuseWhatTheyCannotMean)
{
    TempTree t;
    t.dir("web");
    const struct {
        std::vector<std::string> args;
        const char* reason;
    } cases[] = {
        {{"--relative", "-f", "web"}, "'--relative' and '--full-path' cannot be used together"},
        {{"-x", "*.tmp;*.bak", "web"}, "each '--exclude' takes one pattern, without ';': '*.tmp;*.bak'"},
        {{"-L", "-1", "web"}, "the depth is a whole number, 0 or more, not '-1'"},
        {{"-L", "+1", "web"}, "the depth is a whole number, 0 or more, not '+1'"},
        {{"-L", " 1", "web"}, "the depth is a whole number, 0 or more, not ' 1'"},
        {{"-L", "1x", "web"}, "the depth is a whole number, 0 or more, not '1x'"},
        {{"--max-depth=", "web"}, "the depth is a whole number, 0 or more, not ''"},
        {{"-L", "99999999999", "web"}, "the depth is a whole number, 0 or more, not '99999999999'"},
        {{"--charset=utf-8\" onload=\"x", "web"},
         "a character set's name has only letters, digits and -_.:, not 'utf-8\" onload=\"x'"},
        {{"--charset=", "web"}, "a character set's name has only letters, digits and -_.:, not ''"},
    };
    for (const auto& c : cases) {
        const Ran ran = runIndex(c.args, t.root());
        EXPECT_EQ(ran.status, 2) << c.reason;
        EXPECT_EQ(ran.err,
                  std::string("ondrilo-index: ") + c.reason + "\nTry 'ondrilo-index --help' for more information.\n");
        EXPECT_EQ(ran.out, "");
    }
}
