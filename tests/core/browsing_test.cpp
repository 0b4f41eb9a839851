/*
 * Tests the browsing core, using a real temporary tree and mountinfo text written into the tests.
 * The parts under test are directory listings and name masks, the directory pane and the file pane
 * it drives, the filter box that sets the file pane's mask, the volume lists parsed from mount
 * lines, and the drive box that remembers a directory for each volume. A DirectoryPane is built
 * around its FilePane, so setting a directory also lists that directory's files, and several tests
 * check both panes together. Failures come back as messages read through failureOf.
 */
#include "core/browsing/directory_pane.h"
#include "core/browsing/drive_box.h"
#include "core/browsing/file_pane.h"
#include "core/browsing/filter_box.h"
#include "core/browsing/volumes.h"
#include "core/failure.h"
#include "core/reading/listing.h"
#include "core/reading/mask.h"
#include "core/reading/mounts.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <sys/sysmacros.h>

#include <sys/stat.h>

using namespace ondrilo::core;
using ondrilo::test::failureOf;
using ondrilo::test::TempTree;

namespace {

using Names = std::vector<std::string>;

// A tree with every kind of entry the panes must tell apart.
struct MixedTree {
    // One tree holds every entry below, so the listing and pane tests can check what is kept and
    // what is left out in a single pass.
    TempTree tree;
    MixedTree()
    {
        tree.file("b.htm");
        // A.htm and a.htm differ only in case; the listing must keep both, and the expected order
        // puts the uppercase one first.
        tree.file("A.htm");
        tree.file("a.htm");
        tree.file("c.TXT");
        tree.file("noext");
        // Dot names, file or directory, are expected to be missing from the listing.
        tree.file(".hidden.htm");
        // A name whose bytes are not valid UTF-8 is still listed as a file.
        tree.file("bad\xFF.htm");
        tree.dir("Sub");
        tree.dir("sub");
        tree.dir(".git");
        tree.dir("zeta");
        // The link to a directory is listed among the subdirectories and the link to a file among
        // the files; both broken links and the fifo are expected to be left out.
        tree.link("linkdir", "zeta");
        tree.link("linkfile.htm", "b.htm");
        tree.link("broken.htm", "nowhere");
        tree.link("brokendir", "nowhere/");
        ::mkfifo(tree.path("pipe.htm").c_str(), 0644);
    }
};
}  // namespace

TEST(Listing, TellsDirectoriesFromFilesAndLeavesOutDotNamesAndOddEntries)
{
    MixedTree m;
    ByteNameOrder order;
    Listing listing = listDirectory(m.tree.root(), Mask("*.*"));
    // listDirectory's order is not what is tested, so both lists are sorted first; the expected
    // lists put linkdir before Sub and Sub before sub.
    order.sort(listing.subdirectories);
    EXPECT_EQ(listing.subdirectories, (Names{"linkdir", "Sub", "sub", "zeta"}));
    order.sort(listing.files);
    // Seven files: noext is included because "*.*" also matches a name with no dot, as the Mask
    // cases show.
    EXPECT_EQ(listing.files, (Names{"A.htm", "a.htm", "b.htm", "bad\xFF.htm", "c.TXT", "linkfile.htm", "noext"}));
    EXPECT_TRUE(listing.directory.valid());
}

