/*
 * Reads and edits UTF-8 held in plain byte strings, with no state between calls. Length,
 * PrefixBytes and PopBack all step with Next, so they agree on where a code point ends. Next moves
 * pos forward on every path, which is what ends the loops in Length and PrefixBytes.
 */
#include "engine/ui/Utf8.h"

namespace engine::Utf8 {

char32_t Next(std::string_view text, std::size_t& pos) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    std::size_t extra;
    char32_t cp;
    char32_t minimum;
    // The lead byte's high bits give the sequence length and its low bits start the code point.
    // minimum is the smallest value needing that length: C0 80 decodes to 0, below 0x80, and is
    // refused as overlong.
    if ((lead & 0xE0) == 0xC0) {
        extra = 1, cp = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, cp = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, cp = lead & 0x07, minimum = 0x10000;
    } else {
        ++pos;
        return Replacement;
    }
    // The sequence's last byte is at pos + extra, so this keeps the reads below inside the text.
    if (pos + extra >= text.size()) {
        ++pos;
        return Replacement;
    }
    for (std::size_t i = 1; i <= extra; ++i) {
        unsigned char c = byte(pos + i);
        if ((c & 0xC0) != 0x80) {
            // Skips the lead alone, since the byte that broke the sequence may start a valid one.
            ++pos;
            return Replacement;
        }
        // E2 82 AC grows from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (c & 0x3F);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return Replacement;
    }
    pos += extra + 1;
    return cp;
}

std::size_t Length(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t pos = 0; pos < text.size(); ++n)
        Next(text, pos);
    return n;
}

std::size_t PrefixBytes(std::string_view text, std::size_t count) {
    std::size_t pos = 0;
    for (std::size_t n = 0; n < count && pos < text.size(); ++n)
        Next(text, pos);
    return pos;
}

bool PopBack(std::string& text) {
    if (text.empty()) return false;
    // Step back over continuation bytes to the lead byte, but never further than one sequence can be:
    // a malformed tail then loses one byte, as it was read.
    std::size_t start = text.size() - 1;
    std::size_t limit = text.size() >= 4 ? text.size() - 4 : 0;
    while (start > limit && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
        --start;
    std::size_t pos = start;
    Next(text, pos);
    // Reaching the end means the tail was one whole sequence: for 61 C3 A9, start is 1 and one
    // byte remains. For the cut-short E2 82, Next stops at 1, so just the last byte goes.
    text.resize(pos == text.size() ? start : text.size() - 1);
    return true;
}

void Append(std::string& text, char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = Replacement;
    if (cp < 0x80) {
        text += static_cast<char>(cp);
    } else if (cp < 0x800) {
        text += static_cast<char>(0xC0 | (cp >> 6));
        text += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        text += static_cast<char>(0xE0 | (cp >> 12));
        text += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (cp >> 18));
        text += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace engine::Utf8
