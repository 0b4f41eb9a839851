#include "core/page/link_line.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace ondrilo::core;

namespace {

// Reads an href back as a browser would: file:// dropped, %XX decoded.
std::string decodeHref(const std::string& line)
{
    // The +6 skips the six characters of HREF=" so the substring runs up to the next quote.
    const auto start = line.find("HREF=\"") + 6;
    std::string href = line.substr(start, line.find('"', start) - start);
    if (href.rfind("file://", 0) == 0)
        href = href.substr(7);
    std::string out;
    for (std::size_t i = 0; i < href.size(); ++i) {
        // Two hex digits follow each %; i += 2 plus the loop's ++i steps past all three
        // characters.
        if (href[i] == '%') {
            out += static_cast<char>(std::stoi(href.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            // A raw quote, #, ? or space would end or split the address in a browser, so each must
            // reach the href encoded.
            EXPECT_TRUE(href[i] != '"' && href[i] != '#' && href[i] != '?' && href[i] != ' ') << line;
            out += href[i];
        }
    }
    return out;
}

}  // namespace

TEST(LinkLine, IsWrittenByteForByte)
{
    struct Case {
        const char* directory;
        const char* name;
        bool fullPath;
        std::optional<std::string> title;
        const char* line;
    };
    const Case cases[] = {
        {"/home/ana/web", "a.htm", true, "Home<", "<LI><A HREF=\"file:///home/ana/web/a.htm\">Home</A></LI>"},
        {"/home/ana/web", "a.htm", true, std::nullopt, "<LI><A HREF=\"file:///home/ana/web/a.htm\">a.htm</A></LI>"},
        {"/home/ana/web", "a.htm", false, "Home<", "<LI><A HREF=\"a.htm\">Home</A></LI>"},
        {"/", "a.htm", true, std::nullopt, "<LI><A HREF=\"file:///a.htm\">a.htm</A></LI>"},
        {"/", "a.htm", false, std::nullopt, "<LI><A HREF=\"a.htm\">a.htm</A></LI>"},
        {"/w", "my file.htm", false, std::nullopt, "<LI><A HREF=\"my%20file.htm\">my file.htm</A></LI>"},
        {"/w", "a#b%c?d.htm", false, std::nullopt, "<LI><A HREF=\"a%23b%25c%3Fd.htm\">a#b%c?d.htm</A></LI>"},
        {"/w", "q\"&<>.htm", false, std::nullopt,
         "<LI><A HREF=\"q%22%26%3C%3E.htm\">q&quot;&amp;&lt;&gt;.htm</A></LI>"},
        {"/w", "c:\\x.htm", false, std::nullopt, "<LI><A HREF=\"c%3A%5Cx.htm\">c:\\x.htm</A></LI>"},
        {"/w", "\xC4\x8D.htm", false, std::nullopt, "<LI><A HREF=\"%C4%8D.htm\">\xC4\x8D.htm</A></LI>"},
        {"/w", "bad\xFF.htm", false, std::nullopt, "<LI><A HREF=\"bad%FF.htm\">bad\xFF.htm</A></LI>"},
        {"/my dir", "a(1)+b=c;d!e@f~g'h,i$j*k.htm", true, std::nullopt,
         "<LI><A HREF=\"file:///my%20dir/a(1)+b=c;d!e@f~g'h,i$j*k.htm\">a(1)+b=c;d!e@f~g'h,i$j*k.htm</A></LI>"},
        {"/w", "t.htm", false, "a &amp; b<", "<LI><A HREF=\"t.htm\">a &amp; b</A></LI>"},
        {"/w", "svg.svg", false, "A<B<C<", "<LI><A HREF=\"svg.svg\">A&lt;B&lt;C</A></LI>"},
        {"/w", "e.htm", false, "<", "<LI><A HREF=\"e.htm\"></A></LI>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(linkLine(c.directory, c.name, c.fullPath, c.title), c.line) << c.name;
}

// The folder's own name holds a space and #, so the directory part is escaped too. The full-path
// href must decode to a path stat finds, and the relative one must decode to exactly the name.
TEST(LinkLine, EveryHrefNamesItsFileWhenDecoded)
{
    ondrilo::test::TempTree tree;
    const std::string dir = tree.dir("odd dir #1");
    for (const char* name : {"my file.htm", "a#b%c?d.htm", "q\"&<>.htm", "c:\\x.htm", "\xC4\x8D\xC5\xA1.htm",
                             "bad\xFF.htm", "pct%41.htm"}) {
        tree.file(std::string("odd dir #1/") + name);
        const std::string line = linkLine(dir, name, true, std::nullopt);
        struct stat st {};
        EXPECT_EQ(::stat(decodeHref(line).c_str(), &st), 0) << line;
        const std::string relative = linkLine(dir, name, false, std::nullopt);
        EXPECT_EQ(decodeHref(relative), name) << relative;
    }
}

TEST(SectionLine, NamesTheDirectoryAsText)
{
    // A directory is shown as text, so it gets HTML entities, not percent encoding.
    EXPECT_EQ(sectionLine("/"), "<BR><BR>/:<BR>");
    EXPECT_EQ(sectionLine("/home/ana/Docs"), "<BR><BR>/home/ana/Docs:<BR>");
    EXPECT_EQ(sectionLine("/w/a&b <c>"), "<BR><BR>/w/a&amp;b &lt;c&gt;:<BR>");
}
