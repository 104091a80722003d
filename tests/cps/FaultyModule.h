#pragma once

#include "common/TestSupport.h"

namespace test {

/// The module of tests/cps/FaultyPkcs11.cpp, forwarding to another one, while it lives.
class FaultyModule {
public:
    static std::string modulePath();

    explicit FaultyModule(const std::string& target);

    /// From the next call on: "slot-count" or "mechanism-count" (a count of 2^31), "endless-search" (every batch of
    /// C_FindObjects for more than one object full), "empty-signature" or "long-signature" (C_Sign or C_SignFinal
    /// answering CKR_OK with a length of 0, or past the buffer), "nul-description" or "control-description" (a slot
    /// description ended by a NUL and other bytes, or holding a line feed, an escape sequence, DEL and a C1 control),
    /// "no-pin-lengths", "crossed-pin-lengths" or "unavailable-pin-lengths" (C_GetTokenInfo giving PIN lengths of 0,
    /// the card's swapped, or CK_UNAVAILABLE_INFORMATION). Empty for none.
    void misbehave(std::string_view fault);

private:
    TemporaryFolder folder_;
    ScopedEnvironment target_;
    ScopedEnvironment fault_;
};

} // namespace test
