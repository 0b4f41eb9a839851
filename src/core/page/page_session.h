#pragma once
// One page as both front ends build it: its format, its head with the
// slots a finish rewrites (positions in its own head), its tail, the folder
// its links lead from, and its finish.

#include "core/page/html5_page.h"
#include "core/page/line_list.h"
#include "core/position.h"

#include <optional>
#include <string>
#include <string_view>

namespace ondrilo::core {

enum class PageFormat {
    Classic,  // the page Ondrilo has always written, byte for byte
    Html5,
};

class PageSession {
public:
    explicit PageSession(LineList& page) : page_(page) {}

    LineList& page() { return page_; }
    const LineList& page() const { return page_; }
    PageFormat format() const { return format_; }
    const PageLanguage& language() const { return language_; }

    // Appends the head of a page of this format, its heading as typed, its
    // words in this language, at the end of the page; nothing is removed.
    void appendHead(PageFormat format, std::string_view heading, PageLanguage language = {});
    // A new page: no folder yet, no tail, no base.
    void forgetFolder();
    // ondrilo-index's --charset: a <META charset> line in the classic head,
    // the slots below it moving down with it. The html5 head names UTF-8.
    void addCharset(std::string_view name);

    // The folder of the first "Add links to HTML" since the page began, as
    // the pane names it; links lead from there once it is resolved, unless
    // the page's base was set.
    void noteFolder(const std::string& directory);
    const std::optional<std::string>& folder() const { return folder_; }
    // Where the page will stand, absolute and resolved.
    void setLinkBase(std::string base) { base_ = std::move(base); }
    const std::string* linkBase() const { return base_ ? &*base_ : nullptr; }

    struct Finish {
        std::string_view homePage;
        std::string_view programVersion;
        const std::string* background;  // the picture, when the option is on
        std::string_view heading;       // as typed; empty leaves the head's
    };
    // "Finish && Save": the tail, then the slots. The classic page gets a
    // tail at every finish; the html5 page's earlier tail is replaced, since
    // a page with two would not be HTML. "List index out of bounds (%d)"
    // for a slot the page no longer has; what was done before stays.
    void finish(const Finish& finish);

private:
    void finishHtml5(const Finish& finish);

    LineList& page_;
    PageFormat format_ = PageFormat::Classic;
    PageLanguage language_;
    Position bodySlot_ = 0;
    Position headingSlot_ = 0;
    Position titleSlot_ = 0;
    std::string heading_;              // the html5 heading last written into the page
    std::optional<std::string> tail_;  // the html5 tail last appended
    std::optional<std::string> folder_;
    std::optional<std::string> base_;
};

}  // namespace ondrilo::core
