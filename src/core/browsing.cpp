/*
 * Models the browsing controls over the file system. listDirectory reads a directory once, giving
 * its subdirectory names, its file names and its open descriptor. The directory pane sorts and
 * shows the subdirectories, hands the files and the descriptor to the file pane, then tells the
 * drive box where it is. The filter box splits its text into description and mask pairs and pushes
 * the chosen mask into the file pane, which re-reads through the same listing code. Each model
 * reports changes through its changed callback, which may be left empty.
 */
#include "core/browsing.h"

#include "core/failure.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ondrilo::core {
namespace {

// Lowers A to Z only, so masks ignore case for ASCII letters alone.
unsigned char fold(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// Matches the whole name against one pattern. After a mismatch that follows a '*', the star
// swallows one more character and matching resumes. Example: with "*.txt" against "a.txt", the
// star first takes nothing and '.' fails on 'a'; the star then takes "a", and ".txt" matches.
bool globMatch(std::string_view pattern, std::string_view name)
{
    // Iterative matching with one backtrack point: linear for ordinary masks.
    std::size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || fold(static_cast<unsigned char>(pattern[p])) ==
                                             fold(static_cast<unsigned char>(name[n])))) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            // Backtracks: the star now covers one more character of the name.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Once the name is used up, only stars may remain in the pattern, so "a*" matches "a".
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

enum class EntryType { Directory, File, Other };

// DT_LNK and DT_UNKNOWN are resolved with fstatat relative to the open directory; flag 0 follows
// the link. Devices, pipes and sockets are Other and are left out of listings.
EntryType typeOf(int dirFd, unsigned char type, const char* name)
{
    switch (type) {
    case DT_DIR:
        return EntryType::Directory;
    case DT_REG:
        return EntryType::File;
    case DT_LNK:
    case DT_UNKNOWN: {
        // A link counts as what it points to; a broken one as nothing.
        struct stat st {};
        if (::fstatat(dirFd, name, &st, 0) != 0)
            return EntryType::Other;
        if (S_ISDIR(st.st_mode))
            return EntryType::Directory;
        if (S_ISREG(st.st_mode))
            return EntryType::File;
        return EntryType::Other;
    }
    default:
        return EntryType::Other;
    }
}

// Reads the directory once, through large getdents64 calls on a descriptor
// that stays open for the caller, handing each name that is not a dot-name
// to `take` with its type and whether it is a symbolic link.
template <typename Take>
FileDescriptor readNames(const std::string& directory, Take take)
{
    FileDescriptor dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid())
        throwFileError(errno);
    // Aligned for dirent64, and large enough that many entries arrive with each system call.
    alignas(dirent64) char buffer[32768];
    for (;;) {
        const ssize_t n = ::getdents64(dir.get(), buffer, sizeof buffer);
        if (n < 0) {
            // A call interrupted by a signal is repeated rather than reported.
            if (errno == EINTR)
                continue;
            throwFileError(errno);
        }
        if (n == 0)
            break;
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const dirent64*>(buffer + at);
            // d_reclen is the whole record including padding, so the loop steps by it rather than
            // by the name's length.
            at += e->d_reclen;
            // Every name starting with '.' is skipped: ".", ".." and hidden files alike.
            if (e->d_name[0] != '.')
                take(typeOf(dir.get(), e->d_type, e->d_name), e->d_type == DT_LNK, e->d_name);
        }
    }
    return dir;
}

}  // namespace

// Works on the text only. Example: base "/home/a" with path "../b/./c/" joins to
// "/home/a/../b/./c/". The parts home and a are kept, ".." drops a, then b and c are added, giving
// "/home/b/c". An absolute path ignores the base, and an empty path yields the base.
std::string normalisePath(std::string_view base, std::string_view path)
{
    std::string joined;
    if (path.empty() || path.front() != '/') {
        joined = base;
        joined += '/';
    }
    joined += path;

    std::vector<std::string_view> parts;
    std::string_view rest = joined;
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            // ".." at the root stays at the root, so "/.." is "/".
            if (!parts.empty())
                parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string out;
    for (const auto part : parts) {
        out += '/';
        out += part;
    }
    // When nothing is left, as for "/" or "/a/..", the result is the root.
    return out.empty() ? "/" : out;
}

