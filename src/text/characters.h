#pragma once
// Bytes read as characters, the one rule both the order of names and the
// window's display follow: UTF-8 where it is valid, and every other byte as
// the Latin-1 character of that byte, so no name is ever unreadable.

#include <cstddef>
#include <string_view>

namespace ondrilo::text {

// The length of the valid UTF-8 sequence at bytes[i], its code point in
// `cp`; 0 when no valid sequence starts there.
std::size_t utf8Sequence(std::string_view bytes, std::size_t i, char32_t& cp);

// The character at bytes[i], moving i past it.
char32_t nextCharacter(std::string_view bytes, std::size_t& i);

// The first bytes, at most `limit`, ending at a character's end: never in
// the middle of a valid UTF-8 sequence.
std::string_view cutAtCharacter(std::string_view bytes, std::size_t limit);

}  // namespace ondrilo::text
