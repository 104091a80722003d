#include "platform/System.h"

#include "platform/Files.h"
#include "platform/Process.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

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

std::string startLockName() {
    // FNV-1a: the name must not change with the library that computes it.
    std::uint64_t hash = 14695981039346656037U;
    for (const char c : toUtf8(executablePath())) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211U;
    }
    char name[40];
    std::snprintf(name, sizeof name, "orvala-zuzer-start-%016llx", static_cast<unsigned long long>(hash));
    return name;
}

} // namespace platform
