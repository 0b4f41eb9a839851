/*
 * Tests saving and assembling the generated page. writePageFile must write each line followed by
 * CR LF, and replace an existing page only when the new content is complete. The old file's mode,
 * group, access list and any symbolic link must stay in place. No temporary file may be left
 * behind when creating, writing or a stop request ends the save. Expected bytes come from a fresh
 * page built by pageHead and pageTail. Smaller tests cover LineList's index errors, the body and
 * heading tags, and withReportStop.
 */
#include "core/failure.h"
#include "core/page/line_list.h"
#include "core/page/page_file.h"
#include "core/page/page_frame.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <tuple>
#include <unistd.h>

using namespace ondrilo::core;
using ondrilo::test::readFile;
using ondrilo::test::TempTree;

namespace {

// The exact bytes pageHead("") should give, each line ending in CR LF; the empty argument leaves
// an empty H2.
const char* const kHead =
    "<HTML>\r\n"
    "<HEAD><TITLE>Index created with Ondrilo</TITLE>\r\n"
    "<STYLE>\r\n"
    "li,ul {font-family: Verdana, Tahoma, Arial, Helvetica, sans-serif; font-size: 10pt; font-style: strong; "
    "color: #000000}\r\n"
    "h2 {font-family: Verdana, Tahoma, Arial, Helvetica, sans-serif; font-size: 14pt; color: #808080}\r\n"
    "A:link {text-decoration: none ; color: #0000FF; font-size: 8pt;}\r\n"
    "A:visited {text-decoration: none ; color: #740163; font-size: 8pt;}\r\n"
    "</STYLE>\r\n"
    "</HEAD>\r\n"
    "<BODY BGCOLOR=\"#C0C0C0\">\r\n"
    "<H2></H2>\r\n"
    "<UL>\r\n";

// The bytes of pageTail for the address and version passed in freshFinishedPage; twelve head lines
// plus these three make the fifteen checked below.
const char* const kTail = "</UL>\r\n"
                          "<HR><FONT SIZE=-2 FACE=\"Arial, Helvetica\">Index created with <A "
                          "HREF=\"https://www.velkaro.example/ondrilo/\">Ondrilo</A> version 1.41.</FONT>\r\n"
                          "</BODY></HTML>\r\n";

std::vector<std::string> freshFinishedPage()
{
    auto lines = pageHead("");
    for (auto& l : pageTail("https://www.velkaro.example/ondrilo/", "1.41"))
        lines.push_back(l);
    return lines;
}

// Entry names of a folder, so tests can see that no temporary file was left beside the page.
std::vector<std::string> filesIn(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    return names;
}

}  // namespace

TEST(PageFile, SavesFifteenLinesOfAFreshPageByteForByte)
{
    TempTree tree;
    const auto lines = freshFinishedPage();
    ASSERT_EQ(lines.size(), 15u);
    writePageFile(tree.path("index.html"), lines);
    EXPECT_EQ(readFile(tree.path("index.html")), std::string(kHead) + kTail);
}

TEST(PageFile, LineWithLineBreakBytesIsWrittenAsItsBytes)
{
    TempTree tree;
    writePageFile(tree.path("p.html"), {"<LI>Two\r\nlines<", "", "x\n"});
    // Lines are written as given, embedded CR LF or LF included, and every line, even an empty
    // one, gets one CR LF after it.
    EXPECT_EQ(readFile(tree.path("p.html")), "<LI>Two\r\nlines<\r\n\r\nx\n\r\n");
}

