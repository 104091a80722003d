#include "common/TestSupport.h"

#include "platform/Files.h"
#include "platform/System.h"

#include <csignal>
#include <cstdlib>

namespace fs = std::filesystem;

namespace test {
namespace {

void setEnvironment(const std::string& name, const support::Text& value) {
    if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
    else
        ::unsetenv(name.c_str());
}

} // namespace

fs::path fixture(std::string_view name) {
    return fs::path(FIXTURES_FOLDER) / name;
}

TemporaryFolder::TemporaryFolder() {
    std::string name = fs::temp_directory_path() / "orvala-test-XXXXXX";
    if (!::mkdtemp(name.data()))
        throw std::system_error(errno, std::generic_category(), name);
    path_ = fs::canonical(name);
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

fs::path TemporaryFolder::write(const fs::path& name, std::string_view content) const {
    const fs::path file = path_ / name;
    fs::create_directories(file.parent_path());
    platform::replaceFile(file, content);
    return file;
}

ScopedEnvironment::ScopedEnvironment(std::string name, const support::Text& value)
    : name_(std::move(name)), previous_(platform::environmentVariable(name_)) {
    setEnvironment(name_, value);
}

ScopedEnvironment::~ScopedEnvironment() {
    setEnvironment(name_, previous_);
}

FullDisk::FullDisk(std::size_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    const rlimit limit{bytes, previous_.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

FullDisk::~FullDisk() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
}

LogCapture::LogCapture(support::LogLevel level) {
    support::logging::setLevels({{"root", level}});
    support::logging::observe([this](support::LogLevel lineLevel, std::string_view message) {
        constexpr const char* names[] = {"TRACE ", "DEBUG ", "INFO ", "WARN ", "ERROR "};
        const std::scoped_lock lock(mutex_);
        lines_.push_back(names[static_cast<int>(lineLevel)] + std::string(message));
    });
}

LogCapture::~LogCapture() {
    support::logging::observe({});
    support::logging::setLevels({});
}

std::vector<std::string> LogCapture::lines() const {
    const std::scoped_lock lock(mutex_);
    return lines_;
}

std::string LogCapture::text() const {
    std::string text;
    for (const std::string& line : lines())
        text += line + '\n';
    return text;
}

} // namespace test
