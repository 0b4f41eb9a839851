/*
 * Turns the raw bytes of a text into UTF-8. A sorted table maps encoding labels to iconv names.
 * The start of a file is searched for a byte order mark, an XML declaration or a <meta> charset,
 * and TextConverter does the conversion with iconv descriptors it keeps open, one per encoding.
 * declaredEncoding reads at most the first 1024 bytes and tries an XML declaration first; failing
 * that, it walks every '<' with nextAttribute, metaEncoding and charsetInContent, and each label
 * found goes through encodingOfLabel. encodingOfLabel answers only with encodings this iconv can
 * open, or with UTF-8 and replacement, which never go through iconv. Each toUtf8 call resets its
 * descriptor first, so one call's leftover shift state never reaches the next.
 */
#include "core/reading/encoding.h"

#include "core/ascii.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <iterator>
#include <utility>

namespace ondrilo::core {
namespace {

// Compared against encodingOfLabel's results: toUtf8 copies bytes in this encoding without iconv,
// and iconvHas accepts it without opening anything.
constexpr std::string_view kUtf8 = "UTF-8";
// No iconv name: the table's pseudo-encoding for labels whose text decodes to a single U+FFFD,
// which iconvHas and toUtf8 handle without iconv.
constexpr std::string_view kReplacementEncoding = "replacement";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// One row of kLabels; lookups compare label with a trimmed, lowercased key, so every label in the
// table must be lowercase to be found.
struct Label {
    std::string_view label;
    std::string_view encoding;  // as iconv names it
};

// The labels of the WHATWG Encoding Standard, in byte order, each with the
// name iconv gives its encoding. The standard's Big5, EUC-KR, Shift_JIS and
// windows-874 are the Microsoft supersets iconv names so.
// clang-format off
constexpr Label kLabels[] = {
    {"866", "IBM866"}, {"ansi_x3.4-1968", "CP1252"}, {"arabic", "ISO-8859-6"}, {"ascii", "CP1252"},
    {"asmo-708", "ISO-8859-6"}, {"big5", "BIG5-HKSCS"}, {"big5-hkscs", "BIG5-HKSCS"}, {"chinese", "GBK"},
    {"cn-big5", "BIG5-HKSCS"}, {"cp1250", "CP1250"}, {"cp1251", "CP1251"}, {"cp1252", "CP1252"},
    {"cp1253", "CP1253"}, {"cp1254", "CP1254"}, {"cp1255", "CP1255"}, {"cp1256", "CP1256"}, {"cp1257", "CP1257"},
    {"cp1258", "CP1258"}, {"cp819", "CP1252"}, {"cp866", "IBM866"}, {"csbig5", "BIG5-HKSCS"},
    {"cseuckr", "CP949"}, {"cseucpkdfmtjapanese", "EUC-JP"}, {"csgb2312", "GBK"}, {"csibm866", "IBM866"},
    {"csiso2022jp", "ISO-2022-JP"}, {"csiso2022kr", "replacement"}, {"csiso58gb231280", "GBK"},
    {"csiso88596e", "ISO-8859-6"}, {"csiso88596i", "ISO-8859-6"}, {"csiso88598e", "ISO-8859-8"},
    {"csiso88598i", "ISO-8859-8"}, {"csisolatin1", "CP1252"}, {"csisolatin2", "ISO-8859-2"},
    {"csisolatin3", "ISO-8859-3"}, {"csisolatin4", "ISO-8859-4"}, {"csisolatin5", "CP1254"},
    {"csisolatin6", "ISO-8859-10"}, {"csisolatin9", "ISO-8859-15"}, {"csisolatinarabic", "ISO-8859-6"},
    {"csisolatincyrillic", "ISO-8859-5"}, {"csisolatingreek", "ISO-8859-7"}, {"csisolatinhebrew", "ISO-8859-8"},
    {"cskoi8r", "KOI8-R"}, {"csksc56011987", "CP949"}, {"csmacintosh", "MACINTOSH"}, {"csshiftjis", "CP932"},
    {"csunicode", "UTF-16LE"}, {"cyrillic", "ISO-8859-5"}, {"dos-874", "CP874"}, {"ecma-114", "ISO-8859-6"},
    {"ecma-118", "ISO-8859-7"}, {"elot_928", "ISO-8859-7"}, {"euc-jp", "EUC-JP"}, {"euc-kr", "CP949"},
    {"gb18030", "GB18030"}, {"gb2312", "GBK"}, {"gb_2312", "GBK"}, {"gb_2312-80", "GBK"}, {"gbk", "GBK"},
    {"greek", "ISO-8859-7"}, {"greek8", "ISO-8859-7"}, {"hebrew", "ISO-8859-8"}, {"hz-gb-2312", "replacement"},
    {"ibm819", "CP1252"}, {"ibm866", "IBM866"}, {"iso-10646-ucs-2", "UTF-16LE"}, {"iso-2022-cn", "replacement"},
    {"iso-2022-cn-ext", "replacement"}, {"iso-2022-jp", "ISO-2022-JP"}, {"iso-2022-kr", "replacement"},
    {"iso-8859-1", "CP1252"}, {"iso-8859-10", "ISO-8859-10"}, {"iso-8859-11", "CP874"},
    {"iso-8859-13", "ISO-8859-13"}, {"iso-8859-14", "ISO-8859-14"}, {"iso-8859-15", "ISO-8859-15"},
    {"iso-8859-16", "ISO-8859-16"}, {"iso-8859-2", "ISO-8859-2"}, {"iso-8859-3", "ISO-8859-3"},
    {"iso-8859-4", "ISO-8859-4"}, {"iso-8859-5", "ISO-8859-5"}, {"iso-8859-6", "ISO-8859-6"},
    {"iso-8859-6-e", "ISO-8859-6"}, {"iso-8859-6-i", "ISO-8859-6"}, {"iso-8859-7", "ISO-8859-7"},
    {"iso-8859-8", "ISO-8859-8"}, {"iso-8859-8-e", "ISO-8859-8"}, {"iso-8859-8-i", "ISO-8859-8"},
    {"iso-8859-9", "CP1254"}, {"iso-ir-100", "CP1252"}, {"iso-ir-101", "ISO-8859-2"}, {"iso-ir-109", "ISO-8859-3"},
    {"iso-ir-110", "ISO-8859-4"}, {"iso-ir-126", "ISO-8859-7"}, {"iso-ir-127", "ISO-8859-6"},
    {"iso-ir-138", "ISO-8859-8"}, {"iso-ir-144", "ISO-8859-5"}, {"iso-ir-148", "CP1254"}, {"iso-ir-149", "CP949"},
    {"iso-ir-157", "ISO-8859-10"}, {"iso-ir-58", "GBK"}, {"iso8859-1", "CP1252"}, {"iso8859-10", "ISO-8859-10"},
    {"iso8859-11", "CP874"}, {"iso8859-13", "ISO-8859-13"}, {"iso8859-14", "ISO-8859-14"},
    {"iso8859-15", "ISO-8859-15"}, {"iso8859-2", "ISO-8859-2"}, {"iso8859-3", "ISO-8859-3"},
    {"iso8859-4", "ISO-8859-4"}, {"iso8859-5", "ISO-8859-5"}, {"iso8859-6", "ISO-8859-6"},
    {"iso8859-7", "ISO-8859-7"}, {"iso8859-8", "ISO-8859-8"}, {"iso8859-9", "CP1254"}, {"iso88591", "CP1252"},
    {"iso885910", "ISO-8859-10"}, {"iso885911", "CP874"}, {"iso885913", "ISO-8859-13"},
    {"iso885914", "ISO-8859-14"}, {"iso885915", "ISO-8859-15"}, {"iso88592", "ISO-8859-2"},
    {"iso88593", "ISO-8859-3"}, {"iso88594", "ISO-8859-4"}, {"iso88595", "ISO-8859-5"},
    {"iso88596", "ISO-8859-6"}, {"iso88597", "ISO-8859-7"}, {"iso88598", "ISO-8859-8"}, {"iso88599", "CP1254"},
    {"iso_8859-1", "CP1252"}, {"iso_8859-15", "ISO-8859-15"}, {"iso_8859-1:1987", "CP1252"},
    {"iso_8859-2", "ISO-8859-2"}, {"iso_8859-2:1987", "ISO-8859-2"}, {"iso_8859-3", "ISO-8859-3"},
    {"iso_8859-3:1988", "ISO-8859-3"}, {"iso_8859-4", "ISO-8859-4"}, {"iso_8859-4:1988", "ISO-8859-4"},
    {"iso_8859-5", "ISO-8859-5"}, {"iso_8859-5:1988", "ISO-8859-5"}, {"iso_8859-6", "ISO-8859-6"},
    {"iso_8859-6:1987", "ISO-8859-6"}, {"iso_8859-7", "ISO-8859-7"}, {"iso_8859-7:1987", "ISO-8859-7"},
    {"iso_8859-8", "ISO-8859-8"}, {"iso_8859-8:1988", "ISO-8859-8"}, {"iso_8859-9", "CP1254"},
    {"iso_8859-9:1989", "CP1254"}, {"koi", "KOI8-R"}, {"koi8", "KOI8-R"}, {"koi8-r", "KOI8-R"},
    {"koi8-ru", "KOI8-U"}, {"koi8-u", "KOI8-U"}, {"koi8_r", "KOI8-R"}, {"korean", "CP949"},
    {"ks_c_5601-1987", "CP949"}, {"ks_c_5601-1989", "CP949"}, {"ksc5601", "CP949"}, {"ksc_5601", "CP949"},
    {"l1", "CP1252"}, {"l2", "ISO-8859-2"}, {"l3", "ISO-8859-3"}, {"l4", "ISO-8859-4"}, {"l5", "CP1254"},
    {"l6", "ISO-8859-10"}, {"l9", "ISO-8859-15"}, {"latin1", "CP1252"}, {"latin2", "ISO-8859-2"},
    {"latin3", "ISO-8859-3"}, {"latin4", "ISO-8859-4"}, {"latin5", "CP1254"}, {"latin6", "ISO-8859-10"},
    {"logical", "ISO-8859-8"}, {"mac", "MACINTOSH"}, {"macintosh", "MACINTOSH"}, {"ms932", "CP932"},
    {"ms_kanji", "CP932"}, {"replacement", "replacement"}, {"shift-jis", "CP932"}, {"shift_jis", "CP932"},
    {"sjis", "CP932"}, {"sun_eu_greek", "ISO-8859-7"}, {"tis-620", "CP874"}, {"ucs-2", "UTF-16LE"},
    {"unicode", "UTF-16LE"}, {"unicode-1-1-utf-8", "UTF-8"}, {"unicode11utf8", "UTF-8"},
    {"unicode20utf8", "UTF-8"}, {"unicodefeff", "UTF-16LE"}, {"unicodefffe", "UTF-16BE"}, {"us-ascii", "CP1252"},
    {"utf-16", "UTF-16LE"}, {"utf-16be", "UTF-16BE"}, {"utf-16le", "UTF-16LE"}, {"utf-8", "UTF-8"},
    {"utf8", "UTF-8"}, {"visual", "ISO-8859-8"}, {"windows-1250", "CP1250"}, {"windows-1251", "CP1251"},
    {"windows-1252", "CP1252"}, {"windows-1253", "CP1253"}, {"windows-1254", "CP1254"},
    {"windows-1255", "CP1255"}, {"windows-1256", "CP1256"}, {"windows-1257", "CP1257"},
    {"windows-1258", "CP1258"}, {"windows-31j", "CP932"}, {"windows-874", "CP874"}, {"windows-949", "CP949"},
    {"x-cp1250", "CP1250"}, {"x-cp1251", "CP1251"}, {"x-cp1252", "CP1252"}, {"x-cp1253", "CP1253"},
    {"x-cp1254", "CP1254"}, {"x-cp1255", "CP1255"}, {"x-cp1256", "CP1256"}, {"x-cp1257", "CP1257"},
    {"x-cp1258", "CP1258"}, {"x-euc-jp", "EUC-JP"}, {"x-gbk", "GBK"}, {"x-mac-cyrillic", "MAC-CYRILLIC"},
    {"x-mac-roman", "MACINTOSH"}, {"x-mac-ukrainian", "MAC-CYRILLIC"}, {"x-sjis", "CP932"},
    {"x-unicode20utf8", "UTF-8"}, {"x-user-defined", "CP1252"}, {"x-x-big5", "BIG5-HKSCS"},
};
// clang-format on

bool isSpace(unsigned char c)
{
    // The prescan's five whitespace bytes: tab, LF, FF, CR and space. Unlike std::isspace,
    // vertical tab is not one, and the locale plays no part.
    return c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20;
}

// Only these begin a tag name in declaredEncoding, whatever the locale.
bool isAsciiLetter(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Only s's bytes are lowercased, so prefix must already be lowercase. An `at` past the end leaves
// zero bytes to compare; e.g. with s of 4 bytes, at 2 and prefix "<meta", 2 < 5 gives false
// without reading out of range.
bool startsWithNoCase(std::string_view s, std::size_t at, std::string_view prefix)
{
    if (s.size() - std::min(at, s.size()) < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (asciiLower(static_cast<unsigned char>(s[at + i])) != static_cast<unsigned char>(prefix[i]))
            return false;
    }
    return true;
}

// iconv_open's failure is the descriptor (iconv_t)-1, as its API has it.
bool failed(iconv_t cd)
{
    return cd == reinterpret_cast<iconv_t>(-1);  // NOLINT(performance-no-int-to-ptr)
}

// Whether this iconv converts from the encoding: it is opened once to see.
bool iconvHas(std::string_view encoding)
{
    // Neither goes through iconv, since toUtf8 handles both itself, so they count as present even
    // where iconv lacks them.
    if (encoding == kUtf8 || encoding == kReplacementEncoding)
        return true;
    // Opened and closed at once, because only whether it opens matters; any failure, one for want
    // of descriptors included, counts as absent.
    const iconv_t cd = ::iconv_open("UTF-8", std::string(encoding).c_str());
    if (failed(cd))
        return false;
    ::iconv_close(cd);
    return true;
}

// A browser's prescan reads an attribute of a tag at `at`; false at the
// tag's end or the window's.
bool nextAttribute(std::string_view s, std::size_t& at, std::string& name, std::string& value)
{
    // Both are cleared first, so a false return leaves no stale attribute, and a valueless
    // attribute returns true with value empty.
    name.clear();
    value.clear();
    // A '/' between attributes is skipped like a space, so a self-closing slash starts no
    // attribute.
    while (at < s.size() && (isSpace(static_cast<unsigned char>(s[at])) || s[at] == '/'))
        ++at;
    // At '>' at stays on it; the caller's next search for '<' then moves past.
    if (at >= s.size() || s[at] == '>')
        return false;
    const auto lower = [](char c) { return static_cast<char>(asciiLower(static_cast<unsigned char>(c))); };
    for (;; ++at) {
        if (at >= s.size())
            return false;
        const char c = s[at];
        // An '=' ends the name only once the name has a byte, so a leading '=' becomes part of the
        // name: "=x" reads as the name "=x".
        if (c == '=' && !name.empty())
            break;
        // Spaces after a name: if an '=' follows, a value is read; otherwise the attribute has no
        // value and at is left on the next attribute's first byte.
        if (isSpace(static_cast<unsigned char>(c))) {
            while (at < s.size() && isSpace(static_cast<unsigned char>(s[at])))
                ++at;
            if (at >= s.size() || s[at] != '=')
                return at < s.size();
            break;
        }
        // A '/' or '>' ends a valueless attribute; at stays on it, so the next call skips the '/'
        // or stops at the '>'.
        if (c == '/' || c == '>')
            return true;
        // Names and values are lowercased as read, so the checks against "content-type" and
        // "charset" ignore case and a label reaches encodingOfLabel already lowercase.
        name += lower(c);
    }
    ++at;  // the "="
    while (at < s.size() && isSpace(static_cast<unsigned char>(s[at])))
        ++at;
    // An '=' at the window's end gives no attribute at all.
    if (at >= s.size())
        return false;
    // A quoted value runs to the same quote, spaces and '>' included; an unclosed quote ends this
    // tag's prescan with false.
    if (s[at] == '"' || s[at] == '\'') {
        const char quote = s[at];
        const std::size_t end = s.find(quote, at + 1);
        if (end == std::string_view::npos)
            return false;
        for (std::size_t i = at + 1; i < end; ++i)
            value += lower(s[i]);
        at = end + 1;
        return true;
    }
    // An unquoted value ends at a space or '>', which stays for the next call. Running into the
    // window's end returns false, so a value cut off by the 1024-byte window is never used.
    for (; at < s.size() && !isSpace(static_cast<unsigned char>(s[at])) && s[at] != '>'; ++at)
        value += lower(s[at]);
    return at < s.size();
}

// The charset a <meta http-equiv> element's content names.
std::optional<std::string> charsetInContent(std::string_view content)
{
    // Each "charset" is tried in turn and one not followed by optional spaces and '=' is passed
    // over, so "charsets; charset=utf-8" still finds the second. Content is already lowercase, so
    // the search ignores case.
    for (std::size_t at = 0; (at = content.find("charset", at)) != std::string_view::npos;) {
        at += 7;
        std::size_t i = at;
        while (i < content.size() && isSpace(static_cast<unsigned char>(content[i])))
            ++i;
        if (i >= content.size() || content[i] != '=')
            continue;
        ++i;
        while (i < content.size() && isSpace(static_cast<unsigned char>(content[i])))
            ++i;
        // Nothing after the '=' ends the search with no charset, instead of trying a later
        // occurrence.
        if (i >= content.size())
            return std::nullopt;
        // A quoted label needs its closing quote: charset="utf-8 with none gives nothing.
        if (content[i] == '"' || content[i] == '\'') {
            const std::size_t end = content.find(content[i], i + 1);
            if (end == std::string_view::npos)
                return std::nullopt;
            return std::string(content.substr(i + 1, end - i - 1));
        }
        std::size_t end = i;
        // Unquoted, the label stops at a space or ';', so "text/html; charset=utf-8; x" yields
        // "utf-8".
        while (end < content.size() && !isSpace(static_cast<unsigned char>(content[end])) && content[end] != ';')
            ++end;
        return std::string(content.substr(i, end - i));
    }
    return std::nullopt;
}

// What a <meta> element whose attributes begin at `at` declares.
std::optional<std::string> metaEncoding(std::string_view s, std::size_t& at)
{
    std::string name, value;
    // Only the first http-equiv, content and charset attribute each count; repeats are read past.
    bool gotPragma = false, seenContent = false, seenCharset = false, seenEquiv = false;
    // Unset until a charset is found: true when the charset came from content, which then needs
    // http-equiv="content-type"; false when it came from a charset attribute, which needs nothing
    // else.
    std::optional<bool> needPragma;
    std::optional<std::string> charset;
    while (nextAttribute(s, at, name, value)) {
        if (name == "http-equiv" && !seenEquiv) {
            seenEquiv = true;
            gotPragma = value == "content-type";
        } else if (name == "content" && !seenContent) {
            seenContent = true;
            if (!charset) {
                charset = charsetInContent(value);
                if (charset)
                    needPragma = true;
            }
        } else if (name == "charset" && !seenCharset) {
            seenCharset = true;
            charset = value;
            needPragma = false;
        }
    }
    // E.g. content="text/html; charset=koi8-r" without http-equiv gives nothing; adding
    // http-equiv="Content-Type", before or after it, gives encodingOfLabel("koi8-r").
    if (!needPragma || (*needPragma && !gotPragma) || !charset)
        return std::nullopt;
    // An unknown label, or one iconv lacks, yields nothing, and declaredEncoding goes on from
    // where at now stands.
    return encodingOfLabel(*charset);
}

std::optional<std::string> xmlDeclared(std::string_view s)
{
    // Only at the very first byte, and "<?xml" must be followed by whitespace, so
    // "<?xml-stylesheet" is no declaration.
    if (!startsWithNoCase(s, 0, "<?xml") || s.size() < 6 || !isSpace(static_cast<unsigned char>(s[5])))
        return std::nullopt;
    // Without "?>" find gives npos and substr keeps the whole window, so a declaration cut off by
    // the window is still searched.
    const std::string_view declaration = s.substr(0, s.find("?>"));
    // The first "encoding" anywhere in the declaration is taken, even one inside another
    // attribute's value.
    const std::size_t key = declaration.find("encoding");
    if (key == std::string_view::npos)
        return std::nullopt;
    std::size_t at = key + 8;
    while (at < declaration.size() && isSpace(static_cast<unsigned char>(declaration[at])))
        ++at;
    if (at >= declaration.size() || declaration[at] != '=')
        return std::nullopt;
    ++at;
    while (at < declaration.size() && isSpace(static_cast<unsigned char>(declaration[at])))
        ++at;
    // The value must be quoted: encoding=utf-8 without quotes gives nothing.
    if (at >= declaration.size() || (declaration[at] != '"' && declaration[at] != '\''))
        return std::nullopt;
    const std::size_t end = declaration.find(declaration[at], at + 1);
    if (end == std::string_view::npos)
        return std::nullopt;
    return encodingOfLabel(declaration.substr(at + 1, end - at - 1));
}

// Declared as UTF-16 in bytes that read as ASCII: those bytes are no UTF-16.
std::optional<std::string> asDeclared(std::optional<std::string> encoding)
{
    if (encoding && (*encoding == "UTF-16LE" || *encoding == "UTF-16BE"))
        return std::string(kUtf8);
    return encoding;
}

}  // namespace

std::optional<std::string> encodingOfLabel(std::string_view label)
{
    // Trimmed of the prescan's whitespace and lowercased, so " Latin1\n" finds the "latin1" row.
    while (!label.empty() && isSpace(static_cast<unsigned char>(label.front())))
        label.remove_prefix(1);
    while (!label.empty() && isSpace(static_cast<unsigned char>(label.back())))
        label.remove_suffix(1);
    std::string lower(label);
    for (char& c : lower)
        c = static_cast<char>(asciiLower(static_cast<unsigned char>(c)));
    // A binary search, valid only while kLabels stays sorted by std::string_view's byte
    // comparison; one row out of order can leave its neighbours unfindable.
    const auto found = std::lower_bound(std::begin(kLabels), std::end(kLabels), lower,
                                        [](const Label& l, const std::string& key) { return l.label < key; });
    // A listed label whose encoding this iconv cannot open counts as unknown, just like a label
    // missing from the table. Each hit opens and closes an iconv descriptor once.
    if (found == std::end(kLabels) || found->label != lower || !iconvHas(found->encoding))
        return std::nullopt;
    return std::string(found->encoding);
}

ByteOrder byteOrderMark(std::string_view bytes, std::size_t& length)
{
    // length is set on every path: 0 when there is no mark, otherwise the number of bytes to skip.
    length = 0;
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        length = 3;
        return ByteOrder::Utf8;
    }
    if (bytes.substr(0, 2) == "\xFE\xFF") {
        length = 2;
        return ByteOrder::Utf16BigEndian;
    }
    if (bytes.substr(0, 2) == "\xFF\xFE") {
        length = 2;
        return ByteOrder::Utf16LittleEndian;
    }
    return ByteOrder::None;
}

std::optional<std::string> declaredEncoding(std::string_view start)
{
    // Only the first 1024 bytes are prescanned; a declaration past them is never seen.
    const std::string_view s = start.substr(0, 1024);
    // An XML declaration at the very start wins over any <meta>.
    if (std::optional<std::string> xml = xmlDeclared(s))
        return asDeclared(std::move(xml));
    std::string name, value;
    // Only a "<" begins anything the prescan reads.
    for (std::size_t at = s.find('<'); at < s.size(); at = s.find('<', at)) {
        // A comment is skipped whole, so a <meta> inside it declares nothing. Searching from at +
        // 2 lets "<!-->" close itself; an unclosed comment ends the prescan with nothing.
        if (s.substr(at, 4) == "<!--") {
            const std::size_t end = s.find("-->", at + 2);
            if (end == std::string_view::npos)
                return std::nullopt;
            at = end + 3;
        } else if (startsWithNoCase(s, at, "<meta") && at + 5 < s.size() &&
                   (isSpace(static_cast<unsigned char>(s[at + 5])) || s[at + 5] == '/')) {
            // Moves past "<meta" and the space or '/' after it. metaEncoding leaves at after the
            // attributes it read, so the loop resumes there when the meta declares nothing usable.
            at += 6;
            if (std::optional<std::string> meta = metaEncoding(s, at))
                return asDeclared(std::move(meta));
        } else if (s[at] == '<' && at + 2 < s.size() &&
                   (isAsciiLetter(static_cast<unsigned char>(s[at + 1])) ||
                    (s[at + 1] == '/' && isAsciiLetter(static_cast<unsigned char>(s[at + 2]))))) {
            // Another tag: its name, then its attributes, read past.
            while (at < s.size() && !isSpace(static_cast<unsigned char>(s[at])) && s[at] != '>')
                ++at;
            // Attributes are read past so that a '<' inside a quoted value starts no tag.
            while (nextAttribute(s, at, name, value)) {
            }
        } else if (s[at] == '<' && at + 1 < s.size() && (s[at + 1] == '!' || s[at + 1] == '/' || s[at + 1] == '?')) {
            // "<!", "<?" and a "</" not followed by a letter run to the next '>'; with none, the
            // prescan ends.
            const std::size_t end = s.find('>', at);
            if (end == std::string_view::npos)
                return std::nullopt;
            at = end + 1;
        } else {
            // A lone '<', as in "a < b", is stepped over, and the loop searches for the next one.
            ++at;
        }
    }
    return std::nullopt;
}

bool isUtf8(std::string_view bytes)
{
    // Checks well-formed UTF-8 by the lead byte's ranges: overlong forms (leads C0 and C1, E0 or
    // F0 with too low a second byte), surrogates (ED above 9F) and code points past U+10FFFF (F4
    // above 8F, leads F5 and up) all fail. Empty input is UTF-8.
    std::size_t i = 0;
    const auto byte = [&bytes](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    while (i < bytes.size()) {
        const unsigned char lead = byte(i);
        std::size_t length = 1;
        // low and high bound only the second byte; any later byte need only be a continuation
        // byte.
        unsigned char low = 0x80, high = 0xBF;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if (lead >= 0xC2 && lead <= 0xDF)
            length = 2;
        else if (lead >= 0xE0 && lead <= 0xEF)
            length = 3, low = lead == 0xE0 ? 0xA0 : 0x80, high = lead == 0xED ? 0x9F : 0xBF;
        else if (lead >= 0xF0 && lead <= 0xF4)
            length = 4, low = lead == 0xF0 ? 0x90 : 0x80, high = lead == 0xF4 ? 0x8F : 0xBF;
        else
            return false;
        // A sequence cut off at the end fails as well, so a window ending inside a character, e.g.
        // E2 82 as its last bytes, reads as not UTF-8.
        if (bytes.size() - i < length || byte(i + 1) < low || byte(i + 1) > high)
            return false;
        for (std::size_t k = 2; k < length; ++k) {
            if ((byte(i + k) & 0xC0) != 0x80)
                return false;
        }
        i += length;
    }
    return true;
}

TextConverter::~TextConverter()
{
    // Closes every descriptor toUtf8 kept; open_ holds only descriptors that did open.
    for (const auto& [encoding, cd] : open_)
        ::iconv_close(static_cast<iconv_t>(cd));
}

namespace {

// What is left of a text no converter could be opened for (the process
// short of descriptors or memory: iconv says EINVAL for both): its ASCII,
// and U+FFFD for every other byte, as for a byte that does not convert.
// Its bytes as they are would put another encoding into the page.
std::string asciiOnly(std::string_view bytes)
{
    // E.g. "caf" followed by the single byte E9 becomes "caf" and one U+FFFD.
    std::string out;
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) < 0x80)
            out += c;
        else
            out += kReplacement;
    }
    return out;
}

}  // namespace

