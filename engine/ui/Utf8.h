// UTF-8 as the UI reads and edits it: decoding that never fails (bad bytes read as U+FFFD) and the few
// edits a text field needs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace engine::Utf8 {

inline constexpr char32_t Replacement = 0xFFFD;

// The code point starting at `pos`, moving `pos` past it. A malformed sequence (stray continuation byte,
// overlong form, surrogate, beyond U+10FFFF, cut short) reads as Replacement and skips one byte.
// Requires pos < text.size().
char32_t Next(std::string_view text, std::size_t& pos);

// Number of code points, counting each malformed byte as one.
std::size_t Length(std::string_view text);

// Byte length of the first `count` code points (all of it when it has fewer).
std::size_t PrefixBytes(std::string_view text, std::size_t count);

// Removes the last code point; false when the text was empty.
bool PopBack(std::string& text);

void Append(std::string& text, char32_t codePoint);

} // namespace engine::Utf8
