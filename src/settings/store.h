#pragma once
// The per-user settings file: named values under one key, each read or
// written on its own. Nothing is cached between calls, so another process's
// change is seen at the next read.

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QSettings;

namespace ondrilo::settings {

class Store {
public:
    // The file $XDG_CONFIG_HOME/Velkaro/Ondrilo.conf (~/.config by default),
    // looked up afresh for every value.
    Store() = default;

    // A text is stored with one NUL character appended and read back up to
    // its first NUL. A value that exists but is not one text raises
    // "Invalid data type for '%s'"; a value that cannot be stored raises
    // "Failed to set data for '%s'".
    void writeText(const QString& name, const QString& text);
    QString readText(const QString& name, const QString& defaultText);
    // The stored text, or nothing when there is no value of that name.
    std::optional<QString> readText(const QString& name);
    void writeInteger(const QString& name, std::int32_t value);
    // The stored text converted by the integer rule, or the default.
    std::int32_t readInteger(const QString& name, std::int32_t defaultValue);

    static QString filePath();

    // Told once per problem with the file as a whole: one that is not a
    // regular file (it is then neither read nor written) or one that cannot
    // be parsed (its bytes are kept beside it before it is written again;
    // when they cannot be kept, it is not written).
    std::function<void(const QString&)> onProblem;

private:
    enum class Access { Read, Write };
    // The file, or nothing when it must not be touched.
    std::unique_ptr<QSettings> open(Access access);
    void write(const QString& name, const QString& stored);
    bool keepUnparsedFile(const QString& path);
    void report(const QString& problem);

    bool notRegularReported_ = false;
    bool unparsedHandled_ = false;
    bool unparsedKept_ = false;
};

}  // namespace ondrilo::settings
