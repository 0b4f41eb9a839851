#pragma once
// What Ondrilo remembers between runs, each value under its stored name:
// read and written here and nowhere else.

#include "settings/store.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

namespace ondrilo::settings {

// The window's outer frame in screen coordinates.
struct Placement {
    std::int32_t left = 10;
    std::int32_t top = 10;
    std::int32_t width = 650;
    std::int32_t height = 470;
};

class StoredState {
public:
    explicit StoredState(Store& store) : store_(store) {}

    // Each read below takes a value of another type than text for an
    // absent one; the first such value's failure is kept until taken here.
    std::optional<std::string> takeUnreadable();

    // At creation, in this order.
    bool hasRunBefore();  // the first-run marker is exactly "ja"
    Placement placement();
    void markStarted(const QString& programVersion);

    // At the first activation.
    // The last directory as the file system's bytes, or `fallback` when none
    // is stored; empty when it is stored empty.
    std::string directory(const std::string& fallback);
    QString languageFlag();
    // Whether a sweep goes past the bound; off unless stored as "1".
    bool wholeTree();
    // Whether links are relative to the page's folder; off unless stored as "1".
    bool relativeLinks();
    // Whether a new page is an html5 page; off unless stored as "1".
    bool html5Page();

    // At every close, in this order; a failure leaves the rest unstored.
    void storeOnClose(bool english, const std::string& directory, const Placement& frame);
    // After those, so a failure to store it leaves them as they were.
    void storeWholeTree(bool on);
    // After the sweep's option.
    void storeRelativeLinks(bool on);
    // After the links' option.
    void storeHtml5Page(bool on);

    // A directory's bytes as stored: UTF-8 text as it is, other bytes as a
    // file URL with %XX escapes, so every name reads back to the same bytes.
    static QString storedPath(const std::string& bytes);
    static std::string pathFromStored(const QString& text);

private:
    std::optional<QString> read(const QString& key);
    // An option kept as "1" or "0": off unless stored as "1".
    bool readSwitch(const QString& key);
    void storeSwitch(const QString& key, bool on);

    Store& store_;
    std::optional<std::string> unreadable_;
};

}  // namespace ondrilo::settings
