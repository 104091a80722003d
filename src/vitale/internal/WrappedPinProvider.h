#pragma once

#include "vitale/DialogProvider.h"

namespace vitale::internal {

/// All that the reader library tells of a CPS card's holder before the PIN is presented. Two holders alike in both
/// cannot be told apart.
struct Holder {
    std::string civility;
    std::string name;

    auto operator<=>(const Holder&) const = default;
};

/// Where the PIN of the CPS check comes from: the user, or the backend's login when the provider has no user to ask.
/// The backend's PIN belongs to the card that accepted it, and is never presented to another: it is forgotten at the
/// first sign that this card has left its reader, or that another holder's card stands there. Every question to the
/// user goes through it.
class WrappedPinProvider {
public:
    explicit WrappedPinProvider(DialogProvider& wrapped) : wrapped_(wrapped) {}

    DialogProvider& getWrapped() const { return wrapped_; }
    bool isSilent() const { return !wrapped_.canAskUser(); }

    /// For the card of that holder.
    std::optional<support::Secret> getPin(const support::Text& message, const Holder& holder) {
        if (!isSilent())
            return wrapped_.getPin(message);
        if (owner_ && owner_->holder != holder)
            forgetPin();
        return lastPin_;
    }
    /// Kept only where it will be used, for whichever card accepts it first.
    void setPin(support::Secret pin) {
        if (isSilent()) {
            lastPin_ = std::move(pin);
            owner_.reset();
        }
    }
    /// The card of the holder, in that reader (in the library's bytes), has accepted the PIN given.
    void accepted(const Holder& holder, const std::string& reader) {
        if (lastPin_)
            owner_ = Owner{holder, reader};
    }
    /// The library has told that the CPS card has left its reader, or that another stands there.
    void cardLeft() {
        if (owner_)
            forgetPin();
    }
    void forgetPin() {
        lastPin_.reset();
        owner_.reset();
    }

    /// A listing in which the reader of the card that accepted the PIN holds no CPS card tells that it has left.
    void setReaders(const std::vector<model::CardReaderInfo>& readers) {
        if (owner_ && std::none_of(readers.begin(), readers.end(), [this](const model::CardReaderInfo& reader) {
                return reader.resource == owner_->reader && mayHoldCps(reader.readerType);
            }))
            forgetPin();
        wrapped_.setReaders(readers);
    }
    bool waitUserAction(const std::string& message, model::CardType cardType) {
        return wrapped_.waitUserAction(message, cardType);
    }

private:
    struct Owner {
        Holder holder;
        std::string reader;
    };

    static bool mayHoldCps(const std::optional<model::ReaderType>& type) {
        using enum model::ReaderType;
        return type != PAS_DE_CARTE && type != TYPE_VITALE && type != AUTRE;
    }

    DialogProvider& wrapped_;
    std::optional<support::Secret> lastPin_;
    std::optional<Owner> owner_;
};

} // namespace vitale::internal
