#include "core/reading/html5_title.h"

#include "core/ascii.h"
#include "core/failure.h"
#include "core/file_descriptor.h"
#include "core/page/html_text.h"
#include "core/reading/title_scan.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace ondrilo::core {
namespace {

constexpr std::size_t kBound = 9999;            // the title's "<" stands before it
constexpr std::size_t kDeclarationRoom = 1024;  // where an encoding is declared
// A UTF-16 file's start is decoded whole: the bound's characters and a
// title of up to 4,096 more.
constexpr std::size_t kUtf16Start = 2 * (kBound + 4096);

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// The text as far as it has been read, read on as the scan needs it.
class Text {
public:
    using Read = std::function<long(unsigned char*, std::size_t)>;
    // All of it at once.
    explicit Text(std::string_view bytes) : bytes_(bytes.substr(0, bytes.find('\x1A'))), ended_(true) {}
    Text(Read read, bool shortReadIsEnd) : read_(std::move(read)), shortReadIsEnd_(shortReadIsEnd) {}

    // Whether the first n bytes are there; reads on if need be.
    bool have(std::size_t n)
    {
        while (bytes_.size() < n && !ended_)
            pull(n - bytes_.size());
        return bytes_.size() >= n;
    }
    // Reads on, as far as there is text, to at least n bytes.
    void upTo(std::size_t n) { (void)have(n); }
    const std::string& bytes() const { return bytes_; }
    bool ended() const { return ended_; }

private:
    void pull(std::size_t need)
    {
        constexpr std::size_t kMostAtOnce = 65536;
        const std::size_t want = std::min(kMostAtOnce, std::max(need, next_));
        next_ = std::min(kMostAtOnce, next_ * 2);
        const std::size_t had = bytes_.size();
        bytes_.resize(had + want);
        long n = 0;
        for (;;) {
            n = read_(reinterpret_cast<unsigned char*>(bytes_.data() + had), want);
            if (n >= 0)
                break;
            if (errno == EAGAIN || errno == EISDIR) {
                n = 0;
                break;
            }
            if (errno != EINTR) {
                bytes_.resize(had);
                throwFileError(errno);
            }
        }
        const auto got = static_cast<std::size_t>(n);
        const std::size_t end = std::string_view(bytes_).substr(had, got).find('\x1A');
        bytes_.resize(end == std::string_view::npos ? had + got : had + end);
        ended_ = got == 0 || end != std::string_view::npos || (shortReadIsEnd_ && got < want);
    }

