#pragma once
// The one pair of conversions between the page's bytes and Qt's text.

#include <QString>

#include <string>
#include <string_view>

namespace ondrilo::ui {

// Bytes for display: UTF-8, with every byte that is not part of valid UTF-8
// shown as the Latin-1 character of that byte. Showing never changes bytes.
QString showBytes(std::string_view bytes);
// Text the user typed (a heading, a picture name) enters the page as UTF-8.
std::string typedBytes(const QString& text);
// A path from a Qt dialog as the bytes the file system knows it by.
std::string pathBytes(const QString& path);
QString pathText(std::string_view bytes);

}  // namespace ondrilo::ui
