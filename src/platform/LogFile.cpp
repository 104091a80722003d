#include "platform/LogFaults.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace platform::logfile {
namespace {

struct Injected {
    std::mutex mutex;
    std::function<std::optional<std::errc>(Call)> fault;
    /// The write that follows one that failed partly.
    std::optional<std::errc> nextWrite;
};

Injected& injected() {
    static Injected instance;
    return instance;
}

/// Without a test, a call costs no lock.
std::atomic<bool> active{false};

} // namespace

File::File(File&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), path_(std::move(other.path_)), size_(other.size_),
      takeBackTo_(other.takeBackTo_) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, -1);
        path_ = std::move(other.path_);
        size_ = other.size_;
        takeBackTo_ = other.takeBackTo_;
    }
    return *this;
}

File::~File() {
    close();
}

File::operator bool() const noexcept {
    return handle_ != -1;
}

void injectFaults(std::function<std::optional<std::errc>(Call)> fault) {
    Injected& state = injected();
    const std::lock_guard lock(state.mutex);
    active = static_cast<bool>(fault);
    state.fault = std::move(fault);
    state.nextWrite.reset();
}

namespace faults {

std::optional<Fault> next(Call call) {
    if (!active.load(std::memory_order_relaxed))
        return std::nullopt;
    Injected& state = injected();
    const std::lock_guard lock(state.mutex);
    if (call == Call::WRITE && state.nextWrite)
        return Fault{*std::exchange(state.nextWrite, std::nullopt)};
    const std::optional<std::errc> error = state.fault ? state.fault(call) : std::nullopt;
    if (!error)
        return std::nullopt;
    if (call != Call::WRITE)
        return Fault{*error};
    state.nextWrite = error;
    return Fault{*error, true};
}

} // namespace faults
} // namespace platform::logfile
