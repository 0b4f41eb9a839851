// Bytes shown as text: valid UTF-8 comes back as the same bytes; a list row
// holds no character that breaks it; a cut is a prefix that ends at a
// character's end.

#include "check.h"
#include "text/text_codec.h"

#include <QString>

namespace {

bool validUtf8(std::string_view s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).toUtf8() ==
           QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace ondrilo::text;
    const std::string_view bytes = fuzzBytes(data, size);
    const QString shown = showBytes(bytes);
    if (validUtf8(bytes))
        FUZZ_CHECK(typedBytes(shown) == bytes);
    for (const QChar c : showOnOneRow(bytes)) {
        const char16_t u = c.unicode();
        FUZZ_CHECK(u >= 0x20 && u != 0x7F && !(u >= 0x80 && u < 0xA0) && u != 0x2028 && u != 0x2029);
    }
    for (const std::size_t limit : {std::size_t{0}, std::size_t{1}, size / 2, size > 0 ? size - 1 : 0}) {
        const std::string_view cut = cutAtCharacter(bytes, limit);
        FUZZ_CHECK(cut.size() <= std::max(limit, std::size_t{0}) || cut.size() == bytes.size());
        FUZZ_CHECK(bytes.substr(0, cut.size()) == cut);
        FUZZ_CHECK(limit < 4 || cut.size() + 3 >= std::min(limit, bytes.size()));
        // What was valid before the cut is valid after it: no half character.
        if (validUtf8(bytes))
            FUZZ_CHECK(validUtf8(cut));
    }
    return 0;
}
