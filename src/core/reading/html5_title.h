#pragma once
// A file's title as the html5 page shows it: the first title element of a
// markup file, found also with attributes (<title lang="en">, <TITLE\n>),
// read in the file's own encoding (its byte-order mark, else what its
// start declares, else UTF-8 where the title is valid UTF-8, else the
// encoding a browser assumes in the page's language) and given as UTF-8
// HTML text. The title scan's bounds hold: the title's "<" within the first
// 9,999 bytes, the text ending at a Ctrl+Z byte, a title that runs to the
// end of the file or past 64 KiB giving none.

#include "core/reading/encoding.h"
#include "core/reading/read_start.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ondrilo::core {

class Html5Titles {
public:
    // Only markup has titles: .html .htm .xhtml .shtml .svg .xml, any case.
    static bool mayHaveTitle(std::string_view name);

    // The title of the text, or none (the name is shown). `legacy`: the
    // encoding, as iconv names it, of a title that declares none and is
    // not UTF-8.
    std::optional<std::string> ofText(std::string_view bytes, const std::string& legacy);
    // The title of the listed file `name` in the open folder, opened as the
    // title scan opens it; failures raise the file-error message. With
    // `facts`, what the file is is taken from its open descriptor.
    std::optional<std::string> ofFile(int folder, const char* name, bool shortReadIsEnd, const std::string& legacy,
                                      FileFacts* facts = nullptr);
    // The title of a file whose every read goes through `read` (as read(2)).
    std::optional<std::string> ofReads(const std::function<long(unsigned char*, std::size_t)>& read,
                                       bool shortReadIsEnd, const std::string& legacy);

private:
    TextConverter converter_;
};

}  // namespace ondrilo::core