// Example: "*.txt;;*.MD" keeps two patterns and skips the empty one. A "*" or "*.*" anywhere makes
// every name match, whatever the other patterns are. An empty text keeps no pattern, so it matches
// nothing.
Mask::Mask(std::string_view text)
{
    while (true) {
        const auto semi = text.find(';');
        const std::string_view pattern = text.substr(0, semi);
        if (pattern == "*.*" || pattern == "*")
            all_ = true;
        else if (!pattern.empty())
            patterns_.emplace_back(pattern);
        if (semi == std::string_view::npos)
            break;
        text.remove_prefix(semi + 1);
    }
}

bool Mask::matches(std::string_view name) const
{
    if (all_)
        return true;
    for (const auto& p : patterns_) {
        if (globMatch(p, name))
            return true;
    }
    return false;
}

Listing listDirectory(const std::string& directory, const Mask& mask)
{
    Listing listing;
    // Only files are filtered by the mask, never subdirectories. A link to a directory goes into
    // both subdirectories and linkedSubdirectories.
    listing.directory = readNames(directory, [&](EntryType type, bool link, const char* name) {
        if (type == EntryType::Directory) {
            listing.subdirectories.emplace_back(name);
            if (link)
                listing.linkedSubdirectories.emplace_back(name);
        } else if (type == EntryType::File && mask.matches(name)) {
            listing.files.emplace_back(name);
        }
    });
    return listing;
}

// ---- file pane

void FilePane::show(std::string directory, FileDescriptor opened, std::vector<std::string> names)
{
    directory_ = std::move(directory);
    directoryFd_ = std::move(opened);
    entries_ = std::move(names);
    if (changed)
        changed();
}

void FilePane::setMask(std::string mask)
{
    // The comparison is exact, including case; an identical mask does not re-read.
    if (mask == mask_)
        return;
    mask_ = std::move(mask);
    reread();
}

void FilePane::reread()
{
    // There is nothing to read until a directory has been shown.
    if (directory_.empty())
        return;
    // A directory that cannot be read raises before show runs, so the pane keeps its old entries.
    Listing listing = listDirectory(directory_, Mask(mask_));
    order_.sort(listing.files);
    show(directory_, std::move(listing.directory), std::move(listing.files));
}

// ---- drive box

DriveBox::DriveBox(std::vector<std::string> volumes) : volumes_(std::move(volumes)) {}

// Picks the longest mount point that either equals the directory or is a prefix ending at a '/';
// "/" matches any directory. Example: with volumes "/" and "/media/usb", "/media/usb/photos"
// selects "/media/usb" and "/media/usbx" selects "/". If nothing matches, the selection becomes
// -1.
void DriveBox::follow(const std::string& directory)
{
    int best = -1;
    std::size_t bestLength = 0;
    for (std::size_t i = 0; i < volumes_.size(); ++i) {
        const std::string& v = volumes_[i];
        const bool under = v == "/" || directory == v ||
                           (directory.size() > v.size() && directory.compare(0, v.size(), v) == 0 && directory[v.size()] == '/');
        if (under && (best < 0 || v.size() > bestLength)) {
            best = static_cast<int>(i);
            bestLength = v.size();
        }
    }
    if (best >= 0)
        lastDirectory_[volumes_[static_cast<std::size_t>(best)]] = directory;
    // changed fires only when the selected volume changes, not on every move.
    if (best != selected_) {
        selected_ = best;
        if (changed)
            changed();
    }
}

std::string DriveBox::destination(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= volumes_.size())
        return {};
    const std::string& volume = volumes_[static_cast<std::size_t>(index)];
    const auto last = lastDirectory_.find(volume);
    // A volume never visited leads to its mount point.
    return last == lastDirectory_.end() ? volume : last->second;
}

// ---- directory pane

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
        // If the root cannot be read either, that failure propagates to the caller.
        setDirectory("/");
    }
}

void DirectoryPane::setDirectory(std::string_view directory)
{
    if (directory.empty())
        return;
    // A relative path is taken from the current directory, or from the root before the first move.
    std::string path = normalisePath(directory_.empty() ? "/" : directory_, directory);
    if (path == directory_)
        return;
    // The read happens before any state changes, so a failure leaves this pane and the file pane
    // untouched.
    Listing listing = listDirectory(path, Mask(files_.mask()));
    show(std::move(path), std::move(listing));
}

void DirectoryPane::refresh()
{
    show(directory_, listDirectory(directory_, Mask(files_.mask())));
}

