#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vitale::internal {

enum class Charset { ISO_8859_1, ISO_8859_15, WINDOWS_1252 };

/// To UTF-8.
std::string decode(std::string_view bytes, Charset charset);

/// From UTF-8, ended by a NUL, with "?" for what the code page lacks. Leaves no other copy of a PIN in memory.
std::vector<char> encodeWindows1252(std::string_view text);

} // namespace vitale::internal
