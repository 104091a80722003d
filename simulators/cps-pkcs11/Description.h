#pragma once

// What the description file says; README.md gives its format. Reading one throws on anything it does not know.

#include "KeyPair.h"

#include <map>
#include <optional>
#include <p11-kit/pkcs11.h>

namespace cps_simulator {

struct CardDescription {
    struct Certificate {
        std::string label;
        std::string key;
        std::optional<Bytes> value;
        bool operator==(const Certificate&) const = default;
    };

    std::string id;
    std::string pin;
    int triesLeft = 0;
    /// As the token's information gives them; the card judges the PIN alone.
    CK_ULONG minPinLength = 0;
    CK_ULONG maxPinLength = 0;
    std::string holder;
    /// By label; an object may be there and have no value.
    std::map<std::string, std::optional<Bytes>> objects;
    std::vector<std::string> keys;
    std::vector<Certificate> certificates;

    bool operator==(const CardDescription&) const = default;
};

struct ReaderDescription {
    CK_SLOT_ID id = 0;
    std::string name;
    bool pinPad = false;
    bool keepsSessions = false;
    std::optional<CardDescription> card;
};

struct Fault {
    std::string call;
    long nth = 1;
    long times = 1; ///< Negative for ever.
    CK_SLOT_ID reader = 0;
    bool changesCard = false;
    std::optional<CardDescription> card;
    bool logout = false;
    CK_RV answer = CKR_OK; ///< CKR_OK lets the call go on.
    long seen = 0;

    /// Counts a call of its function and says whether it is hit.
    bool strikes() { return ++seen >= nth && (times < 0 || seen < nth + times); }
};

struct Description {
    std::vector<ReaderDescription> readers;
    std::vector<Fault> faults;
    std::string log;
};

/// Watches the file that ORVALA_CPS_SIMULATOR names.
class DescriptionFile {
public:
    /// The variable names another file than at the last `readIfReplaced`.
    bool hasMoved() const;
    std::optional<Description> readIfReplaced();

private:
    std::optional<std::string> path_;
    /// Held open so that its inode is not reused: a replacement then always shows, however quick and alike.
    std::shared_ptr<std::FILE> file_;
    std::optional<std::uint64_t> identity_;
};

} // namespace cps_simulator
