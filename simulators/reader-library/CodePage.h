#pragma once

#include <string>
#include <string_view>

namespace reader_simulator {

/// The library keeps its texts in one code page, WINDOWS-1252, as the programs that call it expect. From UTF-8, with
/// "?" for a character that the code page lacks or a broken sequence.
std::string toWindows1252(std::string_view utf8);

} // namespace reader_simulator