TEST(Mask, MatchesPatternsWithoutRegardToCase)
{
    // The cases show that a mask may be a ';'-separated list with a trailing ';', that '?' stands
    // for exactly one character, and that an empty mask matches nothing.
    const struct {
        const char* mask;
        const char* name;
        bool matches;
    } cases[] = {
        {"*.*", "noext", true},
        {"*.*", "a.b.c", true},
        {"*.htm*", "index.html", true},
        {"*.htm*", "INDEX.HTM", true},
        {"*.htm*", "index.txt", false},
        {"*.txt", "notes.TXT", true},
        {"*.jp*", "p.jpeg", true},
        {"*.gif;*.jpg;*.jpe;", "a.jpe", true},
        {"*.gif;*.jpg;*.jpe;", "a.png", false},
        {"?.htm", "a.htm", true},
        {"?.htm", "ab.htm", false},
        {"a*b*c", "aXbYc", true},
        {"a*b*c", "aXbY", false},
        {"*", "anything", true},
        {"", "anything", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Mask(c.mask).matches(c.name), c.matches) << c.mask << " / " << c.name;
}

TEST(DirectoryPane, ListsThePathTheCurrentDirectoryAndItsSubdirectories)
{
    MixedTree m;
    ByteNameOrder order;
    FilePane files(order);
    DirectoryPane pane(order, files);
    pane.setDirectory(m.tree.root());
    EXPECT_EQ(pane.directory(), m.tree.root());
    const auto& entries = pane.entries();
    // Entries run from the root entry, through each ancestor, to the current directory, and then
    // its subdirectories follow.
    ASSERT_GE(entries.size(), 5u);
    EXPECT_EQ(entries[0].kind, DirectoryPane::Kind::Root);
    EXPECT_EQ(pane.itemPath(0), "/");
    // After setDirectory the selection rests on the current directory's entry.
    const auto current = static_cast<int>(pane.currentEntry());
    EXPECT_EQ(pane.selected(), current);
    EXPECT_EQ(pane.itemPath(current), m.tree.root());
    // The entry just above the current one is its parent path, and the entry just below is its
    // first subdirectory, linkdir in this order.
    EXPECT_EQ(pane.itemPath(current - 1), m.tree.root().substr(0, m.tree.root().rfind('/')));
    EXPECT_EQ(pane.itemPath(current + 1), m.tree.root() + "/linkdir");
    // An index past the last entry gives an empty path rather than failing.
    EXPECT_EQ(pane.itemPath(static_cast<long long>(entries.size())), "");
    EXPECT_EQ(entries.size() - static_cast<std::size_t>(current) - 1, 4u);
    // The file pane follows.
    EXPECT_EQ(files.directory(), m.tree.root());
    // The file pane was relisted through the directory pane, and its seven files match the listing
    // test's.
    EXPECT_EQ(files.count(), 7u);
}

TEST(DirectoryPane, AtTheRootItemPathsHaveOneSlash)
{
    ByteNameOrder order;
    FilePane files(order);
    DirectoryPane pane(order, files);
    pane.setDirectory("/");
    // At the root the current directory is entry 0, and subdirectory paths are "/" plus the name,
    // never "//".
    EXPECT_EQ(pane.currentEntry(), 0);
    EXPECT_EQ(pane.itemPath(0), "/");
    ASSERT_GT(pane.entries().size(), 1u);
    EXPECT_EQ(pane.itemPath(1), "/" + pane.entries()[1].name);
}

TEST(DirectoryPane, SetDirectoryKeepsThePaneWhenEmptyEqualOrUnreachable)
{
    MixedTree m;
    ByteNameOrder order;
    FilePane files(order);
    DirectoryPane pane(order, files);
    pane.setDirectory(m.tree.root());
    int rebuilds = 0;
    // changed counts rebuilds, so each of the next three calls must leave the pane as it is: an
    // empty path, a trailing slash, and a path that resolves back to the same directory.
    pane.changed = [&] { ++rebuilds; };
    pane.setDirectory("");
    pane.setDirectory(m.tree.root() + "/");
    pane.setDirectory(m.tree.root() + "/./zeta/..");
    EXPECT_EQ(rebuilds, 0);

    ::mkdir(m.tree.path("locked").c_str(), 0700);
    ::chmod(m.tree.path("locked").c_str(), 0);
    // Each unreachable path maps to its own message: a missing path or a broken link gives "File
    // not found", while a regular file or a 5000-byte name gives "Invalid filename".
    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {m.tree.path("missing"), "File not found"},
        {m.tree.path("b.htm"), "Invalid filename"},
        {m.tree.path("broken.htm"), "File not found"},
        {m.tree.root() + "/" + std::string(5000, 'n'), "Invalid filename"},
    };
    // A failed change must leave both panes on the earlier directory.
    for (const auto& c : cases) {
        EXPECT_EQ(failureOf([&] { pane.setDirectory(c.path); }), c.message) << c.path;
        EXPECT_EQ(pane.directory(), m.tree.root());
        EXPECT_EQ(files.directory(), m.tree.root());
    }
    // The directory with mode 0 is tried without privileges, since root would be let in anyway;
    // the child returns 0 only when it gets the expected message and the pane stays where it was.
    const int rc = ondrilo::test::runUnprivileged([&] {
        return failureOf([&] { pane.setDirectory(m.tree.path("locked")); }) == "File access denied" &&
                       pane.directory() == m.tree.root()
                   ? 0
                   : 1;
    });
    EXPECT_EQ(rc, 0);
    // No failure in the loop or in the child rebuilt the pane.
    EXPECT_EQ(rebuilds, 0);
}