std::string TextConverter::toUtf8(std::string_view bytes, const std::string& encoding)
{
    // Copied as it is, with no check of its validity.
    if (encoding == kUtf8)
        return std::string(bytes);
    // The WHATWG's replacement decoder: a text in an encoding no browser
    // reads (ISO-2022-KR, HZ) is one U+FFFD.
    if (encoding == kReplacementEncoding)
        return bytes.empty() ? std::string() : std::string(kReplacement);
    // Descriptors are kept by encoding name, so each encoding is opened once per converter.
    auto known = open_.find(encoding);
    if (known == open_.end()) {
        // Kept only once opened, so that nothing is kept to close that
        // was never opened.
        const iconv_t opened = ::iconv_open("UTF-8", encoding.c_str());
        // A failed open is not kept, so the next call for this encoding tries again.
        if (failed(opened))
            return asciiOnly(bytes);
        // If keeping the descriptor throws, it is closed before the exception goes on, so it never
        // leaks.
        try {
            known = open_.emplace(encoding, static_cast<void*>(opened)).first;
        } catch (...) {
            ::iconv_close(opened);
            throw;
        }
    }
    const auto cd = static_cast<iconv_t>(known->second);
    ::iconv(cd, nullptr, nullptr, nullptr, nullptr);  // a fresh start: no shift state kept
    std::string out;
    // Output is gathered 1024 bytes at a time; E2BIG only means the buffer filled, and the loop
    // goes on from where iconv stopped.
    char buffer[1024];
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char* to = buffer;
        std::size_t room = sizeof buffer;
        const std::size_t done = ::iconv(cd, &in, &inLeft, &to, &room);
        // What iconv converted before an error or a full buffer is kept in either case.
        out.append(buffer, static_cast<std::size_t>(to - buffer));
        if (done != static_cast<std::size_t>(-1) || errno == E2BIG)
            continue;
        // A byte that does not convert, or a sequence cut off at the end.
        out += kReplacement;
        // EINVAL is a sequence cut off at the end, and one U+FFFD stands for all of it. Other
        // errors skip a single byte and go on, so two bad bytes in a row give two U+FFFD.
        if (errno == EINVAL)
            break;
        ++in;
        --inLeft;
    }
    // Lets iconv write whatever it still holds for the output and return cd to its initial state
    // before the result is handed back.
    char* to = buffer;
    std::size_t room = sizeof buffer;
    ::iconv(cd, nullptr, nullptr, &to, &room);
    out.append(buffer, static_cast<std::size_t>(to - buffer));
    return out;
}

}  // namespace ondrilo::core
