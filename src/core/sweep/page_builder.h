#pragma once
// The page-building commands: the link lines of one directory and the sweep
// over a whole tree. They read the window's options live through the host,
// since the user may change them while a sweep lets events run.

#include "core/browsing/directory_pane.h"
#include "core/browsing/file_pane.h"
#include "core/failure.h"
#include "core/page/line_list.h"
#include "core/page/page_session.h"
#include "core/position.h"
#include "core/reading/file_system.h"
#include "core/reading/html5_title.h"
#include "core/reading/read_ahead.h"
#include "core/sweep/own_page.h"
#include "core/sweep/sweep_queue.h"
#include "core/sweep/walker.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ondrilo::core {

enum class StatusText { AddingLinks, LinksAdded, Stopped };

// How far a command has come, for a front end that shows it.
struct Progress {
    enum class Pass { Queueing, Writing } pass;
    Position done;        // queue positions expanded, or visited to write
    Position queued;      // the queue's length
    std::uint64_t links;  // link lines this command has written
};

// What a sweep that ran to its end could not put on the page, each kind in
// the order met. What the sweep never enters by its own rules (hidden
// folders, virtual file systems, loops) is not among them.
struct LeftOut {
    // Directories past the bound of the first pass that have subdirectories:
    // those subdirectories are not on the page.
    std::vector<std::string> unexpanded;
    // Subdirectories that could not be entered, so were never queued.
    std::vector<std::string> unenterable;
    // Queued directories that could no longer be entered when their turn
    // came, and beside each the reason the system gave.
    std::vector<std::string> vanished;
    std::vector<std::string> vanishedReasons;

    std::size_t count() const { return unexpanded.size() + unenterable.size() + vanished.size(); }
};

// How the last "Add links to HTML" command ended.
struct CommandOutcome {
    bool stopped = false;
    Progress reached{Progress::Pass::Writing, 0, 0, 0};
    LeftOut leftOut;
};

// What the page builder needs of the program that runs it: the options,
// the status line, the warning, and a moment for pending input.
class PageHost {
public:
    virtual ~PageHost() = default;
    virtual bool fullPath() const = 0;
    virtual void setFullPath() = 0;
    virtual bool ignoreTitles() const = 0;
    virtual bool includeSubdirectories() const = 0;
    virtual void showStatus(StatusText text) = 0;
    virtual void letPendingEventsRun() = 0;

    // A front end that leaves out what cannot be read answers true: the
    // file (or the directory) is skipped and the command goes on. The window
    // stops at the first failure.
    virtual bool skipUnreadable(const Failure&) { return false; }
    // After every queue position and every file; a front end may show it.
    virtual void progress(const Progress&) {}
    // Asked after every file and every directory in both passes: true ends
    // the command there. What was appended stays, and the queue is emptied.
    virtual bool stopRequested() { return false; }
    // Whether the first pass expands every queued directory, not only the
    // first ones up to the bound; read at every step, like the other options.
    virtual bool wholeTree() const { return false; }

    // The folder links are made relative to, absolute and resolved, or none
    // for the page's own kinds of link. Read at every line; valid until the
    // next call. While there is one, the sweep leaves "Use full path" alone
    // and its sections name directories relative to the folder too.
    virtual const std::string* linkBase() const { return nullptr; }
    // A name the user left out: a file, or a directory with all below it.
    // The start directory is never asked about.
    virtual bool excluded(std::string_view /*name*/) const { return false; }
    // How many levels below its start a sweep goes; none: as deep as the
    // bound lets it.
    virtual std::optional<unsigned> maxDepth() const { return std::nullopt; }
};

class PageBuilder {
public:
    // The first pass expands the queue positions 0 to this one.
    static constexpr Position kLastExpanded = 2000;

    PageBuilder(PageHost& host, LineList& page, SweepQueue& queue, DirectoryPane& directories, FilePane& files);
    // The lines go on the session's page, in its format.
    PageBuilder(PageHost& host, PageSession& session, SweepQueue& queue, DirectoryPane& directories, FilePane& files);
    ~PageBuilder();

