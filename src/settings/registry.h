#pragma once
// The per-user settings store: named values under one key, each read or
// written on its own. Nothing is cached between calls, so another process's
// change is seen at the next read.

#include <QString>

#include <cstdint>

namespace ondrilo::settings {

// Organisation and application of the store, as QSettings names its file:
// $XDG_CONFIG_HOME/Velkaro/Ondrilo.conf.
inline const QString SettingsKey = QStringLiteral("Velkaro/Ondrilo");

// A text is stored with one NUL character appended and read back up to its
// first NUL. A value that exists but is not one text raises
// "Invalid data type for '%s'"; a value that cannot be stored raises
// "Failed to set data for '%s'".
void WriteRegString(const QString& key, const QString& name, const QString& text);
QString ReadRegString(const QString& key, const QString& name, const QString& defaultText);
void WriteRegInteger(const QString& key, const QString& name, std::int32_t value);
// The stored text converted by the integer rule, or the default.
std::int32_t ReadRegInteger(const QString& key, const QString& name, std::int32_t defaultValue);

}  // namespace ondrilo::settings
