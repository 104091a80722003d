#pragma once

#include "vitale/DialogProvider.h"

namespace vitale::internal {

/// Where the PIN of the CPS check comes from: the user, or the backend's login when the provider has no user to ask.
class WrappedPinProvider {
public:
    explicit WrappedPinProvider(DialogProvider& wrapped) : wrapped_(wrapped) {}

    DialogProvider& getWrapped() const { return wrapped_; }
    bool isSilent() const { return !wrapped_.canAskUser(); }

    std::optional<support::Secret> getPin(const support::Text& message) {
        return isSilent() ? lastPin_ : wrapped_.getPin(message);
    }
    /// Kept only where it will be used.
    void setPin(support::Secret pin) {
        if (isSilent())
            lastPin_ = std::move(pin);
    }
    void forgetPin() { lastPin_.reset(); }

private:
    DialogProvider& wrapped_;
    std::optional<support::Secret> lastPin_;
};

} // namespace vitale::internal
