#pragma once
// An ordered list of byte lines: the page and the hidden directory queue.
// Index faults raise the program's own messages, so a caller that runs past
// the end (for instance after a nested command emptied the list) fails the
// way the user is told about.

#include "core/position.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ondrilo::core {

// Told of every change, so a view can follow without copying the lines.
class LineListObserver {
public:
    virtual ~LineListObserver() = default;
    virtual void linesAboutToInsert(Position first, Position count) = 0;
    virtual void linesInserted() = 0;
    virtual void linesAboutToRemove(Position first, Position count) = 0;
    virtual void linesRemoved() = 0;
    virtual void lineChanged(Position index) = 0;
};

class LineList {
public:
    std::size_t size() const { return lines_.size(); }
    Position count() const { return static_cast<Position>(lines_.size()); }
    bool empty() const { return lines_.empty(); }

    // "List index out of bounds (%d)" when index is not a line.
    const std::string& at(Position index) const;
    const std::vector<std::string>& lines() const { return lines_; }

    void add(std::string line);
    void addAll(std::vector<std::string> lines);
    // Inserts before position index (index == size() appends);
    // "Unable to insert a line" past the end.
    void insertAll(Position index, std::vector<std::string> lines);
    void replace(Position index, std::string line);
    void remove(Position index);
    void clear();

    void setObserver(LineListObserver* observer) { observer_ = observer; }

private:
    void checkIndex(Position index) const;

    std::vector<std::string> lines_;
    LineListObserver* observer_ = nullptr;
};

}  // namespace ondrilo::core
