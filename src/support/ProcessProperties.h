#pragma once

#include "support/Mutex.h"
#include "support/Text.h"

#include <map>
#include <string>

namespace support {

/// Key=value pairs of the process: the facts of the platform ("user.dir", "user.home", "os.name"), the -Dkey=value
/// launch arguments and the pairs of a launch link. Thread-safe.
class ProcessProperties {
public:
    /// The value of a link comes from outside, so the settings never expand placeholders in it.
    enum class Source { LOCAL, LINK };

    /// The one set of the running agent. Tests make their own.
    static ProcessProperties& instance();

    /// Starts with the facts of the platform.
    ProcessProperties();

    Text get(const std::string& key) const EXCLUDES(mutex_);
    bool isFromLink(const std::string& key) const EXCLUDES(mutex_);
    void set(const std::string& key, std::string value, Source source = Source::LOCAL) EXCLUDES(mutex_);
    std::map<std::string, std::string> all() const EXCLUDES(mutex_);

private:
    struct Entry {
        std::string value;
        Source source;
    };

    mutable Mutex mutex_;
    std::map<std::string, Entry> entries_ GUARDED_BY(mutex_);
};

} // namespace support
