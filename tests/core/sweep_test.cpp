#include "core/failure.h"
#include "core/page/link_line.h"
#include "core/path.h"
#include "core/reading/file_system.h"
#include "core/sweep/own_page.h"
#include "core/sweep/page_builder.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <sched.h>
#include <set>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ondrilo::core;
using ondrilo::test::failureOf;
using ondrilo::test::TempTree;

namespace {

using Names = std::vector<std::string>;

// A host without a window: options as fields, events as a hook.
class Host final : public PageHost {
public:
    bool full = false;
    bool ignore = false;
    bool subdirectories = true;
    Names statuses;
    int eventPoints = 0;
    std::function<void(int)> onEvents;
    bool whole = false;
    int checks = 0;
    int stopAtCheck = 0;  // the check (from 1) that asks to stop; 0: never

    bool fullPath() const override { return full; }
    void setFullPath() override { full = true; }
    bool ignoreTitles() const override { return ignore; }
    bool includeSubdirectories() const override { return subdirectories; }
    void showStatus(StatusText t) override
    {
        statuses.push_back(t == StatusText::AddingLinks ? "adding" : t == StatusText::LinksAdded ? "added" : "stopped");
    }
    bool stopRequested() override { return ++checks == stopAtCheck; }
    bool wholeTree() const override { return whole; }
    void letPendingEventsRun() override
    {
        const int point = eventPoints++;
        if (onEvents)
            onEvents(point);
    }
};

struct Fixture {
    ByteNameOrder order;
    FilePane files{order};
    DirectoryPane dirs{order, files};
    LineList page;
    SweepQueue queue;
    Host host;
    PageBuilder builder{host, page, queue, dirs, files};

    Names sections() const
    {
        Names out;
        for (const auto& line : page.lines()) {
            if (line.rfind("<BR><BR>", 0) == 0)
                out.push_back(line);
        }
        return out;
    }
    Names tails(const std::string& root) const
    {
        Names out;
        for (const auto& line : sections())
            out.push_back(line.substr(8 + root.size(), line.size() - 8 - root.size() - 5));
        return out;
    }
};

// D{X{X1, X2}, Y{Y1}} with one file in every directory but X.
void makeWorkedExample(const TempTree& t)
{
    for (const char* f : {"D/d.htm", "D/X/X1/x1.htm", "D/X/X2/x2.htm", "D/Y/y.htm", "D/Y/Y1/y1.htm"})
        t.file(f, "<TITLE>T</TITLE>");
    t.dir("D/X");
}
}  // namespace

TEST(Sweep, WorkedExampleQueuesInPreOrderAndWritesSectionsInQueueOrder)
{
    TempTree t;
    makeWorkedExample(t);
    const std::string d = t.path("D");
    Fixture f;
    f.dirs.setDirectory(d);
    std::vector<Names> queueAtPoint;
    f.host.onEvents = [&](int) { queueAtPoint.push_back(f.queue.lines()); };
    f.builder.buildQueue();
    const Names finalQueue = {d, d + "/X", d + "/X/X1", d + "/X/X2", d + "/Y", d + "/Y/Y1"};
    EXPECT_EQ(f.queue.lines(), finalQueue);
    // Seen at the events point of each position: the queue as the positions
    // before it left it.
    ASSERT_EQ(queueAtPoint.size(), 6u);
    EXPECT_EQ(queueAtPoint[1], (Names{d, d + "/X", d + "/Y"}));
    EXPECT_EQ(queueAtPoint[2], (Names{d, d + "/X", d + "/X/X1", d + "/X/X2", d + "/Y"}));
    EXPECT_EQ(queueAtPoint[5], finalQueue);

    f.queue.clear();
    f.host.onEvents = nullptr;
    f.dirs.setDirectory(d);
    f.builder.addLinksCommand();
    // X lists no file: no section, but its subdirectories are swept.
    EXPECT_EQ(f.tails(d), (Names{"", "/X/X1", "/X/X2", "/Y", "/Y/Y1"}));
    EXPECT_EQ(f.page.lines()[1], "<LI><A HREF=\"file://" + d + "/d.htm\">T</A></LI>");
    EXPECT_TRUE(f.host.full);
    EXPECT_TRUE(f.queue.empty());
    EXPECT_EQ(f.dirs.directory(), d + "/Y/Y1");
}

