#include "core/sweep/own_page.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>

namespace ondrilo::core {

OwnPage::OwnPage(const std::string& file, std::vector<std::string> names) : file_(file), names_(std::move(names))
{
    const auto slash = file.rfind('/');
    const std::string folder = slash == 0 || slash == std::string::npos ? std::string("/") : file.substr(0, slash);
    if (struct stat st{}; ::stat(folder.c_str(), &st) == 0)
        folder_ = Identity{st.st_dev, st.st_ino};
    takePage();
}

void OwnPage::takePage()
{
    struct stat st {};
    if (::stat(file_.c_str(), &st) == 0) {
        page_ = Identity{st.st_dev, st.st_ino};
        linked_ = st.st_nlink > 1;
    } else {
        page_.reset();
        linked_ = false;
    }
}

void OwnPage::enter(const Identity& identity)
{
    // Told of a folder before its sections are decided and again as its
    // links are written: the page is looked at once a folder.
    if (entered_ && *entered_ == identity)
        return;
    entered_ = identity;
    inFolder_ = folder_ && identity == *folder_;
    if (inFolder_)
        takePage();
}

bool OwnPage::namedIn(const Identity& folder, const std::string& name) const
{
    return folder_ && folder == *folder_ && std::find(names_.begin(), names_.end(), name) != names_.end();
}

bool OwnPage::is(int folder, const std::string& name, const Identity* linkTarget) const
{
    if (inFolder_ && std::find(names_.begin(), names_.end(), name) != names_.end())
        return true;
    if (!page_)
        return false;
    if (linkTarget)
        return *linkTarget == *page_;
    // A regular file is the page under another name only where the page
    // has more than one.
    struct stat st {};
    return linked_ && ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           Identity{st.st_dev, st.st_ino} == *page_;
}

}  // namespace ondrilo::core
