#include "platform/Files.h"

#include <cerrno>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace platform {

fs::path toPath(std::string_view utf8) {
#ifdef _WIN32
    return std::u8string(utf8.begin(), utf8.end());
#else
    return utf8;
#endif
}

std::string toUtf8(const fs::path& path) {
#ifdef _WIN32
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
#else
    return path.string();
#endif
}

fs::path absolutePath(const fs::path& path) {
    fs::path result;
    for (const fs::path& segment : path.is_absolute() ? path : fs::current_path() / path) {
        if (!segment.empty())
            result /= segment;
    }
    return result.make_preferred();
}

bool pathExists(const fs::path& path) noexcept {
    std::error_code ignored;
    return fs::exists(path, ignored);
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string content;
    char block[4096];
    while (in.read(block, sizeof block) || in.gcount() > 0)
        content.append(block, static_cast<std::size_t>(in.gcount()));
    if (!in.eof())
        throw std::system_error(errno, std::generic_category(), "cannot read " + toUtf8(path));
    return content;
}

} // namespace platform