TEST(DirectoryPane, KeepsTheLogicalPathThroughASymbolicLink)
{
    MixedTree m;
    ByteNameOrder order;
    FilePane files(order);
    DirectoryPane pane(order, files);
    pane.setDirectory(m.tree.path("linkdir"));
    // The pane shows the link's own path, not the path of the directory it points to.
    EXPECT_EQ(pane.directory(), m.tree.path("linkdir"));
    pane.setDirectory("..");
    EXPECT_EQ(pane.directory(), m.tree.root());
}

TEST(FilterBox, RebuildsOnlyForADifferentListAndAppliesTheFirstMask)
{
    MixedTree m;
    ByteNameOrder order;
    FilePane files(order);
    DirectoryPane pane(order, files);
    FilterBox filter(files);
    pane.setDirectory(m.tree.root());
    // Labels and masks alternate; the trailing label with no mask is dropped, which leaves two
    // entries.
    filter.setFilter("All|*.*|Text|*.txt|dangling");
    ASSERT_EQ(filter.entries().size(), 2u);
    filter.choose(1);
    EXPECT_EQ(files.mask(), "*.txt");
    EXPECT_EQ(files.entries(), Names{"c.TXT"});
    // A list that differs only in case counts as the same list, so the choice and the file mask
    // stay.
    filter.setFilter("ALL|*.*|TEXT|*.TXT|DANGLING");
    EXPECT_EQ(filter.selected(), 1);
    EXPECT_EQ(files.mask(), "*.txt");
    // A different list resets the choice to its first entry and applies that entry's mask, so the
    // file pane shows all seven files again.
    filter.setFilter("Every|*.*|Text|*.txt");
    EXPECT_EQ(filter.selected(), 0);
    EXPECT_EQ(files.mask(), "*.*");
    EXPECT_EQ(files.count(), 7u);
}

TEST(Volumes, PickableVolumesAreTheRootAndRealBlockDevices)
{
    const std::string info = "21 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
                             "22 21 0:5 / /proc rw - proc proc rw\n"
                             "23 21 0:6 / /sys rw - sysfs sysfs rw\n"
                             "24 21 0:7 / /dev rw - devtmpfs udev rw\n"
                             "25 21 0:8 / /run rw - tmpfs tmpfs rw\n"
                             "26 21 254:1 / /tmp rw - ext4 /dev/vdb rw\n"
                             "27 21 254:2 / /etc/hosts rw - ext4 /dev/vda rw\n"
                             "28 21 254:3 / /tmp/my\\040disk rw - ext4 /dev/vdc rw\n";
    const auto mounts = parseMountInfo(info);
    ASSERT_EQ(mounts.size(), 8u);
    // The octal escape \040 in the mount point is decoded to a space.
    EXPECT_EQ(mounts[7].mountPoint, "/tmp/my disk");
    const auto volumes = pickableVolumes(mounts);
    // proc, sysfs, devtmpfs and tmpfs are not offered, and neither is the bind-mounted /etc/hosts
    // or a mount point that does not exist on this machine.
    EXPECT_EQ(volumes, (Names{"/", "/tmp"}));  // a bound file and a missing folder are no volumes
    const auto places = virtualPlaces(mounts);
    // The four proc, sysfs, devtmpfs and tmpfs mounts are the virtual places, both as device
    // numbers and as mount points.
    EXPECT_EQ(places.devices.size(), 4u);
    EXPECT_EQ(places.mountPoints, (std::set<std::string>{"/dev", "/proc", "/run", "/sys"}));
}

