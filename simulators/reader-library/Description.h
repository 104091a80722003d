#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace reader_simulator {

/// Numbered as in the library's reader records.
enum class Card { NONE, VITALE, CPS, OTHER };

/// What the description file says of the readers and the cards; README.md tells each member.
struct Hardware {
    struct Reader {
        /// In the library's code page.
        std::string name;
        Card card;
    };
    struct Cps {
        std::string serial;
        std::string pin;
        std::string name;
        std::string civility;
        std::string type;
        std::string expires;
        int wrongPins;
        int state;

        bool operator==(const Cps&) const = default;
    };
    struct Vitale {
        std::string xml;
        std::string identificationXml;
        int state;
    };

    std::string information;
    std::vector<Reader> readers;
    Cps cps;
    Vitale vitale;
    int waitMs;
};

/// What a call is made to answer in place of its own result.
struct Fault {
    std::optional<long> code;
    std::optional<int> length;
};

/// The description file, as the calls made since it was last replaced have changed it.
class Description {
public:
    /// Follows the file. True when it is another one. Throws when it cannot be read.
    bool refresh();

    const Hardware& hardware() const { return hardware_; }
    const std::string& journal() const { return journal_; }
    const std::string& pinChecks() const { return pinChecks_; }

    /// Counts a call of that function.
    Fault faultFor(std::string_view function);
    /// Applies the changes that are due after the call just counted. True when there was one.
    bool applyChanges(std::string_view function);

private:
    void load(const nlohmann::json& written);

    std::string path_;
    // Kept open so that the next file cannot be given the same inode.
    std::shared_ptr<std::FILE> file_;
    std::optional<std::uint64_t> identity_;
    bool loaded_ = false;

    nlohmann::json current_;
    nlohmann::json faults_;
    nlohmann::json changes_;
    std::map<std::string, long, std::less<>> calls_;
    Hardware hardware_{};
    std::string journal_;
    std::string pinChecks_;
};

} // namespace reader_simulator