TEST(Sweep, TreeWithoutListedFilesAppendsNothingButTicksFullPath)
{
    TempTree t;
    t.dir("D/A/B");
    t.dir("D/C");
    Fixture f;
    f.dirs.setDirectory(t.path("D"));
    f.builder.addLinksCommand();
    EXPECT_TRUE(f.page.empty());
    EXPECT_TRUE(f.host.statuses.empty());
    EXPECT_TRUE(f.host.full);
    EXPECT_EQ(f.dirs.directory(), t.path("D/C"));
}

TEST(Sweep, WithoutSubdirectoriesItIsTheOneDirectoryResult)
{
    TempTree t;
    makeWorkedExample(t);
    Fixture f;
    f.host.subdirectories = false;
    f.dirs.setDirectory(t.path("D"));
    f.builder.addLinksCommand();
    EXPECT_EQ(f.page.lines(), Names{"<LI><A HREF=\"d.htm\">T</A></LI>"});
    EXPECT_FALSE(f.host.full);
    EXPECT_EQ(f.host.statuses, (Names{"adding", "added"}));
}

TEST(Sweep, ExpandsOnlyQueuePositionsUpTo2000)
{
    TempTree t;
    // 1 + 3 + 3 x 700 = 2104 directories. In pre-order P3's children fill
    // positions 1404 to 2103, so child 596 stands at 2000 and is the last
    // whose subdirectories are queued.
    const std::string d = t.dir("D");
    for (int p = 1; p <= 3; ++p) {
        for (int c = 0; c < 700; ++c) {
            char name[64];
            std::snprintf(name, sizeof name, "D/P%d/c%03d", p, c);
            t.dir(name);
        }
    }
    t.file("D/P3/c596/g/in.htm");
    t.file("D/P3/c597/g/out.htm");
    t.file("D/P3/c699/last.htm");
    Fixture f;
    f.dirs.setDirectory(d);
    f.builder.addLinksCommand();
    EXPECT_EQ(f.tails(d), (Names{"/P3/c596/g", "/P3/c699"}));
}

TEST(Sweep, QueuedDirectoryThatCannotBeEnteredIsLeftOutAndTheRestIsSwept)
{
    TempTree t;
    makeWorkedExample(t);
    t.file("D/Z/Z1/z1.htm", "<TITLE>T</TITLE>");
    const std::string d = t.path("D");
    {
        // Gone before the second pass: the last events point of the first
        // pass comes after Z1 was expanded.
        Fixture f;
        f.dirs.setDirectory(d);
        f.host.onEvents = [&](int point) {
            if (point == 7)
                std::filesystem::remove_all(t.path("D/X/X2"));
        };
        const CommandOutcome outcome = f.builder.addLinksCommand();
        EXPECT_EQ(f.tails(d), (Names{"", "/X/X1", "/Y", "/Y/Y1", "/Z/Z1"}));
        EXPECT_EQ(outcome.leftOut.vanished, Names{d + "/X/X2"});
        EXPECT_EQ(outcome.leftOut.count(), 1u);
        EXPECT_FALSE(outcome.stopped);
        EXPECT_TRUE(f.queue.empty());
        EXPECT_TRUE(f.host.full);
        t.file("D/X/X2/x2.htm", "<TITLE>T</TITLE>");
    }
    {
        // Gone during the first pass, before its turn came: what is queued
        // behind it is still expanded and written.
        Fixture f;
        f.dirs.setDirectory(d);
        f.host.onEvents = [&](int point) {
            if (point == 1)
                std::filesystem::remove_all(t.path("D/Y"));
        };
        const CommandOutcome outcome = f.builder.addLinksCommand();
        EXPECT_EQ(f.tails(d), (Names{"", "/X/X1", "/X/X2", "/Z/Z1"}));
        EXPECT_EQ(outcome.leftOut.vanished, Names{d + "/Y"});
        EXPECT_EQ(outcome.leftOut.count(), 1u);
    }
}

