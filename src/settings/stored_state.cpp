/*
 * Reads and writes the program's remembered values through a Store, each under a fixed stored
 * name, and turns absent or unreadable values into defaults. Every read goes through read(), which
 * catches a core::Failure from the store and treats that value as absent, keeping only the first
 * failure's message until takeUnreadable() hands it over. Switches are stored as "1" or "0" and
 * the window frame as integers. A directory's bytes are stored as text that pathFromStored turns
 * back into bytes. Writes catch nothing here, so whatever the store raises goes to the caller.
 */
#include "settings/stored_state.h"

#include "core/failure.h"
#include "core/integer_text.h"
#include "core/page/link_line.h"

#include <utility>

namespace ondrilo::settings {
namespace {

// The stored names, as earlier versions wrote them.
const QString kLanguage = QStringLiteral("jezik");
const QString kDirectory = QStringLiteral("direktorij");
const QString kLeft = QStringLiteral("left");
const QString kTop = QStringLiteral("top");
const QString kWidth = QStringLiteral("width");
const QString kHeight = QStringLiteral("height");
const QString kMarker = QStringLiteral("prisoten");
const QString kVersion = QStringLiteral("verzija");
// Added later: an older file simply lacks it.
const QString kWholeTree = QStringLiteral("celoDrevo");
const QString kRelativeLinks = QStringLiteral("relativnePovezave");
const QString kHtml5Page = QStringLiteral("stranHtml5");

// The prefix that marks a stored directory as escaped bytes rather than plain UTF-8 text;
// pathFromStored decodes only values that begin with it.
const QString kFileUrl = QStringLiteral("file://");

// The value of one hexadecimal digit in either case, or -1 for any other character, so the caller
// can test both digits of a %XX escape before decoding: 'B' gives 11, 'g' gives -1.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<QString> StoredState::read(const QString& key)
{
    // A value of another type than text (a list, @ByteArray, @Variant) is
    // told, the first of them, once the rest is read: it counts as absent,
    // so every other value, and what depends on none, still holds.
    try {
        return store_.readText(key);
    } catch (const core::Failure& failure) {
        if (!unreadable_)
            unreadable_ = failure.what();
    }
    return std::nullopt;
}

std::optional<std::string> StoredState::takeUnreadable()
{
    // std::exchange returns the kept message and leaves none behind, so a second call gives
    // nullopt until another read fails.
    return std::exchange(unreadable_, std::nullopt);
}

bool StoredState::hasRunBefore()
{
    // An empty optional never equals a string, so a missing or unreadable marker counts as a first
    // run.
    return read(kMarker) == QStringLiteral("ja");
}

Placement StoredState::placement()
{
    // Each coordinate falls back to its own default on its own: a value that is absent, unreadable
    // or not parsed as an integer does not affect the others. A stored width of "abc" gives 650
    // while a stored left still applies.
    const auto number = [this](const QString& key, std::int32_t fallback) {
        const std::optional<QString> text = read(key);
        return text ? core::parseInteger(text->toStdString()).value_or(fallback) : fallback;
    };
    const Placement defaults;
    Placement p;
    p.left = number(kLeft, defaults.left);
    p.top = number(kTop, defaults.top);
    p.width = number(kWidth, defaults.width);
    p.height = number(kHeight, defaults.height);
    return p;
}

void StoredState::markStarted(const QString& programVersion)
{
    store_.writeText(kMarker, QStringLiteral("ja"));
    store_.writeText(kVersion, programVersion);
}

std::string StoredState::directory(const std::string& fallback)
{
    const std::optional<QString> text = read(kDirectory);
    // Only absence selects the fallback; a value stored as empty text comes back as an empty path.
    return text ? pathFromStored(*text) : fallback;
}

QString StoredState::languageFlag()
{
    // With nothing stored the flag is "1", which languageOfFlag reads as English.
    return read(kLanguage).value_or(QStringLiteral("1"));
}

bool StoredState::readSwitch(const QString& key)
{
    // Anything but exactly "1" is off: "0", "true" and an absent value alike.
    return read(key) == QStringLiteral("1");
}

void StoredState::storeSwitch(const QString& key, bool on)
{
    store_.writeText(key, on ? QStringLiteral("1") : QStringLiteral("0"));
}

bool StoredState::wholeTree()
{
    return readSwitch(kWholeTree);
}

void StoredState::storeWholeTree(bool on)
{
    storeSwitch(kWholeTree, on);
}

bool StoredState::relativeLinks()
{
    return readSwitch(kRelativeLinks);
}

void StoredState::storeRelativeLinks(bool on)
{
    storeSwitch(kRelativeLinks, on);
}

bool StoredState::html5Page()
{
    return readSwitch(kHtml5Page);
}

void StoredState::storeHtml5Page(bool on)
{
    storeSwitch(kHtml5Page, on);
}

void StoredState::storeOnClose(bool english, const std::string& directory, const Placement& frame)
{
    // The same "1"/"0" flag that languageFlag reads back and languageOfFlag interprets.
    store_.writeText(kLanguage, english ? QStringLiteral("1") : QStringLiteral("0"));
    store_.writeText(kDirectory, storedPath(directory));
    store_.writeInteger(kLeft, frame.left);
    store_.writeInteger(kTop, frame.top);
    store_.writeInteger(kWidth, frame.width);
    store_.writeInteger(kHeight, frame.height);
}

QString StoredState::storedPath(const std::string& bytes)
{
    // Decoding to QString and encoding again gives the same bytes only when they are valid UTF-8;
    // invalid sequences come back changed, so those names take the escaped form.
    const QByteArray raw(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QString text = QString::fromUtf8(raw);
    if (text.toUtf8() == raw)
        return text;
    return kFileUrl + QString::fromLatin1(core::escapeHref(bytes));
}

std::string StoredState::pathFromStored(const QString& text)
{
    // Text without the prefix is a name that storedPath kept as UTF-8 text, returned as its UTF-8
    // bytes.
    if (!text.startsWith(kFileUrl))
        return text.toStdString();
    const std::string encoded = text.mid(kFileUrl.size()).toStdString();
    std::string bytes;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        // An escape is decoded only when two hex digits follow the %; any other % is copied as it
        // stands. "a%2Fb" gives "a/b", and "50%" stays "50%" because nothing follows the %.
        if (encoded[i] == '%' && i + 2 < encoded.size() && hexValue(encoded[i + 1]) >= 0 &&
            hexValue(encoded[i + 2]) >= 0) {
            bytes += static_cast<char>(hexValue(encoded[i + 1]) * 16 + hexValue(encoded[i + 2]));
            // Skips the two digits just used; the loop's ++i then moves past the escape.
            i += 2;
        } else {
            bytes += encoded[i];
        }
    }
    return bytes;
}

}  // namespace ondrilo::settings
