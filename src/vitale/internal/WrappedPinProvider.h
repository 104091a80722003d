#pragma once

#include "vitale/DialogProvider.h"

namespace vitale::internal {

/// Where the PIN of the CPS check comes from: the user, or the backend's login when the provider has no user to ask.
/// The backend's PIN belongs to the holder whose card accepted it, and is never presented to another holder's card.
class WrappedPinProvider {
public:
    explicit WrappedPinProvider(DialogProvider& wrapped) : wrapped_(wrapped) {}

    DialogProvider& getWrapped() const { return wrapped_; }
    bool isSilent() const { return !wrapped_.canAskUser(); }

    /// For the card of that holder.
    std::optional<support::Secret> getPin(const support::Text& message, const std::string& holder) {
        if (!isSilent())
            return wrapped_.getPin(message);
        return owner_ && *owner_ != holder ? std::nullopt : lastPin_;
    }
    /// Kept only where it will be used, for whichever card accepts it first.
    void setPin(support::Secret pin) {
        if (isSilent()) {
            lastPin_ = std::move(pin);
            owner_.reset();
        }
    }
    /// The holder's card has accepted the PIN given.
    void accepted(const std::string& holder) {
        if (lastPin_)
            owner_ = holder;
    }
    void forgetPin() {
        lastPin_.reset();
        owner_.reset();
    }

private:
    DialogProvider& wrapped_;
    std::optional<support::Secret> lastPin_;
    std::optional<std::string> owner_;
};

} // namespace vitale::internal