TEST(Sweep, DirectoriesPastTheBoundAreCountedAndTheWholeTreeOptionSweepsThem)
{
    // 50 folders of 50 folders with one file each. Folder k stands at queue
    // position 1 + 51k, so folders 0 to 39 are expanded and 40 to 49 are not.
    TempTree t;
    ondrilo::test::makeFiftyByFifty(t, "D");
    const std::string d = t.path("D");
    const auto links = [](const Fixture& f) {
        return std::count_if(f.page.lines().begin(), f.page.lines().end(),
                             [](const std::string& l) { return l.rfind("<LI>", 0) == 0; });
    };
    Fixture bounded;
    bounded.dirs.setDirectory(d);
    const CommandOutcome cut = bounded.builder.addLinksCommand();
    EXPECT_EQ(links(bounded), 2000);
    ASSERT_EQ(cut.leftOut.unexpanded.size(), 10u);
    EXPECT_EQ(cut.leftOut.unexpanded.front(), d + "/d40");
    EXPECT_EQ(cut.leftOut.unexpanded.back(), d + "/d49");
    EXPECT_EQ(cut.leftOut.count(), 10u);

    Fixture whole;
    whole.host.whole = true;
    whole.dirs.setDirectory(d);
    const CommandOutcome all = whole.builder.addLinksCommand();
    EXPECT_EQ(links(whole), 2500);
    EXPECT_EQ(all.leftOut.count(), 0u);
    EXPECT_EQ(all.reached.links, 2500u);
}

TEST(Sweep, VirtualFileSystemsAreNeverEnteredAndAreNotLeftOut)
{
    // A fake of the file-system facts: X stands for a mount of /proc, and Y
    // for a folder on the same device as a virtual one.
    class Fake final : public FileSystem {
    public:
        VirtualPlaces places;
        const VirtualPlaces& virtualPlaces() const override { return places; }
        bool shortReadEndsFile(int) const override { return true; }
        bool rotates(dev_t) const override { return false; }
    } fake;
    TempTree t;
    makeWorkedExample(t);
    t.file("D/Z/z.htm", "<TITLE>T</TITLE>");
    const std::string d = t.path("D");
    struct stat z {};
    ASSERT_EQ(::stat(t.path("D/Z").c_str(), &z), 0);
    fake.places.mountPoints = {d + "/X"};
    Fixture f;
    f.builder.setFileSystem(fake);
    f.dirs.setDirectory(d);
    const CommandOutcome outcome = f.builder.addLinksCommand();
    EXPECT_EQ(f.tails(d), (Names{"", "/Y", "/Y/Y1", "/Z"}));
    EXPECT_EQ(outcome.leftOut.count(), 0u);

    // The device: every folder of this tree is on it, so only the start.
    fake.places = {};
    fake.places.devices = {z.st_dev};
    Fixture g;
    g.builder.setFileSystem(fake);
    g.dirs.setDirectory(d);
    EXPECT_EQ(g.builder.addLinksCommand().leftOut.count(), 0u);
    EXPECT_EQ(g.tails(d), Names{""});
}

TEST(Sweep, SubdirectoryThatCannotBeEnteredIsCountedAndNamed)
{
    TempTree t;
    t.file("D/a/a.htm");
    t.file("D/locked/l.htm");
    t.file("D/z/z.htm");
    ::chmod(t.path("D/locked").c_str(), 0);
    const std::string d = t.path("D");
    const int rc = ondrilo::test::runUnprivileged([&] {
        Fixture f;
        f.dirs.setDirectory(d);
        const CommandOutcome outcome = f.builder.addLinksCommand();
        if (f.tails(d) != Names{"/a", "/z"})
            return 1;
        return outcome.leftOut.unenterable == Names{d + "/locked"} && outcome.leftOut.count() == 1 ? 0 : 2;
    });
    EXPECT_EQ(rc, 0);
}

