#pragma once
// The character encoding of a file's start, as a browser finds it, and its
// text converted to UTF-8: the one place Ondrilo converts text, for the
// html5 page's titles, through the C library's iconv.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace ondrilo::core {

// The encoding a label of the WHATWG Encoding Standard names ("latin1",
// "utf8", " Windows-1250 ", any case, blanks around), as iconv names it;
// none for a label the standard does not know or an encoding this iconv
// lacks. The WHATWG's "replacement" is itself.
std::optional<std::string> encodingOfLabel(std::string_view label);

// What a byte-order mark at the start of `bytes` says, and its length.
enum class ByteOrder { None, Utf8, Utf16BigEndian, Utf16LittleEndian };
ByteOrder byteOrderMark(std::string_view bytes, std::size_t& length);

// The encoding the first 1,024 bytes of a page declare, as iconv names it:
// an XML declaration's encoding, else what a browser's prescan reads from
// <meta charset> or <meta http-equiv="Content-Type" content="...;
// charset=...">. A declared UTF-16 means UTF-8, as in a browser; none where
// nothing is declared or the encoding is unknown here.
std::optional<std::string> declaredEncoding(std::string_view start);

// Whether the bytes are valid UTF-8.
bool isUtf8(std::string_view bytes);

// Converts text to UTF-8 from the encodings iconv names, keeping what it
// opened for the next text. A byte that does not convert becomes U+FFFD.
// One thread's: the calling thread builds the page.
class TextConverter {
public:
    TextConverter() = default;
    ~TextConverter();
    TextConverter(const TextConverter&) = delete;
    TextConverter& operator=(const TextConverter&) = delete;

    std::string toUtf8(std::string_view bytes, const std::string& encoding);

private:
    std::map<std::string, void*> open_;  // iconv_t by encoding
};

}  // namespace ondrilo::core