void DirectoryPane::show(std::string directory, Listing listing)
{
    directory_ = std::move(directory);
    auto& subdirectories = listing.subdirectories;
    order_.sort(subdirectories);
    links_ = std::move(listing.linkedSubdirectories);
    // Sorted by byte value rather than by order_, so that isLink can use binary_search on it.
    std::sort(links_.begin(), links_.end());

    entries_.clear();
    entries_.push_back({"/", Kind::Root, 0});
    int depth = 0;
    // Example: "/home/a" gives "/" (Root, depth 0), "home" (Path, 1) and "a" (Current, 2), then
    // each subdirectory at depth 3. For "/" only the root entry is built and it stays Root, so
    // current_ is 0.
    std::string_view rest = std::string_view(directory_).substr(1);
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        entries_.push_back({std::string(rest.substr(0, slash)), Kind::Path, ++depth});
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    }
    entries_.back().kind = directory_ == "/" ? Kind::Root : Kind::Current;
    current_ = static_cast<int>(entries_.size()) - 1;
    for (auto& name : subdirectories)
        entries_.push_back({std::move(name), Kind::Subdirectory, depth + 1});
    selected_ = current_;

    // This pane's listeners run before the file pane and drive box are updated.
    if (changed)
        changed();
    order_.sort(listing.files);
    files_.show(directory_, std::move(listing.directory), std::move(listing.files));
    if (drives_)
        drives_->follow(directory_);
}

void DirectoryPane::select(int index)
{
    // -1 clears the selection; an index out of range, or equal to the current selection, does
    // nothing.
    if (index < -1 || index >= static_cast<int>(entries_.size()) || index == selected_)
        return;
    selected_ = index;
    if (selectionChanged)
        selectionChanged();
}

bool DirectoryPane::isLink(long long index) const
{
    if (index < 0 || static_cast<unsigned long long>(index) >= entries_.size())
        return false;
    const Entry& e = entries_[static_cast<std::size_t>(index)];
    return e.kind == Kind::Subdirectory && std::binary_search(links_.begin(), links_.end(), e.name);
}

std::string DirectoryPane::itemPath(long long index) const
{
    if (index < 0 || static_cast<unsigned long long>(index) >= entries_.size())
        return {};
    const Entry& e = entries_[static_cast<std::size_t>(index)];
    switch (e.kind) {
    case Kind::Root:
        return "/";
    case Kind::Current:
        return directory_;
    case Kind::Subdirectory:
        // The root adds no name of its own, so its children become "/x" rather than "//x".
        return (directory_ == "/" ? "" : directory_) + "/" + e.name;
    case Kind::Path: {
        // The path down to this entry: the first `depth` names of the directory.
        std::size_t end = 0;
        // Each step finds the next '/': for "/home/a/b", depth 1 stops at "/home" and depth 2 at
        // "/home/a".
        for (int d = 0; d < e.depth; ++d)
            end = directory_.find('/', end + 1);
        return end == std::string::npos ? directory_ : directory_.substr(0, end);
    }
    }
    return {};
}

// ---- filter box

void FilterBox::setFilter(std::string_view text)
{
    // Case is ignored only once a filter is set, so the first call always builds the entries.
    if (!filter_.empty() && equalsIgnoringCase(text, filter_))
        return;
    filter_ = std::string(text);
    entries_.clear();
    std::vector<std::string_view> parts;
    std::string_view rest = filter_;
    while (true) {
        const auto bar = rest.find('|');
        parts.push_back(rest.substr(0, bar));
        if (bar == std::string_view::npos)
            break;
        rest.remove_prefix(bar + 1);
    }
    // Parts are taken in pairs, and an odd last part has no mask and is dropped. Example:
    // "Text|*.txt|All|*.*" gives two entries.
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2)
        entries_.push_back({std::string(parts[i]), std::string(parts[i + 1])});
    selected_ = -1;
    if (changed)
        changed();
    // The first entry's mask is applied at once; with no entries, the file pane's mask stays as it
    // was.
    choose(entries_.empty() ? -1 : 0);
}

void FilterBox::choose(int index)
{
    // An index out of range changes nothing, neither the selection nor the mask.
    if (index < 0 || static_cast<std::size_t>(index) >= entries_.size())
        return;
    selected_ = index;
    if (changed)
        changed();
    files_.setMask(entries_[static_cast<std::size_t>(index)].mask);
}

}  // namespace ondrilo::core