TEST(Sweep, StopAtAnyCheckKeepsTheWholeLinesBeforeItAndEmptiesTheQueue)
{
    TempTree t;
    makeWorkedExample(t);
    const std::string d = t.path("D");
    Fixture full;
    full.dirs.setDirectory(d);
    full.builder.addLinksCommand();
    const int checks = full.host.checks;
    ASSERT_GT(checks, 10);
    for (int k = 1; k <= checks; ++k) {
        Fixture f;
        f.host.stopAtCheck = k;
        f.dirs.setDirectory(d);
        const CommandOutcome outcome = f.builder.addLinksCommand();
        EXPECT_TRUE(outcome.stopped) << k;
        EXPECT_EQ(f.host.checks, k) << "no check after the stop";
        EXPECT_TRUE(f.queue.empty()) << k;
        EXPECT_EQ(f.host.statuses.back(), "stopped") << k;
        // A prefix of the whole sweep's lines, each one whole.
        ASSERT_LE(f.page.size(), full.page.size()) << k;
        EXPECT_TRUE(std::equal(f.page.lines().begin(), f.page.lines().end(), full.page.lines().begin())) << k;
        EXPECT_EQ(outcome.reached.links,
                  static_cast<std::uint64_t>(std::count_if(f.page.lines().begin(), f.page.lines().end(),
                                                           [](const std::string& l) { return l[1] == 'L'; })));
    }
    Fixture never;
    never.host.stopAtCheck = checks + 1;
    never.dirs.setDirectory(d);
    EXPECT_FALSE(never.builder.addLinksCommand().stopped);
    EXPECT_EQ(never.page.lines(), full.page.lines());
}

TEST(Sweep, LinkLoopsAreNotFollowedLinksOutOfTheTreeAreAndUnreadableFoldersAreSkipped)
{
    TempTree t;
    t.file("D/a/a.htm");
    t.link("D/a/up", "..");
    t.link("D/a/self", ".");
    t.file("outside/o.htm");
    t.link("D/out", "../outside");
    t.file("D/locked/l.htm");
    ::chmod(t.path("D/locked").c_str(), 0);
    const std::string d = t.path("D");
    const int rc = ondrilo::test::runUnprivileged([&] {
        Fixture f;
        f.dirs.setDirectory(d);
        f.builder.addLinksCommand();
        const Names expected = {"/a", "/out"};
        return f.tails(d) == expected ? 0 : 1;
    });
    EXPECT_EQ(rc, 0);
}

TEST(Sweep, BrowsingDuringTheFirstPassChangesNothingOfWhatIsSwept)
{
    // The panes show where the sweep is, but it lists every directory
    // itself: what the user does with them at an events point of the first
    // pass leaves the page as it would be.
    TempTree t;
    makeWorkedExample(t);
    t.file("O/secret/out.htm", "<TITLE>T</TITLE>");
    const std::string d = t.path("D");
    const std::vector<std::pair<const char*, std::function<void(Fixture&)>>> browsing = {
        {"nothing selected", [](Fixture& f) { f.dirs.select(-1); }},
        {"a subdirectory selected", [](Fixture& f) { f.dirs.select(f.dirs.currentEntry() + 1); }},
        {"the root selected", [](Fixture& f) { f.dirs.select(0); }},
        {"moved to the parent", [&](Fixture& f) { f.dirs.setDirectory(t.root()); }},
        {"moved elsewhere", [&](Fixture& f) { f.dirs.setDirectory(t.path("O")); }},
        {"refreshed elsewhere",
         [&](Fixture& f) {
             f.dirs.setDirectory(t.path("O"));
             f.dirs.refresh();
         }},
    };
    for (const auto& [what, browse] : browsing) {
        for (const int point : {0, 1, 4}) {
            Fixture f;
            f.dirs.setDirectory(d);
            f.host.onEvents = [&, &browse = browse](int at) {
                if (at == point)
                    browse(f);
            };
            f.builder.addLinksCommand();
            EXPECT_EQ(f.tails(d), (Names{"", "/X/X1", "/X/X2", "/Y", "/Y/Y1"})) << what << " at " << point;
        }
    }
}

TEST(Sweep, AllocationFailureInTheFirstPassEndsTheCommandAndIsNotTakenForAFolderLeftOut)
{
    TempTree t;
    makeWorkedExample(t);
    for (const int point : {0, 1, 3}) {
        Fixture f;
        f.dirs.setDirectory(t.path("D"));
        f.host.onEvents = [&](int at) {
            if (at == point)
                throw std::bad_alloc();
        };
        EXPECT_THROW(f.builder.addLinksCommand(), std::bad_alloc) << point;
        EXPECT_TRUE(f.queue.empty()) << point;
        EXPECT_TRUE(f.page.empty()) << point;
    }
}

