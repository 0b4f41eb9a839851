/*
 * Decodes strict UTF-8 one sequence at a time. On top of that it offers a reader that takes each
 * invalid byte as one Latin-1 character, and a cutter that shortens bytes without splitting a
 * valid sequence.
 */
#include "text/characters.h"

namespace ondrilo::text {

std::size_t utf8Sequence(std::string_view s, std::size_t i, char32_t& cp)
{
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    std::size_t n;
    char32_t min;
    if (c < 0x80) {
        cp = c;
        return 1;
    } else if ((c & 0xE0) == 0xC0) {
        // The minimum rejects overlong forms: C0 80 decodes to 0, which is below 0x80 and so is
        // refused.
        n = 2, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4, cp = c & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + n > s.size())
        return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // Surrogates and values past 0x10FFFF are refused as well.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

char32_t nextCharacter(std::string_view bytes, std::size_t& i)
{
    char32_t cp = 0;
    const std::size_t n = utf8Sequence(bytes, i, cp);
    // An invalid byte is returned as its own value, its Latin-1 character, and only that one byte
    // is consumed.
    if (n == 0)
        return static_cast<unsigned char>(bytes[i++]);
    i += n;
    return cp;
}

std::string_view cutAtCharacter(std::string_view bytes, std::size_t limit)
{
    if (bytes.size() <= limit)
        return bytes;
    // A sequence is at most four bytes: look back that far for one that the
    // cut would split.
    for (std::size_t start = limit; start + 4 > limit && start > 0;) {
        --start;
        char32_t cp = 0;
        const std::size_t n = utf8Sequence(bytes, start, cp);
        if (n > 1 && start + n > limit)
            return bytes.substr(0, start);
        if (n > 0 || (static_cast<unsigned char>(bytes[start]) & 0xC0) != 0x80)
            break;
    }
    return bytes.substr(0, limit);
}

}  // namespace ondrilo::text
