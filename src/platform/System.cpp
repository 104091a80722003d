#include "platform/System.h"

#include <algorithm>
#include <cctype>

namespace platform {

const OperatingSystem& OperatingSystem::current() {
    static const OperatingSystem system{osName(), sizeof(void*) == 4};
    return system;
}

std::string OperatingSystem::lowerCaseName() const {
    std::string lower = name;
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

bool OperatingSystem::nameContains(std::string_view lowerCaseText) const {
    return lowerCaseName().find(lowerCaseText) != std::string::npos;
}

} // namespace platform