TEST(Sweep, ThePageIsNeverListedByItsNameALinkToItOrAHardLink)
{
    // D/index.html is the page; every other name below D is an ordinary
    // file, but for those that lead to the page.
    const auto linksOf = [](const Fixture& f) {
        Names names;
        for (const std::string& line : f.page.lines()) {
            if (line.rfind("<LI>", 0) == 0) {
                const std::size_t text = line.find("\">") + 2;
                names.push_back(line.substr(text, line.find("</A>") - text));
            }
        }
        return names;
    };
    struct Case {
        const char* what;
        std::function<void(TempTree&)> make;
        std::function<void(TempTree&)> atFirstEvents;
        Names links;
    };
    const std::vector<Case> cases = {
        {"the page", [](TempTree&) {}, nullptr, {"a.htm", "b.htm", "index.html"}},
        {"the page replaced meanwhile by another run's rename",
         [](TempTree&) {},
         [](TempTree& t) {
             t.file("D/index.html.new", "other run");
             std::filesystem::rename(t.path("D/index.html.new"), t.path("D/index.html"));
         },
         {"a.htm", "b.htm", "index.html"}},
        {"links to the page",
         [](TempTree& t) {
             t.link("D/l2", "index.html");
             t.link("D/sub/up", "../index.html");
         },
         nullptr,
         {"a.htm", "b.htm", "index.html"}},
        {"a hard link to the page",
         [](TempTree& t) { std::filesystem::create_hard_link(t.path("D/index.html"), t.path("D/sub/copy.html")); },
         nullptr,
         {"a.htm", "b.htm", "index.html"}},
    };
    for (const Case& c : cases) {
        TempTree t;
        t.file("D/a.htm");
        t.file("D/index.html", "the page");
        t.file("D/sub/b.htm");
        // An ordinary file of the page's name in another folder.
        t.file("D/sub/index.html", "not the page");
        c.make(t);
        Fixture f;
        f.builder.setOwnPage(OwnPage(t.path("D/index.html"), {"index.html"}));
        f.dirs.setDirectory(t.path("D"));
        f.host.onEvents = [&](int point) {
            if (point == 0 && c.atFirstEvents)
                c.atFirstEvents(t);
        };
        f.builder.addLinksCommand();
        EXPECT_EQ(linksOf(f), c.links) << c.what;
    }
}

TEST(Sweep, AFolderReplacedBetweenThePassesIsTakenForWhatStandsThereNow)
{
    // R/sub is replaced, once the first pass has queued it, by a link to
    // another folder the rules let the sweep into: the page's own folder
    // O, or one on another file system. What is asked about the folder
    // (is the page in it, what its file system does) is asked of that one.
    struct Asking final : FileSystem {
        mutable std::set<dev_t> asked;
        VirtualPlaces places;
        const VirtualPlaces& virtualPlaces() const override { return places; }
        bool shortReadEndsFile(int folder) const override
        {
            struct stat st {};
            if (::fstat(folder, &st) == 0)
                asked.insert(st.st_dev);
            return true;
        }
        bool rotates(dev_t) const override { return false; }
    };
    for (const bool readAhead : {false, true}) {
        TempTree t;
        t.file("R/a.htm");
        t.file("R/sub/b.htm");
        t.file("O/index.html", "the page");
        t.file("O/c.htm");
        // /dev/shm is a file system of its own where there is one.
        std::optional<TempTree> elsewhere;
        struct stat here {};
        struct stat there {};
        if (::access("/dev/shm", W_OK) == 0)
            elsewhere.emplace("/dev/shm");
        std::vector<std::string> targets{t.path("O")};
        if (elsewhere && ::stat(elsewhere->root().c_str(), &there) == 0 && ::stat(t.root().c_str(), &here) == 0 &&
            here.st_dev != there.st_dev) {
            elsewhere->file("d.htm", "<TITLE>D</TITLE>");
            targets.push_back(elsewhere->root());
        }
        for (const std::string& to : targets) {
            Fixture f;
            Asking fileSystem;
            f.builder.setFileSystem(fileSystem);
            if (!readAhead)
                f.builder.setReadAhead(std::nullopt);
            f.builder.setOwnPage(OwnPage(t.path("O/index.html"), {"index.html"}));
            f.dirs.setDirectory(t.path("R"));
            f.host.onEvents = [&](int point) {
                if (point == 0) {
                    std::filesystem::rename(t.path("R/sub"), t.path("R/old"));
                    std::filesystem::create_directory_symlink(to, t.path("R/sub"));
                }
            };
            f.builder.addLinksCommand();
            Names links;
            for (const std::string& line : f.page.lines()) {
                if (line.rfind("<LI>", 0) == 0)
                    links.push_back(line.substr(line.find("\">") + 2, line.find("</A>") - line.find("\">") - 2));
            }
            const std::string way = readAhead ? " (read ahead)" : " (file by file)";
            if (to != t.path("O")) {
                EXPECT_EQ(links, (Names{"a.htm", "D"})) << way;
                EXPECT_TRUE(fileSystem.asked.count(there.st_dev)) << "its file system was never asked about" << way;
            } else {
                EXPECT_EQ(links, (Names{"a.htm", "c.htm"})) << way;
            }
            std::filesystem::remove(t.path("R/sub"));
            std::filesystem::rename(t.path("R/old"), t.path("R/sub"));
        }
    }
}

