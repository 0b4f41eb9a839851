#include "text/text_codec.h"

#include <algorithm>

namespace ondrilo::text {

QString showBytes(std::string_view bytes)
{
    // Most names are ASCII: those need no look at sequences.
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QString out;
    out.reserve(static_cast<qsizetype>(bytes.size()));
    for (std::size_t i = 0; i < bytes.size();) {
        const char32_t cp = nextCharacter(bytes, i);
        if (cp < 0x10000) {
            out += QChar(static_cast<char16_t>(cp));
        } else {
            out += QChar(QChar::highSurrogate(cp));
            out += QChar(QChar::lowSurrogate(cp));
        }
    }
    return out;
}

std::string typedBytes(const QString& text)
{
    return text.toStdString();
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
