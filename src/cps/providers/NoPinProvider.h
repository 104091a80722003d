#pragma once

#include "cps/PinProvider.h"

namespace cps {

/// For unattended set-ups: it never has a PIN, and turns the errors that only a user could mend into typed failures.
class NoPinProvider final : public PinProvider {
public:
    NoPinProvider();

    std::optional<support::Secret> getPin() override;
    void showError(std::optional<Errors> kind, const support::Text& message) override;
};

} // namespace cps