TEST(Sweep, NestedClearOfTheQueueEndsTheOuterSweepAtItsNextAccess)
{
    TempTree t;
    makeWorkedExample(t);
    const std::string d = t.path("D");
    {
        // Emptied at a first-pass point: the insertion that follows fails.
        Fixture f;
        f.dirs.setDirectory(d);
        f.host.onEvents = [&](int point) {
            if (point == 1)
                f.queue.clear();
        };
        EXPECT_EQ(failureOf([&] { f.builder.addLinksCommand(); }), "Unable to insert a line");
        EXPECT_TRUE(f.page.empty());
    }
    {
        // Emptied at the point of a folder with no subfolder (X1, the third
        // position): nothing is inserted, and the pass ends quietly at its
        // next read, with nothing left to write.
        Fixture f;
        f.dirs.setDirectory(d);
        f.host.onEvents = [&](int point) {
            if (point == 2)
                f.queue.clear();
        };
        EXPECT_EQ(failureOf([&] { f.builder.addLinksCommand(); }), "no failure");
        EXPECT_TRUE(f.page.empty());
    }
    {
        // Emptied at a second-pass point: the next read is out of bounds.
        Fixture f;
        f.dirs.setDirectory(d);
        int sectionPoints = 0;
        f.host.onEvents = [&](int point) {
            if (point >= 6 && ++sectionPoints == 1)
                f.queue.clear();
        };
        EXPECT_EQ(failureOf([&] { f.builder.addLinksCommand(); }), "List index out of bounds (1)");
        EXPECT_EQ(f.tails(d), Names{""});
    }
}

TEST(Sweep, FilesAreOpenedInTheFolderThePathNamesWhenTheCommandStarts)
{
    TempTree t;
    t.file("web/a.htm", "<TITLE>A</TITLE>");
    {
        // Renamed after it was listed: its old path names nothing now.
        Fixture f;
        f.host.subdirectories = false;
        f.dirs.setDirectory(t.path("web"));
        std::filesystem::rename(t.path("web"), t.path("moved"));
        EXPECT_EQ(failureOf([&] { f.builder.addLinksCommand(); }), "File not found");
        EXPECT_TRUE(f.page.empty());
        std::filesystem::rename(t.path("moved"), t.path("web"));
    }
    {
        // Removed and made again with the same files: the new folder's files.
        Fixture f;
        f.host.subdirectories = false;
        f.dirs.setDirectory(t.path("web"));
        std::filesystem::remove_all(t.path("web"));
        t.file("web/a.htm", "<TITLE>New</TITLE>");
        f.builder.addLinksCommand();
        EXPECT_EQ(f.page.lines(), Names{"<LI><A HREF=\"a.htm\">New</A></LI>"});
    }
}

