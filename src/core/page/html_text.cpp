#include "core/page/html_text.h"

#include "core/page/link_line.h"

#include <algorithm>
#include <cstdint>

namespace ondrilo::core {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool isAsciiAlnum(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// A character a page may hold as text or by a reference: no control but
// the blanks, no surrogate, no noncharacter.
bool allowedInPage(std::uint32_t c)
{
    if (c < 0x20)
        return c == '\t' || c == '\n' || c == '\f' || c == '\r';
    if (c >= 0x7F && c <= 0x9F)
        return false;
    if (c >= 0xD800 && c <= 0xDFFF)
        return false;
    if ((c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE)
        return false;
    return c <= 0x10FFFF;
}

// The length of the valid UTF-8 sequence at the start of `s`, and its
// character; 0 where none begins there.
std::size_t sequenceAt(std::string_view s, std::uint32_t& character)
{
    const auto byte = [&s](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    std::uint32_t c = 0, least = 0;
    if (lead < 0x80) {
        character = lead;
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, c = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, c = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, c = lead & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    if (s.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (byte(i) & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    character = c;
    return length;
}

// The length of the character reference at the start of `s` ("&" first)
// when it is complete and names a character a page may hold; else 0.
std::size_t referenceAt(std::string_view s)
{
    const std::size_t semicolon = s.find(';');
    if (semicolon == std::string_view::npos || semicolon < 2 || semicolon > 40)
        return 0;
    const std::string_view body = s.substr(1, semicolon - 1);
    if (body[0] != '#') {
        for (const char c : body) {
            if (!isAsciiAlnum(c))
                return 0;
        }
        return isEntityName(body) ? semicolon + 1 : 0;
    }
    const bool hex = body.size() > 1 && (body[1] == 'x' || body[1] == 'X');
    const std::string_view digits = body.substr(hex ? 2 : 1);
    if (digits.empty() || digits.size() > 8)
        return 0;
    std::uint32_t value = 0;
    for (const char c : digits) {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            return 0;
        value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
    }
    // A reference to CR is an error of its own in HTML.
    return value != 0 && value != '\r' && allowedInPage(value) ? semicolon + 1 : 0;
}

}  // namespace

std::string validUtf8(std::string_view bytes)
{
    // Most names and titles are printable ASCII, which stands as it is.
    const bool printable = std::all_of(bytes.begin(), bytes.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return (b >= 0x20 && b < 0x7F) || b == '\t' || b == '\n' || b == '\r' || b == '\f';
    });
    if (printable)
        return std::string(bytes);
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        std::uint32_t c = 0;
        const std::size_t n = sequenceAt(bytes, c);
        if (n == 0 || !allowedInPage(c))
            out += kReplacement;
        else
            out.append(bytes.data(), n);
        bytes.remove_prefix(n == 0 ? 1 : n);
    }
    return out;
}

std::string htmlText(std::string_view bytes)
{
    std::string text = escapeHtml(validUtf8(bytes));
    // A line end in a name does not end a line of the file: the page keeps
    // one line of the file to each of its lines, so deleting one deletes
    // all of it. A line feed stands as a reference; a carriage return,
    // whose reference HTML refuses, as the replacement character.
    if (text.find_first_of("\r\n") == std::string::npos)
        return text;
    std::string out;
    out.reserve(text.size() + 8);
    for (const char c : text)
        out += c == '\n'   ? std::string_view("&#10;")
               : c == '\r' ? std::string_view("\xEF\xBF\xBD")
                           : std::string_view(&c, 1);
    return out;
}

std::string titleText(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    bool blank = false;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (isBlank(c)) {
            blank = true;
            continue;
        }
        if (blank && !out.empty())
            out += ' ';
        blank = false;
        if (c == '&') {
            const std::size_t n = referenceAt(utf8.substr(i));
            if (n > 0) {
                out.append(utf8.substr(i, n));
                i += n - 1;
            } else {
                out += "&amp;";
            }
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else {
            out += c;
        }
    }
    return out;
}

std::string textOfMarkup(std::string_view bytes)
{
    // A "<" opens a tag only as HTML reads one: before a letter, "/", "!"
    // or "?"; else it is text.
    std::string text;
    bool inTag = false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        const char next = i + 1 < bytes.size() ? bytes[i + 1] : '\0';
        if (inTag)
            inTag = c != '>';
        else if (c == '<' &&
                 ((isAsciiAlnum(next) && !(next >= '0' && next <= '9')) || next == '/' || next == '!' || next == '?'))
            inTag = true;
        else
            text += c;
    }
    return titleText(validUtf8(text));
}

}  // namespace ondrilo::core
