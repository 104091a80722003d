#pragma once

#include <functional>
#include <vector>

namespace agent {

class Settings;

/// Listeners run in the order they subscribed, on the thread that publishes.
template <class... Arguments>
class Event {
public:
    void subscribe(std::function<void(Arguments...)> listener) { listeners_.push_back(std::move(listener)); }

    void publish(Arguments... arguments) const {
        for (const auto& listener : listeners_)
            listener(arguments...);
    }

private:
    std::vector<std::function<void(Arguments...)>> listeners_;
};

/// The life-cycle events of the components. For the main thread only.
struct ApplicationContext {
    Event<Settings&> environmentPrepared;
    /// With the local port.
    Event<int> webServerInitialized;
    Event<> contextClosed;

    void close() const { contextClosed.publish(); }
};

} // namespace agent
