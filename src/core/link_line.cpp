/*
 * Builds the classic link list's lines: percent-encoded addresses, escaped text, one list item per
 * file and a heading per directory. The two address encoders share percentEncode and differ only
 * in which bytes they keep.
 */
#include "core/link_line.h"

namespace ondrilo::core {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// Upper-case hex, high nibble first: byte 0xE9 becomes "%E9".
void appendPercent(std::string& out, unsigned char c)
{
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 0x0F];
}

bool isAsciiAlnum(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

template <typename KeepByte>
std::string percentEncode(std::string_view bytes, KeepByte keep)
{
    std::string out;
    // A quarter extra is reserved for escapes.
    out.reserve(bytes.size() + bytes.size() / 4);
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (keep(c))
            out += ch;
        else
            appendPercent(out, c);
    }
    return out;
}

}  // namespace

std::string escapeHref(std::string_view bytes)
{
    // Letters, digits, '/' and the listed punctuation pass, so path separators survive. Space,
    // '%', '?', '#', ':', '&' and bytes from 0x80 up are encoded: "a b#.txt" gives "a%20b%23.txt".
    return percentEncode(bytes, [](unsigned char c) {
        if (isAsciiAlnum(c))
            return true;
        // clang-format off
        switch (c) {
        case '-': case '.': case '_': case '~': case '/': case '!': case '$': case '\'':
        case '(': case ')': case '*': case '+': case ',': case ';': case '=': case '@':
            return true;
        default:
            return false;
        }
        // clang-format on
    });
}

std::string escapeAddress(std::string_view bytes)
{
    return percentEncode(bytes, [](unsigned char c) {
        // Printable ASCII passes except the listed characters, so '%', '#', '?' and ':' stay. An
        // address that already holds escapes is not encoded twice. Space and bytes from 0x80 up
        // are encoded.
        if (c <= 0x20 || c >= 0x7F)
            return false;
        // clang-format off
        switch (c) {
        case '"': case '<': case '>': case '\\': case '^': case '`': case '{': case '|': case '}':
            return false;
        default:
            return true;
        }
        // clang-format on
    });
}

std::string escapeHtml(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        // clang-format off
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
        // clang-format on
    }
    return out;
}

std::string directoryPrefix(std::string_view directory)
{
    std::string prefix(directory);
    // "" gives "/", "/home" gives "/home/", and "/" stays "/".
    if (prefix.empty() || prefix.back() != '/')
        prefix += '/';
    return prefix;
}

std::string linkLine(std::string_view directory, std::string_view name, bool fullPath,
                     const std::optional<std::string>& title)
{
    std::string line = "<LI><A HREF=\"";
    // Without fullPath, the href is the bare escaped name, relative to the page.
    if (fullPath) {
        line += "file://";
        line += escapeHref(directoryPrefix(directory));
    }
    line += escapeHref(name);
    line += "\">";
    if (title) {
        // Several title elements are joined by the "<" that ended each; only
        // the last one may stand raw, where it opens the closing tag. Written
        // raw, an inner one would open a tag that swallows the link's end.
        const std::string& t = *title;
        // A title of "A<B<" is written as "A&lt;B<", and the closing text completes it as
        // "A&lt;B</A></LI>".
        const std::size_t last = t.empty() ? 0 : t.size() - 1;
        for (std::size_t i = 0; i < t.size(); ++i) {
            if (t[i] == '<' && i != last)
                line += "&lt;";
            else
                line += t[i];
        }
        line += "/A></LI>";
    } else {
        // Without a title, the escaped name is the link text.
        line += escapeHtml(name);
        line += "</A></LI>";
    }
    return line;
}

std::string sectionLine(std::string_view directory)
{
    return "<BR><BR>" + escapeHtml(directory) + ":<BR>";
}

}  // namespace ondrilo::core
