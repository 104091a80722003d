#pragma once

#include "vitale/providers/NoDialogProvider.h"

namespace vitale::internal {

/// Where the PIN of the CPS check comes from: the user, or the backend's login when the provider is the silent one.
class WrappedPinProvider {
public:
    explicit WrappedPinProvider(DialogProvider& wrapped) : wrapped_(wrapped) {}

    DialogProvider& getWrapped() const { return wrapped_; }
    bool isSilent() const { return dynamic_cast<const providers::NoDialogProvider*>(&wrapped_) != nullptr; }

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
