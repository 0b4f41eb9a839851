#pragma once
// The only case folding core does: the ASCII letters, byte by byte. Names
// are bytes in no known encoding, so nothing else may change case.

namespace ondrilo::core {

inline unsigned char asciiLower(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

inline unsigned char asciiUpper(unsigned char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

}  // namespace ondrilo::core
