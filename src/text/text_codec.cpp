#include "text/text_codec.h"

#include <algorithm>

namespace ondrilo::text {
namespace {

// Length of the valid UTF-8 sequence at s[i], or 0.
std::size_t utf8Length(std::string_view s, std::size_t i, char32_t& cp)
{
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    std::size_t n;
    char32_t min;
    if (c < 0x80) {
        cp = c;
        return 1;
    } else if ((c & 0xE0) == 0xC0) {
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
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

}  // namespace

QString showBytes(std::string_view bytes)
{
    // Most names are ASCII: those need no look at sequences.
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QString out;
    out.reserve(static_cast<qsizetype>(bytes.size()));
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t cp = 0;
        const std::size_t n = utf8Length(bytes, i, cp);
        if (n == 0) {
            out += QChar(static_cast<char16_t>(static_cast<unsigned char>(bytes[i])));
            ++i;
            continue;
        }
        if (cp < 0x10000) {
            out += QChar(static_cast<char16_t>(cp));
        } else {
            out += QChar(QChar::highSurrogate(cp));
            out += QChar(QChar::lowSurrogate(cp));
        }
        i += n;
    }
    return out;
}

std::string typedBytes(const QString& text)
{
    return text.toStdString();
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
        const std::size_t n = utf8Length(bytes, start, cp);
        if (n > 1 && start + n > limit)
            return bytes.substr(0, start);
        if (n > 0 || (static_cast<unsigned char>(bytes[start]) & 0xC0) != 0x80)
            break;
    }
    return bytes.substr(0, limit);
}

QString showOnOneRow(std::string_view bytes, std::size_t limit)
{
    QString shown = showBytes(cutAtCharacter(bytes, limit));
    for (QChar& c : shown) {
        const char16_t u = c.unicode();
        // The Unicode symbols for the control characters: U+2400 and on, and
        // U+2421 for DEL. The C1 controls have none: the replacement
        // character stands for them, a return symbol for a line separator
        // and the pilcrow for a paragraph separator.
        if (u < 0x20)
            c = QChar(static_cast<char16_t>(0x2400 + u));
        else if (u == 0x7F)
            c = QChar(0x2421);
        else if (u >= 0x80 && u < 0xA0)
            c = QChar(0xFFFD);
        else if (u == 0x2028)
            c = QChar(0x21B5);
        else if (u == 0x2029)
            c = QChar(0x00B6);
    }
    if (bytes.size() > limit)
        shown += QChar(0x2026);
    return shown;
}

}  // namespace ondrilo::text
