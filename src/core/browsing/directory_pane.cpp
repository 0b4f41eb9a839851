/*
 * Implements the directory pane over DirectoryEntries, a value holding the shown path and its
 * entries that views may copy. Moving reads the new directory once with listDirectory. show then
 * rebuilds the entries, keeps the open directory shared and counted, and passes the files on to
 * the file pane and the drive box.
 */
#include "core/browsing/directory_pane.h"

#include "core/failure.h"
#include "core/path.h"
#include "core/reading/listing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ondrilo::core {

// ---- what the pane shows

const DirectoryEntries::Entry* DirectoryEntries::at(Position index) const
{
    // A negative index or one past the end has no entry, so itemPath returns empty.
    if (index < 0 || static_cast<std::size_t>(index) >= entries.size())
        return nullptr;
    return &entries[static_cast<std::size_t>(index)];
}

std::string DirectoryEntries::itemPath(Position index) const
{
    const Entry* e = at(index);
    if (!e)
        return {};
    switch (e->kind) {
    case Kind::Root:
        return "/";
    case Kind::Current:
        return directory;
    case Kind::Subdirectory:
        return childPath(directory, e->name);
    case Kind::Path: {
        // The path down to this entry: the first `depth` names of the directory.
        std::size_t end = 0;
        // Stops at the '/' after the depth-th name: depth 1 in "/home/a/b" stops at 5, giving
        // "/home".
        for (int d = 0; d < e->depth; ++d)
            end = directory.find('/', end + 1);
        return end == std::string::npos ? directory : directory.substr(0, end);
    }
    }
    return {};
}

// ---- the pane

DirectoryPane::DirectoryPane(const NameOrder& order, FilePane& files, DriveBox* drives)
    : order_(order), files_(files), drives_(drives)
{
}

void DirectoryPane::start(std::string_view directory)
{
    const std::string path = normalisePath("/", directory);
    try {
        setDirectory(path);
    } catch (const Failure&) {
        setDirectory("/");
    }
}

void DirectoryPane::setDirectory(std::string_view directory)
{
    if (directory.empty())
        return;
    const std::string& here = shown_.directory;
    std::string path = normalisePath(here.empty() ? "/" : here, directory);
    if (path == here)
        return;
    // The read comes first, so a failure leaves shown_, the descriptor and the count unchanged.
    Listing listing = listDirectory(path, Mask(files_.mask()));
    show(std::move(path), std::move(listing));
}

void DirectoryPane::refresh()
{
    show(shown_.directory, listDirectory(shown_.directory, Mask(files_.mask())));
}

void DirectoryPane::showListing(std::string directory, Listing listing, bool inOrder)
{
    show(std::move(directory), std::move(listing), inOrder);
}

void DirectoryPane::show(std::string directory, Listing listing, bool inOrder)
{
    // Shared, so a caller holding sharedDirectory keeps the previous directory open after the pane
    // moves on.
    auto directoryFd = std::make_shared<const FileDescriptor>(std::move(listing.directory));
    // Counts every show, including refreshes, so a caller can tell that the descriptor it holds is
    // no longer the newest.
    ++readings_;
    directoryFd_ = std::move(directoryFd);
    shown_.directory = std::move(directory);
    auto& subdirectories = listing.subdirectories;
    // With inOrder set, the host's order is kept as given.
    if (!inOrder)
        order_.sort(subdirectories);

    auto& entries = shown_.entries;
    entries.clear();
    entries.push_back({"/", Kind::Root, 0});
    int depth = 0;
    std::string_view rest = std::string_view(shown_.directory).substr(1);
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        entries.push_back({std::string(rest.substr(0, slash)), Kind::Path, ++depth});
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    }
    entries.back().kind = shown_.directory == "/" ? Kind::Root : Kind::Current;
    current_ = static_cast<Position>(entries.size()) - 1;
    for (auto& name : subdirectories)
        entries.push_back({std::move(name), Kind::Subdirectory, depth + 1});
    selected_ = current_;

    if (changed)
        changed();
    files_.show(shown_.directory, std::move(listing.files), std::move(listing.linkTargets));
    if (drives_)
        drives_->follow(shown_.directory);
}

void DirectoryPane::select(Position index)
{
    // kNoPosition clears the selection; an index out of range, or equal to the current selection,
    // does nothing.
    if (index < kNoPosition || index >= static_cast<Position>(shown_.entries.size()) || index == selected_)
        return;
    selected_ = index;
    if (selectionChanged)
        selectionChanged();
}

}  // namespace ondrilo::core
