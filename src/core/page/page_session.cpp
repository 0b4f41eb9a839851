#include "core/page/page_session.h"

#include "core/page/html_text.h"
#include "core/page/page_frame.h"
#include "core/path.h"

namespace ondrilo::core {

void PageSession::appendHead(PageFormat format, std::string_view heading, PageLanguage language)
{
    format_ = format;
    language_ = std::move(language);
    tail_.reset();
    // The slots are where the head puts them, counted from the start of
    // the page, as the classic page has always counted them.
    if (format_ == PageFormat::Classic) {
        page_.addAll(pageHead(heading));
        bodySlot_ = kBodyTagSlot;
        headingSlot_ = kHeadingSlot;
        return;
    }
    page_.addAll(html5::pageHead(language_, heading));
    titleSlot_ = html5::kTitleSlot;
    bodySlot_ = html5::kBodySlot;
    headingSlot_ = html5::kHeadingSlot;
    heading_ = heading;
}

void PageSession::forgetFolder()
{
    folder_.reset();
    base_.reset();
}

void PageSession::addCharset(std::string_view name)
{
    if (format_ != PageFormat::Classic)
        return;
    constexpr Position kAfterTitle = 2;
    page_.insertAll(kAfterTitle, {"<META charset=\"" + std::string(name) + "\">"});
    ++bodySlot_;
    ++headingSlot_;
}

void PageSession::noteFolder(const std::string& directory)
{
    if (folder_)
        return;
    folder_ = directory;
    if (!base_)
        base_ = resolvedPath(directory);
}

void PageSession::finish(const Finish& f)
{
    if (format_ == PageFormat::Html5) {
        finishHtml5(f);
        return;
    }
    page_.addAll(pageTail(f.homePage, f.programVersion));
    if (f.background)
        page_.replace(bodySlot_, backgroundBodyTag(*f.background));
    if (!f.heading.empty())
        page_.replace(headingSlot_, headingLine(f.heading));
}

void PageSession::finishHtml5(const Finish& f)
{
    // The earlier tail is taken out wherever it stands now (lines may have
    // been deleted above it, links added below it): the last line that is it.
    if (tail_) {
        for (Position i = page_.count(); i-- > 0;) {
            if (page_.at(i) == *tail_) {
                page_.remove(i);
                break;
            }
        }
    }
    tail_ = html5::tailLine(f.homePage, f.programVersion, language_);
    page_.add(*tail_);
    if (f.background)
        page_.replace(bodySlot_, html5::bodyLine(*f.background));
    if (!f.heading.empty()) {
        page_.replace(headingSlot_, html5::headingLine(f.heading));
        heading_ = f.heading;
    }
    // The title is the heading as text, else the name of the page's folder.
    std::string title = textOfMarkup(heading_);
    if (title.empty() && folder_) {
        const std::size_t slash = folder_->rfind('/');
        title = htmlText(*folder_ == "/" || slash == std::string::npos ? *folder_ : folder_->substr(slash + 1));
    }
    page_.replace(titleSlot_, html5::titleLine(title.empty() ? "Index" : title));
}

}  // namespace ondrilo::core