TEST(PageFile, ReplacesAnExistingFileWholeAndKeepsItsPermissions)
{
    TempTree tree;
    // 100000 bytes, then a five-byte save: a file overwritten without truncation would keep the
    // old tail.
    const std::string path = tree.file("index.html", std::string(100000, 'x'));
    ::chmod(path.c_str(), 0640);
    writePageFile(path, {"short"});
    EXPECT_EQ(readFile(path), "short\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(filesIn(tree.root()).size(), 1u);
}

TEST(PageFile, GroupMemberReplacingASharedPageKeepsItsGroupModeAndAccessList)
{
    // Giving the page to another user and switching identity in a child both need root.
    if (!ondrilo::test::isRoot())
        GTEST_SKIP() << "making a page of another user's takes root";
    TempTree t;
    const std::string folder = t.dir("web");
    ::chmod(folder.c_str(), 0777);
    const std::string page = t.file("web/index.html", "old");
    constexpr uid_t kAlice = 1234;
    constexpr gid_t kWeb = 5678;
    ASSERT_EQ(::chown(page.c_str(), kAlice, kWeb), 0);
    ASSERT_EQ(::chmod(page.c_str(), 0660), 0);
    // A POSIX access list as the kernel stores it: version 2, then entries
    // of tag, permissions and id: the owner rw, user 4321 r, the group rw,
    // the mask rw, others nothing.
    std::string acl;
    const auto put = [&acl](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            acl += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    put(2, 4);
    for (const auto& [tag, perm, id] :
         {std::tuple{0x01u, 6u, ~0u}, std::tuple{0x02u, 4u, 4321u}, std::tuple{0x04u, 6u, ~0u},
          std::tuple{0x10u, 6u, ~0u}, std::tuple{0x20u, 0u, ~0u}}) {
        put(tag, 2);
        put(perm, 2);
        put(id, 4);
    }
    // The file system may refuse access lists; then only the owner, group and mode are checked.
    const bool aclKept = ::setxattr(page.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
    // Bob, a member of the group, saves the page.
    const pid_t pid = ::fork();
    // The child takes uid and gid 65534 with the page's group as its only extra group, so it can
    // write the page only through group permission. It exits with 2 when that setup fails, 1 when
    // the save throws and 0 when it saves.
    if (pid == 0) {
        const gid_t groups[] = {kWeb};
        if (::setgroups(1, groups) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        try {
            writePageFile(page, {"new"});
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    struct stat st {};
    ASSERT_EQ(::stat(page.c_str(), &st), 0);
    EXPECT_EQ(readFile(page), "new\r\n");
    // A file newly created by the child would carry the child's group and a mode from its umask;
    // the save must keep the old group and mode.
    EXPECT_EQ(st.st_gid, kWeb) << "the group still reads the page";
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    // The owner does change: a process that is not root cannot chown a file to another user.
    EXPECT_EQ(st.st_uid, 65534u) << "only root can give a file away";
    if (aclKept) {
        std::string after(acl.size() + 64, '\0');
        const ssize_t n = ::getxattr(page.c_str(), "system.posix_acl_access", after.data(), after.size());
        ASSERT_GT(n, 0);
        after.resize(static_cast<std::size_t>(n));
        EXPECT_EQ(after, acl);
    }
}

TEST(PageFile, SavingThroughASymbolicLinkReplacesTheFileItPointsTo)
{
    TempTree tree;
    const std::string target = tree.file("real/index.html", "old");
    tree.link("link.html", "real/index.html");
    writePageFile(tree.path("link.html"), {"new"});
    // The link itself must stay a link; only its target gets the new content.
    EXPECT_TRUE(std::filesystem::is_symlink(tree.path("link.html")));
    EXPECT_EQ(readFile(target), "new\r\n");
}

TEST(PageFile, NamesAndPathsNearTheSystemsLimitsAreSaved)
{
    TempTree tree;
    // A name of 255 bytes, and a path of about 4,090 bytes: a temporary
    // file named after the page would pass either limit.
    const std::string longName = tree.path(std::string(250, 'n') + ".html");
    std::string deep = tree.root();
    // Adds 201-byte components until the path is within 260 bytes of 4096.
    while (deep.size() < 4096 - 260)
        deep += "/" + std::string(200, 'd');
    std::filesystem::create_directories(deep);
    // The name is sized so the whole path is 4090 bytes. Since deep is at least 3836 bytes, the
    // name is at most 4090 - 3836 - 1 = 253 bytes.
    const std::string deepPath = deep + "/" + std::string(4090 - deep.size() - 1, 'p');
    for (const std::string& path : {longName, deepPath}) {
        writePageFile(path, {"x"});
        EXPECT_EQ(readFile(path), "x\r\n") << path.size();
    }
}

TEST(PageFile, NewFileTakesTheModeTheUmaskGives)
{
    TempTree tree;
    const std::string path = tree.path("new.html");
    // umask is process-wide, so it is set in a child. umask(022) returns the mask then in force,
    // which confirms the save left 027 as it found it.
    const int rc = ondrilo::test::runInChild([&] {
        ::umask(027);
        writePageFile(path, {"x"});
        struct stat st {};
        const mode_t now = ::umask(022);
        // With a mask of 027, a new file's 0666 becomes 0640.
        return ::stat(path.c_str(), &st) == 0 && (st.st_mode & 0777) == 0640 && now == 027 ? 0 : 1;
    });
    EXPECT_EQ(rc, 0);
}

TEST(PageFile, SymbolicLinkLoopIsACreationFailureAndChangesNothing)
{
    TempTree tree;
    tree.link("a.html", "b.html");
    tree.link("b.html", "a.html");
    try {
        writePageFile(tree.path("a.html"), {"x"});
        FAIL() << "saved onto a link loop";
    } catch (const Failure& f) {
        EXPECT_EQ(std::string(f.what()), "Cannot create file " + tree.path("a.html"));
    }
    EXPECT_TRUE(std::filesystem::is_symlink(tree.path("a.html")));
    EXPECT_TRUE(std::filesystem::is_symlink(tree.path("b.html")));
    // Both links remain and no third entry was made.
    EXPECT_EQ(filesIn(tree.root()).size(), 2u);
}

TEST(PageFile, FolderThatDoesNotExistCannotBeCreated)
{
    TempTree tree;
    const std::string path = tree.path("missing/index.html");
    try {
        writePageFile(path, {"a"});
        FAIL() << "saved into a missing folder";
    } catch (const Failure& f) {
        EXPECT_EQ(std::string(f.what()), "Cannot create file " + path);
    }
}

TEST(PageFile, UnwritableFolderLeavesTheOldFileUntouched)
{
    TempTree tree;
    const std::string dir = tree.dir("ro");
    const std::string path = tree.file("ro/index.html", "old");
    ::chmod(path.c_str(), 0666);
    ::chmod(dir.c_str(), 0555);
    // Run without root, for whom the folder's mode is enforced.
    const int rc = ondrilo::test::runUnprivileged([&] {
        try {
            writePageFile(path, {"new"});
            return 1;
        } catch (const Failure& f) {
            return std::string(f.what()) == "Cannot create file " + path ? 0 : 2;
        }
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(readFile(path), "old");
    EXPECT_EQ(filesIn(dir).size(), 1u);
}

TEST(PageFile, WriteThatFailsPartWayLeavesOldFileAndNoTemporaryFile)
{
    // A file size limit makes the write fail after some bytes went out, as a
    // full disk would; the limit is set in a child so the test runner keeps
    // its own.
    TempTree tree;
    const std::string path = tree.file("index.html", "old");
    const int rc = ondrilo::test::runInChild([&] {
        // Past RLIMIT_FSIZE the kernel sends SIGXFSZ, which would kill the child; with it ignored,
        // the write fails instead.
        std::signal(SIGXFSZ, SIG_IGN);
        // 2000 lines of 40 bytes plus CR LF are 84000 bytes, far past the 4096-byte limit.
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        try {
            writePageFile(path, std::vector<std::string>(2000, std::string(40, 'a')));
            return 1;
        } catch (const Failure& f) {
            return std::string(f.what()) == "Stream write error" ? 0 : 2;
        }
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(readFile(path), "old");
    EXPECT_EQ(filesIn(tree.root()), std::vector<std::string>{"index.html"});
}

TEST(PageFile, StopUntilTheNewFileReplacesTheOldLeavesTheOldFileAndNoTemporaryFile)
{
    // The stop request looks at the folder each time it is asked: it can
    // answer at the first block, or once the new page stands whole on the
    // disk beside the old one, which is the last time it is asked.
    const std::vector<std::string> lines = freshFinishedPage();
    // Size of the complete fresh page, used to tell when the temporary file holds all of it.
    const std::size_t pageSize = (std::string(kHead) + kTail).size();
    const struct {
        const char* when;
        bool (*stopsAt)(std::size_t temporaryBytes, std::size_t pageSize);
    } cases[] = {
        {"before the first block", [](std::size_t, std::size_t) { return true; }},
        {"with the whole page on the disk", [](std::size_t bytes, std::size_t page) { return bytes == page; }},
    };
    for (const auto& c : cases) {
        TempTree tree;
        const std::string path = tree.file("index.html", "old");
        bool oldWhenAsked = true;
        // Each call records whether the page still held its old content. It also takes the size of
        // any other entry in the folder, which can only be a temporary file.
        const auto stop = [&] {
            oldWhenAsked = oldWhenAsked && readFile(path) == "old";
            std::size_t bytes = 0;
            for (const auto& e : std::filesystem::directory_iterator(tree.root()))
                if (e.path().filename() != "index.html")
                    bytes = static_cast<std::size_t>(e.file_size());
            return c.stopsAt(bytes, pageSize);
        };
        EXPECT_THROW(writePageFile(path, lines, stop), Stopped) << c.when;
        EXPECT_TRUE(oldWhenAsked) << c.when;
        EXPECT_EQ(readFile(path), "old") << c.when;
        EXPECT_EQ(filesIn(tree.root()), std::vector<std::string>{"index.html"}) << c.when;
    }
    // A stop request that never answers: the page is saved, and it was
    // never asked once the old file was gone.
    TempTree tree;
    const std::string path = tree.file("index.html", "old");
    int asked = 0;
    // A stop request that always answers no must be asked at least twice, each time with the old
    // page still in place.
    writePageFile(path, lines, [&] {
        ++asked;
        EXPECT_EQ(readFile(path), "old");
        return false;
    });
    EXPECT_EQ(readFile(path), std::string(kHead) + kTail);
    EXPECT_GE(asked, 2);
    // A step that fails once a stop was asked for (on a share, a call the
    // signal interrupts returns EINTR) ends as the stop, not as a failure
    // of its own; with no stop asked for it is the failure it is.
    const std::string folder = tree.dir("folder");
    EXPECT_THROW(writePageFile(folder, lines, [] { return true; }), Stopped);
    EXPECT_THROW(writePageFile(folder, lines, [] { return false; }), Failure);
    std::vector<std::string> left = filesIn(tree.root());
    std::sort(left.begin(), left.end());
    // Only the folder and the page remain, so neither failed save left a temporary file.
    EXPECT_EQ(left, (std::vector<std::string>{"folder", "index.html"}));
}

TEST(LineList, IndexFaultsRaiseTheProgramsMessages)
{
    LineList list;
    list.addAll({"a", "b"});
    EXPECT_THROW(
        {
            try {
                // Index 2 is one past the end of a two-line list.
                list.at(2);
            } catch (const Failure& f) {
                EXPECT_STREQ(f.what(), "List index out of bounds (2)");
                throw;
            }
        },
        Failure);
    EXPECT_THROW(list.replace(-1, "x"), Failure);
    EXPECT_THROW(
        {
            try {
                // insertAll puts lines before the given index, as the call with 1 below shows; 3
                // is beyond a two-line list.
                list.insertAll(3, {"x"});
            } catch (const Failure& f) {
                EXPECT_STREQ(f.what(), "Unable to insert a line");
                throw;
            }
        },
        Failure);
    list.insertAll(1, {"x", "y"});
    EXPECT_EQ(list.lines(), (std::vector<std::string>{"a", "x", "y", "b"}));
}

TEST(PageFrame, BackgroundTagEncodesOnlyBytesThatCannotStandInAnAddress)
{
    EXPECT_EQ(backgroundBodyTag("back.gif"), "<BODY BACKGROUND=\"back.gif\">");
    EXPECT_EQ(backgroundBodyTag(""), "<BODY BACKGROUND=\"\">");
    // Space, quote, < and > are encoded; the address below keeps its ?, & and #.
    EXPECT_EQ(backgroundBodyTag("my back\"<>.gif"), "<BODY BACKGROUND=\"my%20back%22%3C%3E.gif\">");
    EXPECT_EQ(backgroundBodyTag("http://x.example/a.gif?x=1&y#z"),
              "<BODY BACKGROUND=\"http://x.example/a.gif?x=1&y#z\">");
    EXPECT_EQ(backgroundBodyTag("\xC5\xA1.gif"), "<BODY BACKGROUND=\"%C5%A1.gif\">");
    EXPECT_EQ(headingLine(" <b>x</b> "), "<H2> <b>x</b> </H2>");
}

TEST(Failure, ReportAddsAFullStopByTheCodeOfTheLastCharacter)
{
    // In this table, messages ending in ), ' or . get no full stop; letters, / and the last byte
    // of a multi-byte character do. Empty text stays empty.
    const std::pair<const char*, const char*> cases[] = {
        {"File not found", "File not found."},
        {"List index out of bounds (9)", "List index out of bounds (9)"},
        {"Invalid data type for 'left'", "Invalid data type for 'left'"},
        {"Done.", "Done."},
        {"Ends in slash/", "Ends in slash/."},
        {"", ""},
        {"Dodajam \xC5\xA1", "Dodajam \xC5\xA1."},
    };
    for (const auto& [message, shown] : cases)
        EXPECT_EQ(withReportStop(message), shown) << message;
}
