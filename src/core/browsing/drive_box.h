#pragma once
// The drive box: the volumes a person would pick, the one holding the
// directory pane's directory selected.

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ondrilo::core {

class DriveBox {
public:
    explicit DriveBox(std::vector<std::string> volumes) : volumes_(std::move(volumes)) {}

    const std::vector<std::string>& volumes() const { return volumes_; }
    int selected() const { return selected_; }
    // Selects the volume holding the directory and remembers the directory.
    void follow(const std::string& directory);
    // Where the directory pane goes when the volume is chosen: the last
    // directory shown on it, or its mount point the first time.
    std::string destination(int index) const;

    std::function<void()> changed;

private:
    std::vector<std::string> volumes_;
    std::map<std::string, std::string> lastDirectory_;
    int selected_ = -1;
};

}  // namespace ondrilo::core
