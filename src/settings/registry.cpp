/*
 * Reads and writes single named values in a QSettings store that is opened afresh for each call,
 * from a key of the form "organisation/application". Text is stored with a NUL appended and read
 * back up to its first NUL. Integers are stored as decimal text and parsed on read. A missing or
 * unparsable value yields the caller's default, and a wrong type or a failed write throws
 * core::Failure.
 */
#include "settings/registry.h"

#include "core/failure.h"
#include "core/integer_text.h"

#include <QSettings>
#include <QVariant>

#include <memory>
#include <optional>

namespace ondrilo::settings {
namespace {

std::unique_ptr<QSettings> open(const QString& key)
{
    // "Velkaro/Ondrilo" splits into "Velkaro" and "Ondrilo". Without a slash, left(-1) and mid(0)
    // both give the whole key.
    const qsizetype slash = key.indexOf(QLatin1Char('/'));
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, key.left(slash),
                                       key.mid(slash + 1));
}

[[noreturn]] void fail(const char* pattern, const QString& name)
{
    QString message = QString::fromLatin1(pattern).arg(name);
    throw core::Failure(message.toStdString());
}

void write(const QString& key, const QString& name, const QString& stored)
{
    auto store = open(key);
    store->setValue(name, stored);
    // Syncing first makes a failed write show in status() here rather than at some later flush.
    store->sync();
    if (store->status() != QSettings::NoError)
        fail("Failed to set data for '%1'", name);
}

}  // namespace

void WriteRegString(const QString& key, const QString& name, const QString& text)
{
    write(key, name, text + QChar(u'\0'));
}

void WriteRegInteger(const QString& key, const QString& name, std::int32_t value)
{
    write(key, name, QString::number(value));
}

namespace {

// The stored text up to its first NUL, or nothing when there is no value.
std::optional<QString> readText(const QString& key, const QString& name)
{
    auto store = open(key);
    if (!store->contains(name))
        return std::nullopt;
    const QVariant value = store->value(name);
    // A value that is present but not text throws instead of falling back to the default.
    if (value.typeId() != QMetaType::QString)
        fail("Invalid data type for '%1'", name);
    const QString text = value.toString();
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    return nul < 0 ? text : text.left(nul);
}

}  // namespace

QString ReadRegString(const QString& key, const QString& name, const QString& defaultText)
{
    return readText(key, name).value_or(defaultText);
}

std::int32_t ReadRegInteger(const QString& key, const QString& name, std::int32_t defaultValue)
{
    const std::optional<QString> text = readText(key, name);
    if (!text)
        return defaultValue;
    // Text that does not parse as an integer also gives the default.
    return core::parseInteger(text->toStdString()).value_or(defaultValue);
}

}  // namespace ondrilo::settings
