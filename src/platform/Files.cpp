#include "platform/Files.h"
#include "platform/Reading.h"
#include "platform/Rewrite.h"

#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace platform {
namespace {

const fs::file_time_type startTime = fs::file_time_type::clock::now();

/// Beyond this, links that lead on to links are a loop.
constexpr int MAX_LINKS = 40;

bool isLink(const fs::path& path) {
    std::error_code error;
    return fs::symlink_status(path, error).type() == fs::file_type::symlink;
}

} // namespace

namespace rewrite {

bool isTemporarySuffix(std::string_view suffix) {
    return suffix.size() == SUFFIX_LENGTH && suffix.find_first_not_of(SUFFIX_LETTERS) == std::string_view::npos;
}

fs::path targetOf(const fs::path& path) {
    fs::path file = absolutePath(path);
    for (int links = 0; isLink(file); ++links) {
        // Whoever can change the link chooses which file the rewrite replaces.
        if (othersMayChange(file))
            throw std::system_error(std::make_error_code(std::errc::operation_not_permitted),
                                    "cannot write " + toUtf8(path) + ", a link that another user can change");
        if (links == MAX_LINKS)
            throw std::system_error(std::make_error_code(std::errc::too_many_symbolic_link_levels),
                                    "cannot write " + toUtf8(path));
        file = absolutePath(file.parent_path() / fs::read_symlink(file));
    }
    return fs::weakly_canonical(file);
}

} // namespace rewrite

namespace reading {
namespace {

/// The reason alone: the error code's own text would add nothing to it.
class Refusal : public std::system_error {
public:
    Refusal(std::errc code, std::string message) : std::system_error(std::make_error_code(code)), message_(message) {}
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

std::string sizeText(std::size_t bytes) {
    constexpr std::size_t MIB = std::size_t{1} << 20;
    return bytes % MIB == 0 ? std::to_string(bytes / MIB) + " MiB" : std::to_string(bytes) + " bytes";
}

} // namespace

void refuseNonFile(const fs::path& path, std::string_view kind) {
    throw Refusal(std::errc::invalid_argument, toUtf8(path) + " is not a file: it is " + std::string(kind));
}

void refuseMissing(const fs::path& path) {
    throw Refusal(std::errc::no_such_file_or_directory, toUtf8(path) + " is missing");
}

void refuseTooLarge(const fs::path& path, std::size_t limit) {
    throw Refusal(std::errc::file_too_large,
                  toUtf8(path) + " is larger than " + sizeText(limit) + ", more than such a file ever holds");
}

} // namespace reading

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

fs::file_time_type processStartTime() {
    return startTime;
}

std::vector<fs::path> removeLeftoversOfReplace(const fs::path& path, fs::file_time_type before) noexcept {
    std::vector<fs::path> removed;
    try {
        // Only beside the file itself, never where a link leads: whoever planted the link would choose what goes.
        const fs::path file = absolutePath(path);
        // Without the file itself, a leftover may be the only copy of its content (a replace that failed half-way).
        if (!pathExists(file))
            return removed;
        const std::string prefix = toUtf8(file.filename()) + '.';
#ifdef _WIN32
        // The C runtime gives file times in whole seconds: a file of this start could look a little older than it.
        before -= std::chrono::seconds(2);
#endif
        std::error_code error;
        for (const fs::directory_entry& entry : fs::directory_iterator(file.parent_path(), error)) {
            const std::string name = toUtf8(entry.path().filename());
            if (!name.starts_with(prefix) ||
                !rewrite::isTemporarySuffix(std::string_view(name).substr(prefix.size())) ||
                entry.symlink_status(error).type() != fs::file_type::regular || !rewrite::isOwnFile(entry.path()))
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