    // The "Add links to HTML" command: one directory, or the tree below it.
    // A stop request ends it without a failure; how it ended is told.
    CommandOutcome addLinksCommand();
    // One link line per listed file of the file pane.
    void addLinks();
    // First pass: the queue of directories in pre-order, each listed by
    // the sweep itself and shown in the panes.
    void buildQueue();
    // Second pass: a section for each queued directory that lists files.
    void writeSections();

    // What the file systems are like; until set, nothing is virtual and a
    // short read ends a file where statfs names a local file system.
    void setFileSystem(const FileSystem& fileSystem)
    {
        fileSystem_ = &fileSystem;
        walker_.setFileSystem(fileSystem);
    }
    // The read-ahead of the files' starts, with its bounds (by default the
    // default bounds, the ring where there is one), or none: every file is
    // then opened and read in its turn alone.
    // `access`: how the readers open and read, for a test's seam.
    void setReadAhead(std::optional<ReadAhead::Limits> limits, std::shared_ptr<FileAccess> access = nullptr);
    // The read-ahead in use, for a test's seam; none while it is off.
    ReadAhead* readAhead() const { return readAhead_.get(); }
    // The page's own file, left out of every directory it stands in.
    void setOwnPage(std::optional<OwnPage> ownPage) { ownPage_ = std::move(ownPage); }
    // Where the running command has come to: a stop's status tells it.
    const Progress& progress() const { return progress_; }

private:
    void sweep();
    // The links of the file pane's directory; `identity`: what it is, where
    // the sweep's queue knows it, and `listed`: what the directory the
    // pane lists is, where the sweep has just looked.
    void addLinksIn(const Identity* identity, std::optional<Identity> listed = std::nullopt);
    void writeLinks(const std::string& directory, int folder, const std::vector<std::string>& names,
                    bool shortReadIsEnd);
    // An html5 page's title of a listed file and what the file is: from its
    // start read ahead, else from one look of its own.
    std::optional<std::string> html5File(int folder, const std::string& name, const std::optional<ScannedAhead>& ahead,
                                         bool shortReadIsEnd, FileFacts& facts);
    // The caller's own scan of file `index`, which tells the read-ahead
    // whether its first read waited for the disk.
    std::optional<std::string> probedScan(int folder, const std::string& name, bool shortReadIsEnd, std::size_t index);
    bool html5() const { return session_ && session_->format() == PageFormat::Html5; }
    // The read-ahead, where there is one.
    ReadAhead* readAheadForPage() const { return readAhead_.get(); }
    void setUpWaits();
    bool shortReadIsEndIn(dev_t device, int folder);
    // Whether the file a link in the folder leads to, on `device`, is on a
    // local disk or in memory, as the folder's own files are.
    bool localTarget(int folder, const std::string& name, dev_t device);
    bool rotates(dev_t device);
    void foresee(Position position, const std::string& path, const Lineage* lineage, const Listing& listing);
    void leaveOut(const std::string& path, const Failure& failure);
    void stopIfRequested();
    const std::string& resolved(const std::string& directory, int folder);
    bool isOwnPage(int folder, const std::string& name) const;
    bool listsAFile() const;

    PageHost& host_;
    LineList& page_;
    const PageSession* session_ = nullptr;
    Html5Titles html5Titles_;
    SweepQueue& queue_;
    DirectoryPane& directories_;
    FilePane& files_;
    Walker walker_;
    const FileSystem* fileSystem_;
    // Readings of the directory pane made before the running command began:
    // a later reading is fresh enough for the command's title scans.
    std::uint64_t readingsBeforeCommand_;
    std::unordered_map<dev_t, bool> shortReadIsEnd_;         // by device, while a command runs
    std::unordered_map<std::string, std::string> resolved_;  // while a command runs
    std::unordered_map<dev_t, bool> rotates_;                // by device, while a command runs
    std::optional<OwnPage> ownPage_;
    std::unique_ptr<ReadAhead> readAhead_;
    std::optional<std::size_t> writingAt_;  // the queue position the sweep writes now
    int commands_ = 0;
    Progress progress_{Progress::Pass::Writing, 0, 0, 0};  // of the outermost running command
    // Of the running sweep: the queue positions the first pass expanded, and
    // what it could not put on the page.
    Position expanded_ = 0;
    LeftOut leftOut_;
    std::unordered_set<std::string> vanished_;
};

}  // namespace ondrilo::core
