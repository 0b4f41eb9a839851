// The html5 page's title of any file is text the page may hold as it is:
// valid UTF-8 without a control, no markup, no bare "&", no blank at either
// end or two together; and whatever the file, the scan ends.

#include "check.h"
#include "core/page/html_text.h"
#include "core/reading/html5_title.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ondrilo::core::Html5Titles titles;
    const std::string bytes(fuzzBytes(data, size));
    for (const char* legacy : {"CP1252", "CP1250"}) {
        const std::optional<std::string> title = titles.ofText(bytes, legacy);
        if (!title)
            continue;
        FUZZ_CHECK(!title->empty());
        FUZZ_CHECK(ondrilo::core::validUtf8(*title) == *title);
        FUZZ_CHECK(ondrilo::core::titleText(*title) == *title);
        FUZZ_CHECK(title->find_first_of("<>") == std::string::npos);
        FUZZ_CHECK(title->front() != ' ' && title->back() != ' ' && title->find("  ") == std::string::npos);
    }
    return 0;
}