TEST(Volumes, AMountLineWithoutItsTypeAndSourceIsLeftOut)
{
    // Optional fields before the dash, a line cut short, a line with no
    // dash, and no newline at the end.
    const std::string info = "21 1 254:0 / / rw shared:1 master:2 - ext4 /dev/vda rw\n"
                             "22 21 0:5 / /proc\n"
                             "23 21 0:6 / /sys rw shared:3 sysfs sysfs rw\n"
                             "24 21 0:7 / /dev rw - devtmpfs\n"
                             "25 21 0:8 / /run rw - tmpfs tmpfs rw";
    const auto mounts = parseMountInfo(info);
    // Only the first and last lines have a dash followed by a type and a source, so the other
    // three are dropped.
    ASSERT_EQ(mounts.size(), 2u);
    EXPECT_EQ(mounts[0].fsType, "ext4");
    EXPECT_EQ(mounts[0].source, "/dev/vda");
    // The major:minor field becomes a device number via makedev, and the first two fields become
    // the mount's id and its parent id.
    EXPECT_EQ(mounts[0].device, makedev(254, 0));
    EXPECT_EQ(mounts[1].mountPoint, "/run");
    EXPECT_EQ(mounts[1].id, 25);
    EXPECT_EQ(mounts[1].parent, 21);
}

TEST(Volumes, ADiskMountedOverAnAutomountPointIsSwept)
{
    // systemd's x-systemd.automount: autofs at /boot/efi, and once used, the
    // real partition on top of it. Only the topmost mount at a path counts.
    const std::string info = "21 1 254:0 / / rw - ext4 /dev/vda rw\n"
                             "30 21 0:40 / /boot/efi rw - autofs systemd-1 rw\n"
                             "31 30 254:5 / /boot/efi rw - vfat /dev/vda15 rw\n"
                             "32 21 0:41 / /mnt/auto rw - autofs systemd-1 rw\n";
    const auto mounts = parseMountInfo(info);
    const auto places = virtualPlaces(mounts);
    // /boot/efi has the vfat partition mounted over its autofs, so only the untouched /mnt/auto
    // counts as virtual, along with its device.
    EXPECT_EQ(places.mountPoints, (std::set<std::string>{"/mnt/auto"}));
    EXPECT_EQ(places.devices.count(makedev(254, 5)), 0u);
    EXPECT_EQ(places.devices.count(makedev(0, 41)), 1u);
}

TEST(DriveBox, ChoosingAVolumeGoesBackToItsLastDirectory)
{
    DriveBox drives({"/", "/media/usb"});
    EXPECT_EQ(drives.destination(1), "/media/usb");
    // follow records the directory under the volume whose path contains it, and moves the
    // selection to that volume.
    drives.follow("/media/usb/photos");
    EXPECT_EQ(drives.selected(), 1);
    // /home/ana is not under /media/usb, so it falls to "/", while /media/usb keeps
    // /media/usb/photos.
    drives.follow("/home/ana");
    EXPECT_EQ(drives.selected(), 0);
    EXPECT_EQ(drives.destination(1), "/media/usb/photos");
    EXPECT_EQ(drives.destination(0), "/home/ana");
}
