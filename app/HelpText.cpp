/*
 * Lays rows out in two passes, since the widest left text must be known before the first line is
 * padded.
 */
#include "app/HelpText.h"

#include <algorithm>

namespace app {

std::string HelpColumns(const std::vector<std::pair<std::string, std::string_view>>& rows,
                        std::string_view indent) {
    std::size_t width = 0;
    for (const auto& row : rows)
        width = std::max(width, row.first.size());
    std::string text;
    for (const auto& [left, right] : rows) {
        text += indent;
        text += left;
        // The width is at least left.size(), so this unsigned count cannot wrap: widest 10, left 6
        // gives 6 spaces.
        text.append(width + 2 - left.size(), ' ');
        text += right;
        text += '\n';
    }
    return text;
}

} // namespace app
