// A link line never lets a name out of its quotes or its markup: the HREF
// holds only unreserved bytes and upper-case %XX, and decodes back to the
// name; a text made of the name holds no raw markup.

#include "check.h"
#include "core/page/link_line.h"

#include <optional>

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;  // lower case is not what the escape writes
}

bool unreserved(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::string_view("-._~/!$'()*+,;=@").find(c) != std::string_view::npos;
}

std::string decoded(std::string_view href)
{
    std::string out;
    for (std::size_t i = 0; i < href.size(); ++i) {
        if (href[i] == '%') {
            FUZZ_CHECK(i + 2 < href.size());
            const int hi = hexValue(href[i + 1]), lo = hexValue(href[i + 2]);
            FUZZ_CHECK(hi >= 0 && lo >= 0);
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            FUZZ_CHECK(unreserved(href[i]));
            out += href[i];
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view name = fuzzBytes(data, size);
    const std::string line = ondrilo::core::linkLine("/d", name, false, std::nullopt);
    const std::string_view head = "<LI><A HREF=\"", tail = "</A></LI>";
    FUZZ_CHECK(line.substr(0, head.size()) == head);
    FUZZ_CHECK(line.size() >= head.size() + tail.size() && line.substr(line.size() - tail.size()) == tail);
    const std::string_view rest = std::string_view(line).substr(head.size(), line.size() - head.size() - tail.size());
    const std::size_t close = rest.find("\">");
    FUZZ_CHECK(close != std::string_view::npos);
    FUZZ_CHECK(decoded(rest.substr(0, close)) == name);
    const std::string_view text = rest.substr(close + 2);
    FUZZ_CHECK(text.find_first_of("<>\"") == std::string_view::npos);
    // Every & in the text begins an entity.
    for (std::size_t at = text.find('&'); at != std::string_view::npos; at = text.find('&', at + 1)) {
        const std::string_view entity = text.substr(at);
        FUZZ_CHECK(entity.rfind("&amp;", 0) == 0 || entity.rfind("&lt;", 0) == 0 || entity.rfind("&gt;", 0) == 0 ||
                   entity.rfind("&quot;", 0) == 0);
    }
    return 0;
}
