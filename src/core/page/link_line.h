#pragma once
// Link lines and section lines of the page, and the escaping that keeps a
// file's name from breaking the link or the markup around it.

#include <optional>
#include <string>
#include <string_view>

namespace ondrilo::core {

// Every byte but ASCII letters, digits and -._~/!$'()*+,;=@ as %XX.
std::string escapeHref(std::string_view bytes);
// Only the bytes that can never stand in an address as %XX: blank, ", <, >,
// \, ^, `, {, |, }, control and non-ASCII bytes.
std::string escapeAddress(std::string_view bytes);
// & < > " as entities.
std::string escapeHtml(std::string_view bytes);

// The link prefix: the directory and "/", or "/" alone at the root.
std::string directoryPrefix(std::string_view directory);

// title: the scanned title text (ending in the "<" that stopped it), or
// nothing when the name is the link text.
std::string linkLine(std::string_view directory, std::string_view name, bool fullPath,
                     const std::optional<std::string>& title);

// The link lines of one directory: its escaped path is made once, not once
// per file.
class LinkLines {
public:
    explicit LinkLines(std::string_view directory);
    std::string line(std::string_view name, bool fullPath, const std::optional<std::string>& title) const;
    // A link relative to another folder: `prefix` as relativePrefix() makes it.
    std::string relativeLine(std::string_view prefix, std::string_view name,
                             const std::optional<std::string>& title) const;

private:
    std::string fullPathStart_;  // "<LI><A HREF=\"file://" and the escaped prefix
};

std::string sectionLine(std::string_view directory);

// The way from the folder `base` to `directory`, both absolute and resolved:
// "" for the folder itself, else "../" for each step up and the names down,
// each ending in "/", escaped as a link's path is.
std::string relativePrefix(std::string_view base, std::string_view directory);
// The same way as a section names it: "." for the folder itself, and no "/"
// at the end.
std::string relativeName(std::string_view base, std::string_view directory);

}  // namespace ondrilo::core
