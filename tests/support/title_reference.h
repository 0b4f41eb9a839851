#pragma once
// The title scan as its rules tell it, one character per step: the
// reference the buffered scan is held to, by the tests and the fuzzer.

#include "core/reading/title_scan.h"

#include <optional>
#include <string>

namespace ondrilo::test {

// The scan read one character per step, exactly as its steps are told.
inline std::optional<std::string> stepByStep(const std::string& bytes)
{
    std::size_t end = bytes.find('\x1A');
    if (end == std::string::npos)
        end = bytes.size();
    std::size_t pos = 0;
    const auto atEnd = [&] { return pos >= end; };
    const auto read = [&]() -> unsigned char { return atEnd() ? 26 : static_cast<unsigned char>(bytes[pos++]); };
    bool found = false;
    std::string title;
    int counter = 0;
    for (;;) {
        if (atEnd())
            break;
        const unsigned char c = read();
        if (++counter == 10000)
            break;
        if (c != '<')
            continue;
        bool matched = true;
        for (const char expected : std::string("TITLE>")) {
            unsigned char x = read();
            if (x >= 'a' && x <= 'z')
                x = static_cast<unsigned char>(x - 32);
            if (x != static_cast<unsigned char>(expected)) {
                matched = false;
                break;
            }
        }
        if (!matched)
            continue;
        found = true;
        for (;;) {
            const unsigned char t = read();
            title += static_cast<char>(t);
            if (title.size() >= core::TitleScanner::kTitleBound)
                return std::nullopt;
            if (atEnd())
                found = false;
            if (t == '<' || atEnd())
                break;
        }
    }
    return found ? std::optional<std::string>(title) : std::nullopt;
}

}  // namespace ondrilo::test
