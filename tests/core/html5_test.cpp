// The html5 page: its titles through encodings and cases, its text made
// valid UTF-8, its file lines, and the session that frames and finishes it.

#include "core/page/html5_page.h"
#include "core/page/html_text.h"
#include "core/page/page_frame.h"
#include "core/page/page_session.h"
#include "core/reading/encoding.h"
#include "core/reading/html5_title.h"
#include "core/sweep/page_builder.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <iconv.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ondrilo::core;
using ondrilo::test::TempTree;

namespace {

using Lines = std::vector<std::string>;

// legacy is the fallback encoding handed to ofText for files that declare nothing and are not
// valid UTF-8.
struct TitleCase {
    std::string bytes;
    std::optional<std::string> title;  // none: the name is shown
    std::string legacy = "CP1252";
};

// Covers ASCII input only: each byte is followed by a zero byte, which gives UTF-16 little-endian.
std::string utf16le(std::string_view ascii)
{
    std::string out;
    for (const char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// Local time as a test fixes it: UTC, or a zone with an offset.
class Zone {
public:
    // An unset TZ and an empty TZ are both saved as "" and both restored as unset; tzset makes
    // local-time calls see each change.
    explicit Zone(const char* tz) : old_(std::getenv("TZ") ? std::getenv("TZ") : "")
    {
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    ~Zone()
    {
        if (old_.empty())
            ::unsetenv("TZ");
        else
            ::setenv("TZ", old_.c_str(), 1);
        ::tzset();
    }
    // Copies are forbidden so that TZ is restored exactly once, by the one owner.
    Zone(const Zone&) = delete;
    Zone& operator=(const Zone&) = delete;

private:
    std::string old_;
};

void setModified(const std::string& path, std::time_t seconds)
{
    // The access time and the modification time are both set to the given second; flags of 0
    // follow a symbolic link.
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

}  // namespace

TEST(Html5Title, ReadsEachFileInItsOwnEncoding)
{
    const std::string caf = "caf\xC3\xA9";  // café in UTF-8
    // The cases show that a title needs a closing tag inside the reach, and one more byte of
    // padding puts it out of reach. A meta tag inside a comment or past the first 1,024 bytes is
    // ignored, and those titles fall back to CP1252. A declared utf-16 or an unknown label leaves
    // valid UTF-8 in place, and iso-2022-kr gives a single U+FFFD.
    const TitleCase cases[] = {
        {"<title>Plain</title>", "Plain"},
        // The first title only; an SVG's second one is not joined to it.
        {"<svg><title>One</title><title>Two</title></svg>", "One"},
        {"<title lang=\"en\">With attributes</title>", "With attributes"},
        {"<TITLE\n>DocBook's</TITLE>", "DocBook's"},
        {"<title data-x='a>b'>Quoted</title>", "Quoted"},
        {"<titles>No</titles>", std::nullopt},
        {"<title>  Two\r\n\tlines   here </title>", "Two lines here"},
        {"<title> \r\n </title>", std::nullopt},
        {"<title></title>", std::nullopt},
        {"<title>Runs to the end", std::nullopt},
        {"<title>Last byte<", std::nullopt},
        {"<title>Ctrl-Z\x1A</title>", std::nullopt},
        {std::string(9998, 'x') + "<title>Near the bound</title>", "Near the bound"},
        {std::string(9999, 'x') + "<title>Past the bound</title>", std::nullopt},
        // Entities stand; a bare "&" and an unknown name are escaped.
        {"<title>Tom &amp; Jerry &mdash; &#x10D;&#269; AT&T &bogus; &#0; &#x80;</title>",
         "Tom &amp; Jerry &mdash; &#x10D;&#269; AT&amp;T &amp;bogus; &amp;#0; &amp;#x80;"},
        {"<title>a > b</title>", "a &gt; b"},
        // Byte-order marks: UTF-8, and UTF-16 decoded before the title is
        // looked for.
        {"\xEF\xBB\xBF<title>" + caf + "</title>", caf},
        {"\xFF\xFE" + utf16le("<title>caf") + std::string("\xE9\0", 2) + utf16le("</title>"), caf},
        {"\xFE\xFF" + std::string("\0<\0t\0i\0t\0l\0e\0>\0A\x01\x0D\0<\0/", 22), "A\xC4\x8D"},
        // Declared in the first 1,024 bytes, as a browser's prescan reads it.
        {"<meta charset=\"iso-8859-2\"><title>\xE8\x61\xB9\x61</title>", "\xC4\x8D\x61\xC5\xA1\x61"},
        {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1250\">"
         "<title>\x9A</title>",
         "\xC5\xA1"},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-2\"?><svg><title>\xB9</title></svg>", "\xC5\xA1"},
        {"<!-- <meta charset=iso-8859-2> --><title>\xB9</title>", "\xC2\xB9"},
        {std::string(1100, ' ') + "<meta charset=iso-8859-2><title>\xB9</title>", "\xC2\xB9"},
        {"<meta charset=utf-16><title>" + caf + "</title>", caf},
        {"<meta charset=no-such-thing><title>" + caf + "</title>", caf},
        {"<meta charset=iso-2022-kr><title>x</title>", "\xEF\xBF\xBD"},
        // Undeclared: UTF-8 where it is valid, else the language's guess.
        {"<title>" + caf + "</title>", caf},
        {"<title>\xE8\x61\xB9\x61</title>", "\xC3\xA8\x61\xC2\xB9\x61"},
        {"<title>\xE8\x61\x9A\x61</title>", "\xC4\x8D\x61\xC5\xA1\x61", "CP1250"},
        // Declared UTF-8 but not: U+FFFD for the bad byte; and no control.
        {"<meta charset=utf-8><title>a\xFF"
         "b\x01"
         "c</title>",
         "a\xEF\xBF\xBD"
         "b\xEF\xBF\xBD"
         "c"},
    };
    // One Html5Titles object serves every case in turn.
    Html5Titles titles;
    for (const TitleCase& c : cases)
        EXPECT_EQ(titles.ofText(c.bytes, c.legacy), c.title) << c.bytes.substr(0, 80);
}

TEST(Html5Title, AConverterThatCannotBeOpenedPutsNoOtherEncodingInThePage)
{
    // Short of descriptors iconv cannot load a converter (and says EINVAL,
    // as for one it does not have; the C library then keeps it missing for
    // the process): the title keeps its ASCII and shows U+FFFD for the
    // rest, never its bytes in another encoding, and nothing is left
    // half-made for the end of the run (closing it crashed).
    const std::string text = "<meta charset=iso-8859-13><title>A \xE8\xF0\xFE</title>";  // A čšž
    Html5Titles titles;
    {
        rlimit before{};
        ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
        // dup returns the lowest free descriptor, so a soft limit equal to it leaves every lower
        // descriptor in use and makes any new open fail.
        const int lowest = ::dup(0);
        ASSERT_GE(lowest, 0);
        ::close(lowest);
        rlimit none = before;
        none.rlim_cur = static_cast<rlim_t>(lowest);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
        // If the converter still opens with no descriptor free, it is already in memory, and the
        // failure path cannot be reached.
        const iconv_t loaded = ::iconv_open("UTF-8", "ISO-8859-13");
        const bool inMemory = loaded != reinterpret_cast<iconv_t>(-1);  // NOLINT(performance-no-int-to-ptr)
        // ofText is called only while the limit is in force and the converter cannot be opened.
        const std::optional<std::string> title = inMemory ? std::nullopt : titles.ofText(text, "CP1252");
        if (inMemory)
            ::iconv_close(loaded);
        ::setrlimit(RLIMIT_NOFILE, &before);
        if (inMemory)
            GTEST_SKIP() << "this process holds the converter already: no open is needed to make one";
        // The ASCII "A " stays as it is, and each of the three bytes above ASCII becomes one
        // U+FFFD.
        EXPECT_EQ(title, "A \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
    }
}

TEST(Html5Title, OnlyMarkupHasATitle)
{
    // Only the last extension counts, and it is matched without regard to case; a bare "html",
    // ".htm." and "c.html.gz" do not qualify.
    for (const char* name : {"a.html", "b.HTM", "c.xhtml", "d.shtml", "e.Svg", "f.xml"})
        EXPECT_TRUE(Html5Titles::mayHaveTitle(name)) << name;
    for (const char* name : {"a.txt", "b.pas", "html", "c.html.gz", "d.htmlx", ".htm.", "e"})
        EXPECT_FALSE(Html5Titles::mayHaveTitle(name)) << name;
}

TEST(Html5Title, AFileIsReadAsFarAsItsTitleAndTellsWhatItIs)
{
    TempTree t;
    // The title sits 5,000 bytes in, followed by 70,000 bytes that the title search does not need.
    const std::string path = t.file("a.html", std::string(5000, ' ') + "<title>Far</title>" + std::string(70000, 'x'));
    const FileDescriptor folder(::open(t.root().c_str(), O_RDONLY | O_DIRECTORY));
    Html5Titles titles;
    FileFacts facts;
    EXPECT_EQ(titles.ofFile(folder.get(), "a.html", true, "CP1252", &facts), "Far");
    // The size reported is the whole file's, 5,000 + 18 + 70,000 = 75,018 bytes, not the number of
    // bytes read for the title.
    EXPECT_EQ(facts.size, 5000 + 18 + 70000);
    // A missing file throws Failure instead of returning no title.
    EXPECT_THROW(titles.ofFile(folder.get(), "gone.html", true, "CP1252"), Failure);
}

TEST(EncodingLabels, NameWhatIconvConverts)
{
    // Labels are trimmed and matched without case, then mapped to the name iconv uses; a label
    // with no mapping, or an empty one, gives nullopt.
    EXPECT_EQ(encodingOfLabel(" Latin1 "), "CP1252");
    EXPECT_EQ(encodingOfLabel("UTF8"), "UTF-8");
    EXPECT_EQ(encodingOfLabel("windows-1250"), "CP1250");
    EXPECT_EQ(encodingOfLabel("shift_jis"), "CP932");
    EXPECT_EQ(encodingOfLabel("utf-7"), std::nullopt);
    EXPECT_EQ(encodingOfLabel(""), std::nullopt);
}

TEST(Html5Text, BytesBecomeValidUtf8AndSafeText)
{
    // Each byte that cannot start or continue valid UTF-8 becomes one U+FFFD, so the 2-byte
    // overlong form gives two and the 3-byte surrogate gives three. Controls other than tab, C1
    // controls and noncharacters are replaced too.
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"\xC4\x8D", "\xC4\x8D"},
        {"bad\xE8.txt", "bad\xEF\xBF\xBD.txt"},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
        {"bell\x07", "bell\xEF\xBF\xBD"},
        {"\xC2\x85", "\xEF\xBF\xBD"},      // a C1 control
        {"\xEF\xBF\xBE", "\xEF\xBF\xBD"},  // a noncharacter
        {"tab\there", "tab\there"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(validUtf8(bytes), text) << bytes;
    // htmlText escapes <, >, & and ", then repairs the UTF-8; a newline becomes &#10;, and a
    // carriage return, being a control, becomes U+FFFD.
    EXPECT_EQ(htmlText("a<b>&\"c\xFF"), "a&lt;b&gt;&amp;&quot;c\xEF\xBF\xBD");
    // A line end in a name does not split its line of the page in two.
    EXPECT_EQ(htmlText("two\nlines\r\n"), "two&#10;lines\xEF\xBF\xBD&#10;");
    // Tags are dropped and entities kept, and a bare < that opens no tag is escaped.
    EXPECT_EQ(textOfMarkup("<em>My</em> pages &amp; 1 < 2"), "My pages &amp; 1 &lt; 2");
}

TEST(Html5Lines, SizesAreInBinaryUnits)
{
    // Below 1024 bytes a size is shown in B. Under 10 units it gets one decimal, otherwise a whole
    // number: 10239/1024 = 9.9990 rounds to "10 KiB", and 1048575 gives "1024 KiB" rather than
    // moving up to MiB.
    const std::pair<off_t, std::string> cases[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.0 KiB"},
        {1536, "1.5 KiB"},
        {10239, "10 KiB"},
        {10 * 1024, "10 KiB"},
        {1048575, "1024 KiB"},
        {5 << 20, "5.0 MiB"},
        {3LL << 30, "3.0 GiB"},
        {1LL << 40, "1.0 TiB"},
    };
    for (const auto& [size, text] : cases)
        EXPECT_EQ(html5::sizeText(size, '.'), text) << size;
    // The second argument is the decimal mark.
    EXPECT_EQ(html5::sizeText(1536, ','), "1,5 KiB");
}

TEST(Html5Lines, TimesAreLocalWithTheirOffset)
{
    const Zone zone("Europe/Ljubljana");
    const timespec winter{1767225600, 0};  // 2026-01-01 00:00:00 UTC
    // Ljubljana is one hour ahead in winter and two in summer, and the machine form carries the
    // offset in force.
    EXPECT_EQ(html5::shownTime(winter), "2026-01-01 01:00");
    EXPECT_EQ(html5::machineTime(winter), "2026-01-01T01:00:00+01:00");
    const timespec summer{1782864000, 0};  // 2026-07-01 00:00:00 UTC
    EXPECT_EQ(html5::machineTime(summer), "2026-07-01T02:00:00+02:00");
    // The nested zone takes effect until it is destroyed first; St. John's half-hour offset also
    // moves the date back into the previous year.
    const Zone west("America/St_Johns");
    EXPECT_EQ(html5::machineTime(winter), "2025-12-31T20:30:00-03:30");
}

TEST(Html5Lines, AFileShowsItsTitleNameSizeAndTime)
{
    const Zone zone("UTC");
    FileFacts facts;
    facts.size = 2048;
    facts.modified = {1767225600, 0};
    const html5::FileLines lines("/web/a b", PageLanguage{});
    const std::string tail = " <span class=\"s\">2.0 KiB</span> <time datetime=\"2026-01-01T00:00:00+00:00\">"
                             "2026-01-01 00:00</time></p>";
    // An empty prefix gives a relative href with & percent-encoded; the title is the link text,
    // and the name follows in its own span because the two differ.
    EXPECT_EQ(lines.line("", "x&y.html", std::string("Home"), facts),
              "<p data-size=\"2048\"><a href=\"x%26y.html\">Home</a> <span class=\"n\">x&amp;y.html</span>" + tail);
    // The full prefix gives a file URL in which the space and the raw byte are percent-encoded,
    // while the shown name has the byte repaired to U+FFFD; with no title, the name is the link
    // text.
    EXPECT_EQ(lines.line(lines.fullPrefix(), "n\xE8.txt", std::nullopt, facts),
              "<p data-size=\"2048\"><a href=\"file:///web/a%20b/n%E8.txt\">n\xEF\xBF\xBD.txt</a>" + tail);
    // A title that reads as the name is not shown twice.
    EXPECT_EQ(lines.line("../", "same", std::string("same"), facts),
              "<p data-size=\"2048\"><a href=\"../same\">same</a>" + tail);
    EXPECT_EQ(html5::sectionLine("sub/<d>"),
              "<h2><button type=\"button\" aria-expanded=\"true\">sub/&lt;d&gt;</button></h2>");
}

TEST(PageSession, TheClassicPageKeepsItsLinesAndSlots)
{
    LineList page;
    // The session writes into page, so the tests read the result straight from the LineList.
    PageSession session(page);
    session.appendHead(PageFormat::Classic, "Mine");
    Lines expected = pageHead("Mine");
    EXPECT_EQ(page.lines(), expected);
    session.addCharset("utf-8");
    const std::string picture = "back.gif";
    session.finish({"https://h/", "1.41", &picture, "New"});
    expected.insert(expected.begin() + 2, "<META charset=\"utf-8\">");
    for (std::string& line : pageTail("https://h/", "1.41"))
        expected.push_back(line);
    expected[10] = backgroundBodyTag("back.gif");
    expected[11] = headingLine("New");
    EXPECT_EQ(page.lines(), expected);
    // Every finish of the classic page adds a tail.
    session.finish({"https://h/", "1.41", nullptr, ""});
    // A second finish adds three more lines, since the classic tail is appended again each time.
    EXPECT_EQ(page.size(), expected.size() + 3);
}

TEST(PageSession, AnHtml5FinishReplacesItsTailAndTitlesThePage)
{
    LineList page;
    PageSession session(page);
    session.appendHead(PageFormat::Html5, "", PageLanguage{});
    // The slots are fixed line indices in the head; with no folder noted yet, the title defaults
    // to Index and the heading is empty.
    EXPECT_EQ(page.at(html5::kTitleSlot), "<title>Index</title>");
    EXPECT_EQ(page.at(html5::kHeadingSlot), "<h1></h1>");
    const std::size_t head = page.size();
    // The title is the folder's last component, escaped, and it is written only when the page is
    // finished.
    session.noteFolder("/home/ana/Čaša & co");
    page.add("<p>one</p>");
    session.finish({"https://h/", "1.41", nullptr, ""});
    EXPECT_EQ(page.at(html5::kTitleSlot), "<title>Čaša &amp; co</title>");
    // The head is followed by the one link line and the single tail line.
    ASSERT_EQ(page.size(), head + 2);
    const std::string tail = page.lines().back();
    EXPECT_EQ(tail, "</main><footer>Index created with <a href=\"https://h/\">Ondrilo</a> version 1.41.</footer>"
                    "</body></html>");
    // Links added after the finish, a line deleted above the tail: the
    // next finish still leaves one tail, at the end.
    page.add("<p>two</p>");
    // This removes the first link line, which sits just below the head.
    page.remove(static_cast<Position>(head));
    const std::string picture = "a b\".gif";
    // The picture's space and quote are percent-encoded inside a &quot;-quoted url(); the heading
    // keeps its markup, and the title gets the heading with its tags stripped.
    session.finish({"https://h/", "1.41", &picture, "<em>Hi</em> there"});
    EXPECT_EQ(page.lines().back(), tail);
    EXPECT_EQ(page.size(), head + 2);
    EXPECT_EQ(page.at(static_cast<Position>(head)), "<p>two</p>");
    EXPECT_EQ(page.at(html5::kBodySlot), "<body style=\"background-image:url(&quot;a%20b%22.gif&quot;)\">");
    EXPECT_EQ(page.at(html5::kHeadingSlot), "<h1><em>Hi</em> there</h1>");
    EXPECT_EQ(page.at(html5::kTitleSlot), "<title>Hi there</title>");
    // A heading cleared since keeps the page's earlier one, and its title.
    session.finish({"https://h/", "1.41", nullptr, ""});
    // The empty heading passed here leaves the heading and title set by the earlier finish.
    EXPECT_EQ(page.at(html5::kTitleSlot), "<title>Hi there</title>");
    // --charset adds nothing to a page that names UTF-8 already.
    const std::size_t before = page.size();
    session.addCharset("utf-8");
    EXPECT_EQ(page.size(), before);
}

TEST(PageSession, TheHtml5HeadSpeaksItsLanguageAndStaysSmall)
{
    LineList page;
    PageSession session(page);
    PageLanguage slovenian;
    slovenian.code = "sl";
    slovenian.filter = "Išči";
    session.appendHead(PageFormat::Html5, "", slovenian);
    EXPECT_EQ(page.at(1), "<html lang=\"sl\">");
    std::size_t bytes = 0;
    for (const std::string& line : page.lines())
        bytes += line.size() + 2;
    EXPECT_LE(bytes, 8192u);
    EXPECT_NE(page.at(11).find("<label>Išči <input type=\"search\"></label>"), std::string::npos);
    session.finish({"https://h/", "1.41", nullptr, ""});
    // The footer's text is English whatever the page's language, so it is marked lang="en".
    EXPECT_NE(page.lines().back().find("<footer lang=\"en\">"), std::string::npos);
}

namespace {

// A fixed host for the sweep that reads titles, includes subdirectories, records a request for
// full paths, and ignores status text and event pumping.
class SweepHost final : public PageHost {
public:
    bool full = false;
    bool fullPath() const override { return full; }
    void setFullPath() override { full = true; }
    bool ignoreTitles() const override { return false; }
    bool includeSubdirectories() const override { return true; }
    void showStatus(StatusText) override {}
    void letPendingEventsRun() override {}
};

// An html5 sweep of the tree, with the read-ahead's limits or none.
Lines html5Sweep(const std::string& root, std::optional<ReadAhead::Limits> ahead)
{
    ByteNameOrder order;
    FilePane files(order);
    DirectoryPane directories(order, files);
    LineList page;
    PageSession session(page);
    session.appendHead(PageFormat::Html5, "", PageLanguage{});
    SweepQueue queue;
    SweepHost host;
    PageBuilder builder(host, session, queue, directories, files);
    // With nullopt the sweep runs without read-ahead; any Limits value turns read-ahead on with
    // those settings.
    builder.setReadAhead(ahead);
    // The sweep starts from the directory pane's current directory, so that directory has to be
    // set before the links command runs.
    directories.setDirectory(root);
    builder.addLinksCommand();
    // The head is dropped by its own length, so only the sweep's lines are compared.
    return Lines(page.lines().begin() + static_cast<std::ptrdiff_t>(html5::pageHead({}, "").size()),
                 page.lines().end());
}

}  // namespace

TEST(Html5Sweep, FoldersAreHeadingsAndFilesCarryWhatTheyAreWhicheverWayTheyWereRead)
{
    const Zone zone("UTC");
    TempTree t;
    setModified(t.file("a.html", "<title>Alpha</title>"), 1767225600);
    setModified(t.file("b.txt", "<title>not a title</title>"), 1767225660);
    setModified(t.file("sub/c.svg", "<svg><title>Cee</title><title>x</title></svg>"), 1767225720);
    const std::string time = "<time datetime=\"2026-01-01T00:0";
    // b.txt holds a title tag but is not markup, so its link shows the name; c.svg keeps only its
    // first title. Sizes are the exact byte counts, and each time is one minute after the one
    // before.
    const Lines expected = {
        "<h2><button type=\"button\" aria-expanded=\"true\">" + t.root() + "</button></h2>",
        "<p data-size=\"20\"><a href=\"file://" + t.root() +
            "/a.html\">Alpha</a> <span class=\"n\">a.html</span> "
            "<span class=\"s\">20 B</span> " +
            time + "0:00+00:00\">2026-01-01 00:00</time></p>",
        "<p data-size=\"26\"><a href=\"file://" + t.root() + "/b.txt\">b.txt</a> <span class=\"s\">26 B</span> " +
            time + "1:00+00:00\">2026-01-01 00:01</time></p>",
        "<h2><button type=\"button\" aria-expanded=\"true\">" + t.root() + "/sub</button></h2>",
        "<p data-size=\"45\"><a href=\"file://" + t.root() +
            "/sub/c.svg\">Cee</a> <span class=\"n\">c.svg</span> "
            "<span class=\"s\">45 B</span> " +
            time + "2:00+00:00\">2026-01-01 00:02</time></p>",
    };
    // The sweep without read-ahead, with two reader threads, and with default limits must all
    // produce the same lines.
    EXPECT_EQ(html5Sweep(t.root(), std::nullopt), expected);
    ReadAhead::Limits threads;
    threads.way = ReadAhead::Way::Threads;
    threads.readers = 2;
    EXPECT_EQ(html5Sweep(t.root(), threads), expected);
    EXPECT_EQ(html5Sweep(t.root(), ReadAhead::Limits{}), expected);
}
