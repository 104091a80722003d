#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace support {

/// Overwrites memory in a way the optimiser cannot drop.
void wipe(void* memory, std::size_t size) noexcept;

/// A PIN or a password. Its memory is wiped when it is replaced or destroyed, and it has no text or JSON form, so it
/// cannot reach a log or a reply by accident.
class Secret {
public:
    Secret() = default;
    explicit Secret(std::string_view characters) : characters_(characters.begin(), characters.end()) {}
    Secret(const Secret&) = default;
    Secret(Secret&&) noexcept = default;
    Secret& operator=(Secret other) noexcept {
        characters_.swap(other.characters_);
        return *this;
    }
    ~Secret() { wipe(characters_.data(), characters_.size()); }

    std::string_view reveal() const { return {characters_.data(), characters_.size()}; }
    std::size_t size() const { return characters_.size(); }
    bool empty() const { return characters_.empty(); }
    bool operator==(const Secret&) const = default;

private:
    // Not a std::string: a short one lives inside the object and leaves a copy behind when it is moved.
    std::vector<char> characters_;
};

/// What logs and reports show in place of a secret.
inline constexpr std::string_view MASK = "****";

} // namespace support
