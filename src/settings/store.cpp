#include "settings/store.h"

#include "core/failure.h"
#include "core/integer_text.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QVariant>

#include <optional>
#include <sys/stat.h>

namespace ondrilo::settings {
namespace {

[[noreturn]] void fail(const char* pattern, const QString& name)
{
    throw core::Failure(QString::fromLatin1(pattern).arg(name).toStdString());
}

}  // namespace

QString Store::filePath()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/Velkaro/Ondrilo.conf");
}

void Store::report(const QString& problem)
{
    if (onProblem)
        onProblem(problem);
}

std::unique_ptr<QSettings> Store::open(Access access)
{
    const QString path = filePath();
    // Only a regular file is read: opening a FIFO or a device would wait for
    // a writer before any window could appear.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (!notRegularReported_) {
            notRegularReported_ = true;
            report(QStringLiteral("The settings file %1 is not a regular file: Ondrilo uses its default settings "
                                  "and stores none.")
                       .arg(path));
        }
        return nullptr;
    }
    auto store = std::make_unique<QSettings>(path, QSettings::IniFormat);
    // QSettings parses the values of each section only when one is first
    // asked for; all of them are, so a fault anywhere is seen now.
    store->allKeys();
    if (store->status() == QSettings::FormatError && !unparsedHandled_) {
        // What could not be parsed would be lost at the next write, which
        // rewrites the file from what was understood of it.
        unparsedHandled_ = true;
        unparsedKept_ = keepUnparsedFile(path);
    }
    // A file that could be neither parsed nor kept is left as it is; the
    // problem was told once.
    if (access == Access::Write && store->status() == QSettings::FormatError && !unparsedKept_)
        return nullptr;
    return store;
}

bool Store::keepUnparsedFile(const QString& path)
{
    QFile original(path);
    if (!original.open(QIODevice::ReadOnly)) {
        report(QStringLiteral("The settings file %1 cannot be read: Ondrilo uses its default settings.").arg(path));
        return false;
    }
    const QByteArray bytes = original.readAll();
    // The first name that is free or already holds these very bytes.
    QString kept;
    for (int n = 1; n <= 100 && kept.isEmpty(); ++n) {
        const QString candidate = path + (n == 1 ? QStringLiteral(".bad") : QStringLiteral(".bad.%1").arg(n));
        QFile existing(candidate);
        if (!existing.exists() || (existing.open(QIODevice::ReadOnly) && existing.readAll() == bytes))
            kept = candidate;
    }
    QFile copy(kept);
    const bool saved =
        !kept.isEmpty() && copy.open(QIODevice::WriteOnly) && copy.write(bytes) == bytes.size() && copy.flush();
    if (!saved) {
        report(QStringLiteral("The settings file %1 cannot be parsed and no copy of it could be kept: Ondrilo "
                              "uses its default settings and leaves the file as it is.")
                   .arg(path));
        return false;
    }
    report(QStringLiteral("The settings file %1 cannot be parsed: Ondrilo uses its default settings, and the "
                          "file as it was is kept in %2.")
               .arg(path, kept));
    return true;
}

void Store::write(const QString& name, const QString& stored)
{
    auto store = open(Access::Write);
    if (!store)
        return;
    store->setValue(name, stored);
    store->sync();
    if (store->status() == QSettings::AccessError)
        fail("Failed to set data for '%1'", name);
}

void Store::writeText(const QString& name, const QString& text)
{
    write(name, text + QChar(u'\0'));
}

void Store::writeInteger(const QString& name, std::int32_t value)
{
    write(name, QString::number(value));
}

std::optional<QString> Store::readText(const QString& name)
{
    auto store = open(Access::Read);
    if (!store || !store->contains(name))
        return std::nullopt;
    const QVariant value = store->value(name);
    if (value.typeId() != QMetaType::QString)
        fail("Invalid data type for '%1'", name);
    const QString text = value.toString();
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    return nul < 0 ? text : text.left(nul);
}

QString Store::readText(const QString& name, const QString& defaultText)
{
    return readText(name).value_or(defaultText);
}

std::int32_t Store::readInteger(const QString& name, std::int32_t defaultValue)
{
    const std::optional<QString> text = readText(name);
    if (!text)
        return defaultValue;
    return core::parseInteger(text->toStdString()).value_or(defaultValue);
}

}  // namespace ondrilo::settings
