#include "platform/Files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace platform {
namespace {

const fs::file_time_type startTime = fs::file_time_type::clock::now();

/// What replaceFile appends to the name: mkostemp's six letters and digits on POSIX, the process id on Windows.
bool isTemporarySuffix(std::string_view suffix) {
#ifdef _WIN32
    return !suffix.empty() && suffix.size() <= 10 &&
           std::ranges::all_of(suffix, [](unsigned char c) { return std::isdigit(c) != 0; });
#else
    return suffix.size() == 6 && std::ranges::all_of(suffix, [](unsigned char c) { return std::isalnum(c) != 0; });
#endif
}

} // namespace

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

fs::file_time_type processStartTime() {
    return startTime;
}

std::vector<fs::path> removeLeftoversOfReplace(const fs::path& path, fs::file_time_type before) noexcept {
    std::vector<fs::path> removed;
    try {
        // Where replaceFile writes them.
        const fs::path target = fs::weakly_canonical(path);
        // Without the file itself, a leftover may be the only copy of its content (a replace that failed half-way).
        if (!pathExists(target))
            return removed;
        const std::string prefix = toUtf8(target.filename()) + '.';
#ifdef _WIN32
        // The C runtime gives file times in whole seconds: a file of this start could look a little older than it.
        before -= std::chrono::seconds(2);
#endif
        std::error_code error;
        for (const fs::directory_entry& entry : fs::directory_iterator(target.parent_path(), error)) {
            const std::string name = toUtf8(entry.path().filename());
            if (!name.starts_with(prefix) || !isTemporarySuffix(std::string_view(name).substr(prefix.size())) ||
                entry.symlink_status(error).type() != fs::file_type::regular)
                continue;
            const fs::file_time_type written = entry.last_write_time(error);
            if (!error && written < before && fs::remove(entry, error))
                removed.push_back(entry.path());
        }
    } catch (const std::exception&) {
        // Only tidying: what cannot be listed or removed now is tried again at the next start.
    }
    return removed;
}

} // namespace platform
