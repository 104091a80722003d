#pragma once

#include <string>
#include <string_view>

namespace support {

/// The text without the "user:password@" of any URL in it, for whatever is logged or shown.
std::string withoutUserInfo(std::string_view text);

} // namespace support
