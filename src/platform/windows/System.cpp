#include "platform/System.h"

#include "platform/Files.h"

#include <windows.h>

namespace platform {
namespace {

constexpr DWORD LONGEST_VALUE = 32768;

} // namespace

std::string osName() {
    return "Windows";
}

std::optional<std::string> environmentVariable(const std::string& name) {
    std::wstring value(LONGEST_VALUE, L'\0');
    SetLastError(ERROR_SUCCESS);
    value.resize(GetEnvironmentVariableW(toPath(name).c_str(), value.data(), LONGEST_VALUE));
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND)
        return std::nullopt;
    return toUtf8(value);
}

std::filesystem::path userHome() {
    return toPath(environmentVariable("USERPROFILE").value_or("C:\\"));
}

std::filesystem::path executablePath() {
    std::wstring path(LONGEST_VALUE, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), LONGEST_VALUE));
    return path;
}

} // namespace platform
