#pragma once
// Paths for Qt's file dialogs that reach every folder the file system holds.
// Qt names files by text, and a folder whose name is not UTF-8 has no text
// that names it; it is reached through an open descriptor of it instead,
// /proc/self/fd/N, and the dialog's answer is turned back into the bytes.

#include "core/file_descriptor.h"

#include <QString>

#include <string>
#include <vector>

namespace ondrilo::ui {

class DialogPaths {
public:
    // Text for the dialog that leads to `bytes`. Descriptors opened for it
    // stay open until the next call.
    QString toDialog(const std::string& bytes);
    // The file system's bytes of a path the dialog answered with.
    std::string fromDialog(const QString& chosen) const;

private:
    struct Reached {
        std::string folder;
        QString throughDescriptor;
        core::FileDescriptor descriptor;
    };
    std::vector<Reached> reached_;
};

}  // namespace ondrilo::ui
