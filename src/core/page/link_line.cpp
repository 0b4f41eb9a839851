#include "core/page/link_line.h"

#include <algorithm>
#include <vector>

namespace ondrilo::core {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool isAsciiAlnum(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool keptInHref(unsigned char c)
{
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
}

bool keptInAddress(unsigned char c)
{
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
}

// Which bytes stand as they are, as a table made once: every file's name
// goes through it.
struct ByteTable {
    bool kept[256];
    explicit ByteTable(bool (*keep)(unsigned char))
    {
        for (int c = 0; c < 256; ++c)
            kept[c] = keep(static_cast<unsigned char>(c));
    }
};

const ByteTable kHref(keptInHref);
const ByteTable kAddress(keptInAddress);

void appendPercentEncoded(std::string& out, std::string_view bytes, const ByteTable& table)
{
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (table.kept[c]) {
            out += ch;
        } else {
            const char escaped[3] = {'%', kHex[c >> 4], kHex[c & 0x0F]};
            out.append(escaped, 3);
        }
    }
}

void appendHtml(std::string& out, std::string_view bytes)
{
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
}

// A link line: its start up to the address, the address's escaped prefix,
// then the name and the text.
std::string linkLineFrom(std::string_view start, std::string_view prefix, std::string_view name,
                         const std::optional<std::string>& title)
{
    // One allocation a line: room for the name escaped twice over.
    std::string line;
    line.reserve(start.size() + prefix.size() + 2 * name.size() + (title ? title->size() : name.size()) + 32);
    line += start;
    line += prefix;
    appendPercentEncoded(line, name, kHref);
    line += "\">";
    if (title) {
        // Several title elements are joined by the "<" that ended each; only
        // the last one may stand raw, where it opens the closing tag. Written
        // raw, an inner one would open a tag that swallows the link's end.
        const std::string& t = *title;
        const std::size_t last = t.empty() ? 0 : t.size() - 1;
        for (std::size_t i = 0; i < t.size(); ++i) {
            if (t[i] == '<' && i != last)
                line += "&lt;";
            else
                line += t[i];
        }
        line += "/A></LI>";
    } else {
        appendHtml(line, name);
        line += "</A></LI>";
    }
    return line;
}

}  // namespace

std::string escapeHref(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    appendPercentEncoded(out, bytes, kHref);
    return out;
}

std::string escapeAddress(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    appendPercentEncoded(out, bytes, kAddress);
    return out;
}

std::string escapeHtml(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    appendHtml(out, bytes);
    return out;
}

std::string directoryPrefix(std::string_view directory)
{
    std::string prefix(directory);
    if (prefix.empty() || prefix.back() != '/')
        prefix += '/';
    return prefix;
}

LinkLines::LinkLines(std::string_view directory)
    : fullPathStart_("<LI><A HREF=\"file://" + escapeHref(directoryPrefix(directory)))
{
}

std::string linkLine(std::string_view directory, std::string_view name, bool fullPath,
                     const std::optional<std::string>& title)
{
    return LinkLines(directory).line(name, fullPath, title);
}

std::string LinkLines::line(std::string_view name, bool fullPath, const std::optional<std::string>& title) const
{
    return linkLineFrom(fullPath ? std::string_view(fullPathStart_) : std::string_view("<LI><A HREF=\""), {}, name,
                        title);
}

std::string LinkLines::relativeLine(std::string_view prefix, std::string_view name,
                                    const std::optional<std::string>& title) const
{
    return linkLineFrom("<LI><A HREF=\"", prefix, name, title);
}

std::string sectionLine(std::string_view directory)
{
    return "<BR><BR>" + escapeHtml(directory) + ":<BR>";
}

namespace {

// The path's names, "/" alone giving none.
std::vector<std::string_view> namesOf(std::string_view path)
{
    std::vector<std::string_view> names;
    for (std::size_t at = 0; at < path.size();) {
        const std::size_t end = std::min(path.find('/', at), path.size());
        if (end > at)
            names.push_back(path.substr(at, end - at));
        at = end + 1;
    }
    return names;
}

// The way from base to directory, each step ending in "/".
std::string way(std::string_view base, std::string_view directory)
{
    const std::vector<std::string_view> from = namesOf(base), to = namesOf(directory);
    std::size_t common = 0;
    while (common < from.size() && common < to.size() && from[common] == to[common])
        ++common;
    std::string steps;
    for (std::size_t i = common; i < from.size(); ++i)
        steps += "../";
    for (std::size_t i = common; i < to.size(); ++i) {
        steps += to[i];
        steps += '/';
    }
    return steps;
}

}  // namespace

std::string relativePrefix(std::string_view base, std::string_view directory)
{
    return escapeHref(way(base, directory));
}

std::string relativeName(std::string_view base, std::string_view directory)
{
    std::string name = way(base, directory);
    if (name.empty())
        return ".";
    name.pop_back();
    return name;
}

}  // namespace ondrilo::core
