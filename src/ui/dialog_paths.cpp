/*
 * Turns file-system bytes into text a Qt dialog can use, and turns the dialog's answer back into
 * bytes. toDialog passes a UTF-8 path through unchanged. Otherwise it opens the folder, keeps that
 * descriptor in reached_, and hands out /proc/self/fd/N followed by the last name. fromDialog
 * swaps the folder's bytes back in for that prefix, so it must run before the next toDialog clears
 * reached_.
 */
#include "ui/dialog_paths.h"

#include "text/text_codec.h"

#include <fcntl.h>

namespace ondrilo::ui {

using text::showBytes;
using text::typedBytes;
namespace {

bool isText(const std::string& bytes)
{
    const QByteArray raw(bytes.data(), static_cast<qsizetype>(bytes.size()));
    // The bytes count as text only when a UTF-8 decode and re-encode returns them unchanged.
    return QString::fromUtf8(raw).toUtf8() == raw;
}

}  // namespace

QString DialogPaths::toDialog(const std::string& bytes)
{
    reached_.clear();
    if (isText(bytes))
        return showBytes(bytes);
    // The folder part cannot be named; the last name usually can.
    std::string folder = bytes;
    std::string name;
    const auto slash = bytes.rfind('/');
    if (slash != std::string::npos && isText(bytes.substr(slash + 1))) {
        // A slash at index 0 keeps "/" as the folder, so "/x" opens "/" rather than an empty path.
        folder = bytes.substr(0, slash == 0 ? 1 : slash);
        name = bytes.substr(slash + 1);
    }
    core::FileDescriptor descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!descriptor.valid())
        return showBytes(bytes);  // gone: the nearest the dialog can show
    const QString through = QStringLiteral("/proc/self/fd/%1").arg(descriptor.get());
    reached_.push_back({folder, through, std::move(descriptor)});
    return name.empty() ? through : through + QChar(u'/') + showBytes(name);
}

std::string DialogPaths::fromDialog(const QString& chosen) const
{
    for (const Reached& r : reached_) {
        if (chosen == r.throughDescriptor)
            return r.folder;
        if (chosen.startsWith(r.throughDescriptor + QChar(u'/')))
            return (r.folder == "/" ? std::string() : r.folder) + "/" +
                   typedBytes(chosen.mid(r.throughDescriptor.size() + 1));
    }
    return typedBytes(chosen);
}

}  // namespace ondrilo::ui