    Read read_;
    bool shortReadIsEnd_ = true;
    std::string bytes_;
    bool ended_ = false;
    std::size_t next_ = kDeclarationRoom;
};

// Where the title element's start tag ends, for a "<" at `at` that opens
// one: after "<title" a ">", a blank or a "/" (attributes follow, read past
// to the ">" outside quotes). None where no title tag begins there.
std::optional<std::size_t> titleTagEnd(Text& text, std::size_t at)
{
    static constexpr std::string_view kName = "title";
    if (!text.have(at + 7))
        return std::nullopt;
    const std::string& b = text.bytes();
    for (std::size_t i = 0; i < kName.size(); ++i) {
        if (asciiLower(static_cast<unsigned char>(b[at + 1 + i])) != static_cast<unsigned char>(kName[i]))
            return std::nullopt;
    }
    const char after = b[at + 6];
    if (after == '>')
        return at + 7;
    if (!isBlank(after) && after != '/')
        return std::nullopt;
    char quote = 0;
    for (std::size_t i = at + 6; i < at + 6 + TitleScanner::kTitleBound && text.have(i + 1); ++i) {
        const char c = text.bytes()[i];
        if (quote)
            quote = c == quote ? 0 : quote;
        else if (c == '"' || c == '\'')
            quote = c;
        else if (c == '>')
            return i + 1;
    }
    return std::nullopt;
}

// The bytes of the first title element's text: up to the next "<", which
// must not be the text's last byte.
std::optional<std::string> firstTitle(Text& text, std::size_t from)
{
    for (std::size_t at = from;;) {
        text.upTo(std::min(at + 1, kBound));
        const std::string& b = text.bytes();
        const std::size_t limit = std::min(b.size(), kBound);
        if (at >= limit)
            return std::nullopt;
        const std::size_t lt = b.find('<', at);
        if (lt == std::string::npos || lt >= limit) {
            if (limit == kBound || text.ended())
                return std::nullopt;
            at = b.size();
            continue;
        }
        const std::optional<std::size_t> start = titleTagEnd(text, lt);
        if (!start) {
            at = lt + 1;
            continue;
        }
        for (std::size_t end = *start;; ++end) {
            if (end - *start >= TitleScanner::kTitleBound || !text.have(end + 1))
                return std::nullopt;
            if (text.bytes()[end] == '<')
                return text.have(end + 2) ? std::optional(text.bytes().substr(*start, end - *start)) : std::nullopt;
        }
    }
}

std::optional<std::string> asTitle(const std::string& utf8)
{
    std::string title = titleText(validUtf8(utf8));
    if (title.empty())
        return std::nullopt;
    return title;
}

std::optional<std::string> titleOf(Text& text, TextConverter& converter, const std::string& legacy)
{
    text.upTo(kDeclarationRoom);
    std::size_t markLength = 0;
    const ByteOrder order = byteOrderMark(text.bytes(), markLength);
    if (order == ByteOrder::Utf16BigEndian || order == ByteOrder::Utf16LittleEndian) {
        // Its start is decoded first: the title is looked for in the text.
        text.upTo(kUtf16Start);
        const std::string_view raw = std::string_view(text.bytes()).substr(markLength);
        Text decoded(converter.toUtf8(raw.substr(0, raw.size() & ~std::size_t{1}),
                                      order == ByteOrder::Utf16BigEndian ? "UTF-16BE" : "UTF-16LE"));
        const std::optional<std::string> title = firstTitle(decoded, 0);
        return title ? asTitle(*title) : std::nullopt;
    }
    const std::optional<std::string> declared =
        order == ByteOrder::Utf8 ? std::optional<std::string>("UTF-8") : declaredEncoding(text.bytes());
    const std::optional<std::string> raw = firstTitle(text, markLength);
    if (!raw)
        return std::nullopt;
    const std::string encoding = declared ? *declared : isUtf8(*raw) ? std::string("UTF-8") : legacy;
    return asTitle(converter.toUtf8(*raw, encoding));
}

}  // namespace

bool Html5Titles::mayHaveTitle(std::string_view name)
{
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return false;
    std::string extension;
    for (const char c : name.substr(dot + 1))
        extension += static_cast<char>(asciiLower(static_cast<unsigned char>(c)));
    for (const std::string_view markup : {"html", "htm", "xhtml", "shtml", "svg", "xml"}) {
        if (extension == markup)
            return true;
    }
    return false;
}

std::optional<std::string> Html5Titles::ofText(std::string_view bytes, const std::string& legacy)
{
    Text text(bytes);
    return titleOf(text, converter_, legacy);
}

std::optional<std::string> Html5Titles::ofFile(int folder, const char* name, bool shortReadIsEnd,
                                               const std::string& legacy, FileFacts* facts)
{
    const int fd = TitleScanner::openListed([folder](const char* n, int flags) { return ::openat(folder, n, flags); },
                                            name, shortReadIsEnd);
    if (fd == TitleScanner::kNotRegular) {
        // What the file is, as the listing's look at it would tell.
        if (facts) {
            struct stat st {};
            if (::fstatat(folder, name, &st, 0) != 0)
                throwFileError(errno);
            *facts = FileFacts::of(st);
        }
        return std::nullopt;
    }
    if (fd < 0)
        throwFileError(errno);
    const FileDescriptor file(fd);
    if (facts) {
        struct stat st {};
        if (::fstat(fd, &st) != 0)
            throwFileError(errno);
        *facts = FileFacts::of(st);
    }
    return ofReads([fd](unsigned char* into, std::size_t want) { return ::read(fd, into, want); }, shortReadIsEnd,
                   legacy);
}

std::optional<std::string> Html5Titles::ofReads(const std::function<long(unsigned char*, std::size_t)>& read,
                                                bool shortReadIsEnd, const std::string& legacy)
{
    Text text(read, shortReadIsEnd);
    return titleOf(text, converter_, legacy);
}

}  // namespace ondrilo::core
