/*
 * Gives tests paths into the source tree and objects that change something outside themselves in
 * their constructor and undo it in their destructor. Environment, file size limit and log observer
 * belong to the whole process, so objects of one kind that overlap have to end in reverse order.
 */
#include "common/TestSupport.h"

#include "platform/Files.h"
#include "platform/System.h"

#include <csignal>
#include <cstdlib>
#include <random>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#endif

namespace fs = std::filesystem;

namespace test {
namespace {

void setEnvironment(const std::string& name, const support::Text& value) {
#ifdef _WIN32
    // Through the C runtime, which keeps a copy of its own that getenv reads; an empty value removes.
    _wputenv_s(platform::toPath(name).c_str(), value ? platform::toPath(*value).c_str() : L"");
#else
    // Null removes the variable, while an empty text leaves it set but empty, which Windows cannot
    // express.
    if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
    else
        ::unsetenv(name.c_str());
#endif
}

} // namespace

fs::path fixture(std::string_view name) {
    return fs::path(SOURCES_FOLDER) / "tests/fixtures" / name;
}

fs::path source(std::string_view name) {
    return fs::path(SOURCES_FOLDER) / name;
}

TemporaryFolder::TemporaryFolder() {
#ifdef _WIN32
    std::random_device random;
    for (;;) {
        const fs::path name = fs::temp_directory_path() / ("orvala-test-" + std::to_string(random()));
        // Creation fails if the name exists, so two runs cannot share a folder; a taken name leads
        // to another draw, any other error is thrown.
        if (CreateDirectoryW(name.c_str(), nullptr)) {
            path_ = fs::canonical(name);
            return;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), platform::toUtf8(name));
    }
#else
    // mkdtemp writes the name it chose over the six X, so it needs this writable string.
    std::string name = fs::temp_directory_path() / "orvala-test-XXXXXX";
    if (!::mkdtemp(name.data()))
        throw std::system_error(errno, std::generic_category(), name);
    // Resolves links in the temporary path, so that it compares equal to paths the tested code has
    // resolved.
    path_ = fs::canonical(name);
#endif
}

TemporaryFolder::~TemporaryFolder() {
    // With an error code remove_all does not throw for a file it cannot delete; an exception
    // leaving a destructor would end the process.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

fs::path TemporaryFolder::write(const fs::path& name, std::string_view content) const {
    const fs::path file = path_ / name;
    fs::create_directories(file.parent_path());
    platform::replaceFile(file, content);
    return file;
}

// The old value is read before the body sets the new one, and through name_, which therefore has
// to stay declared before previous_.
ScopedEnvironment::ScopedEnvironment(std::string name, const support::Text& value)
    : name_(std::move(name)), previous_(platform::environmentVariable(name_)) {
    setEnvironment(name_, value);
}

ScopedEnvironment::~ScopedEnvironment() {
    setEnvironment(name_, previous_);
}

#ifdef _WIN32
FullDisk::FullDisk(std::size_t) {
    throw std::logic_error("no full disk on Windows");
}

FullDisk::~FullDisk() = default;
#else
FullDisk::FullDisk(std::size_t bytes) {
    // The header stores the limits as size_t, to do without the system's header; this guards that
    // they fit.
    static_assert(sizeof(rlim_t) == sizeof(std::size_t));
    // By default this signal kills the process; ignored, it lets the write fail with an error. The
    // destructor does not restore its handling.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    previous_[0] = limit.rlim_cur;
    previous_[1] = limit.rlim_max;
    // Just the soft limit is lowered: an unprivileged process could not raise the hard one again.
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

FullDisk::~FullDisk() {
    const rlimit limit{previous_[0], previous_[1]};
    ::setrlimit(RLIMIT_FSIZE, &limit);
}
#endif

LogCapture::LogCapture(support::LogLevel level) {
    support::logging::setLevels({{"root", level}});
    // The observer holds this object's address, so it has to be removed before the object goes.
    support::logging::observe([this](support::LogLevel lineLevel, std::string_view message) {
        constexpr const char* names[] = {"TRACE ", "DEBUG ", "INFO ", "WARN ", "ERROR "};
        const support::MutexLock lock(mutex_);
        lines_.push_back(names[static_cast<int>(lineLevel)] + std::string(message));
    });
}

LogCapture::~LogCapture() {
    // Comes first, so that lines logged from here on are no longer sent to this object. The levels
    // are then reset, not put back to what they were before.
    support::logging::observe({});
    support::logging::setLevels({});
}

std::vector<std::string> LogCapture::lines() const {
    const support::MutexLock lock(mutex_);
    return lines_;
}

std::string LogCapture::text() const {
    std::string text;
    // Goes through lines(), which copies under the lock and releases it, so the text is joined
    // without holding the mutex.
    for (const std::string& line : lines())
        text += line + '\n';
    return text;
}

} // namespace test
