// Help text for the tables of registered flags and driver commands: each entry's spelling in one column,
// its one line of help in the next, so that the two lists read alike.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace app {

// One line per row: `indent`, the left text padded to the widest left text plus two spaces, the right
// text, '\n'.
std::string HelpColumns(const std::vector<std::pair<std::string, std::string_view>>& rows,
                        std::string_view indent);

} // namespace app
