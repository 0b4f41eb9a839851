#pragma once
// The file a page is written to, which is never listed on it: not by its
// name in its folder (another run may have replaced the file meanwhile),
// not by another path to the same file (a link to it, a link to its
// folder, a hard link).

#include "core/reading/listing.h"

#include <optional>
#include <string>
#include <vector>

namespace ondrilo::core {

class OwnPage {
public:
    // `file`: the absolute path the save writes (through any link to the
    // file); `names`: its name first, then that of a link to it that the
    // user named. What the file and its folder are is taken now.
    OwnPage(const std::string& file, std::vector<std::string> names);

    // The folder open as `folder`, which is `identity`, is about to be
    // listed on the page: where it is the page's folder, what the page is
    // is taken again, since it may have been replaced since.
    void enter(const Identity& identity);
    // Whether `name` in the folder that is `folder` is the page's own name
    // there: known without entering it, for the folders read ahead.
    bool namedIn(const Identity& folder, const std::string& name) const;
    // Whether the name listed in the folder last entered (open as `folder`)
    // is the page; `linkTarget`: what it leads to where the listing knows.
    bool is(int folder, const std::string& name, const Identity* linkTarget) const;

private:
    void takePage();

    std::string file_;
    std::vector<std::string> names_;
    std::optional<Identity> folder_;
    std::optional<Identity> page_;
    bool linked_ = false;  // the page has more than one name (hard links)
    bool inFolder_ = false;
    std::optional<Identity> entered_;  // the folder last entered
};

}  // namespace ondrilo::core