TEST(Sweep, SelectedEntryOfThePathAboveQueuesNoDirectoryOfThePath)
{
    // D holds a folder that is named like D itself: looked up relative to D,
    // the entry for D would seem to be that folder.
    TempTree t;
    for (const char* f : {"D/d.htm", "D/D/dd.htm", "D/X/x.htm"})
        t.file(f, "<TITLE>T</TITLE>");
    const std::string d = t.path("D");
    Fixture f;
    f.dirs.setDirectory(d);
    f.host.onEvents = [&](int point) {
        if (point == 0)
            f.dirs.select(f.dirs.currentEntry() - 1);  // the tree's root, above D
    };
    f.builder.buildQueue();
    EXPECT_EQ(f.queue.lines(), (Names{d, d + "/D", d + "/X"}));
}

TEST(Sweep, BindMountOfAnAncestorIsNotSweptAgain)
{
    // A bind mount reports an ordinary directory entry, never a link: only
    // the directory's device and inode tell it is D again.
    TempTree t;
    t.file("D/d.htm", "<TITLE>T</TITLE>");
    t.file("D/a/a.htm", "<TITLE>T</TITLE>");
    t.dir("D/a/again");
    const std::string d = t.path("D");
    const int rc = ondrilo::test::runInChild([&] {
        const int flags = ondrilo::test::isRoot() ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS;
        if (::unshare(flags) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(d.c_str(), (d + "/a/again").c_str(), nullptr, MS_BIND, nullptr) != 0)
            return 77;
        Fixture f;
        f.dirs.setDirectory(d);
        f.builder.addLinksCommand();
        const Names expected = {"", "/a"};
        return f.tails(d) == expected ? 0 : 1;
    });
    if (rc == 77)
        GTEST_SKIP() << "this machine refuses a bind mount in a mount namespace of the test's own";
    EXPECT_EQ(rc, 0);
}

TEST(Sweep, TheMountTableIsReadOnlyWhenASweepMeetsASubdirectory)
{
    // A run over one folder, or an empty one, never needs to know what is
    // mounted where; the first subdirectory a sweep checks does.
    int reads = 0;
    const SystemFileSystem fileSystem([&] {
        ++reads;
        return parseMountInfo("22 1 0:5 / /proc rw - proc proc rw\n");
    });
    TempTree t;
    t.file("flat/a.htm", "<TITLE>A</TITLE>");
    t.file("tree/b.htm", "<TITLE>B</TITLE>");
    t.file("tree/sub/c.htm", "<TITLE>C</TITLE>");
    const auto sweep = [&](const std::string& folder) {
        Fixture f;
        f.builder.setFileSystem(fileSystem);
        f.dirs.setDirectory(t.path(folder));
        f.builder.addLinksCommand();
        return f.tails(t.path(folder));
    };
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(sweep("flat"), Names{""});
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(sweep("tree"), (Names{"", "/sub"}));
    EXPECT_EQ(sweep("tree"), (Names{"", "/sub"}));
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(fileSystem.virtualPlaces().mountPoints, std::set<std::string>{"/proc"});
    EXPECT_EQ(reads, 1);
}

TEST(Path, AnOpenFolderResolvesAsItsPathDoes)
{
    // The kernel's name for the open folder stands in for the resolution
    // only where it is the path itself; a link on the way, a folder moved
    // since it was opened, or one gone, and the path is resolved as always.
    TempTree t;
    t.dir("real/a");
    t.link("via", t.path("real"));
    const std::string real = resolvedPath(t.path("real/a"));
    const struct {
        const char* what;
        std::string path;
        std::function<void()> after;  // what happens once it is open
        std::string expected;
    } cases[] = {
        {"its own path", t.path("real/a"), [] {}, real},
        {"a link on the way", t.path("via/a"), [] {}, real},
        {"moved since", t.path("real/a"),
         [&] {
             std::filesystem::rename(t.path("real/a"), t.path("real/b"));
             t.dir("real/a");
         },
         real},
        {"gone", t.path("real/c"), [&] { std::filesystem::remove(t.path("real/c")); }, t.path("real/c")},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(t.path("real"));
        t.dir("real/a");
        t.dir("real/c");
        const FileDescriptor open(::open(c.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_TRUE(open.valid()) << c.what;
        c.after();
        EXPECT_EQ(resolvedPath(c.path, open.get()), c.expected) << c.what;
    }
}
