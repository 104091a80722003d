#include "support/ProcessProperties.h"

#include "platform/Files.h"
#include "platform/System.h"

namespace support {

ProcessProperties& ProcessProperties::instance() {
    static ProcessProperties properties;
    return properties;
}

ProcessProperties::ProcessProperties() {
    set("os.name", platform::osName());
    set("user.dir", platform::toUtf8(platform::absolutePath({})));
    set("user.home", platform::toUtf8(platform::userHome()));
}

Text ProcessProperties::get(const std::string& key) const {
    const MutexLock lock(mutex_);
    const auto entry = entries_.find(key);
    return entry == entries_.end() ? Text() : entry->second.value;
}

bool ProcessProperties::isFromLink(const std::string& key) const {
    const MutexLock lock(mutex_);
    const auto entry = entries_.find(key);
    return entry != entries_.end() && entry->second.source == Source::LINK;
}

void ProcessProperties::set(const std::string& key, std::string value, Source source) {
    const MutexLock lock(mutex_);
    entries_[key] = {std::move(value), source};
}

std::map<std::string, std::string> ProcessProperties::all() const {
    const MutexLock lock(mutex_);
    std::map<std::string, std::string> values;
    for (const auto& [key, entry] : entries_)
        values.emplace(key, entry.value);
    return values;
}

} // namespace support
