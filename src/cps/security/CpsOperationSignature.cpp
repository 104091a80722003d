/*
 * Collects a message piece by piece and passes it whole to the card operations for signing. The
 * order is engineInitSign, any number of engineUpdate calls, then engineSign.
 */
#include "cps/security/CpsOperationSignature.h"

#include "support/Log.h"

#include <stdexcept>

namespace cps {
namespace {

const support::Logger logger{"fr.dizirizadev.cps.security.CpsOperationSignature"};

} // namespace

void CpsOperationSignature::engineInitSign(const PrivateKey& key) {
    logger.debug("engineInitSign({})", key.getAlgorithm());
    const auto* cardKey = dynamic_cast<const CpsPrivateKey*>(&key);
    // Thrown before any state changes, so a refused key leaves the former alias and message in
    // place.
    if (!cardKey)
        throw std::invalid_argument("privatekey should be an instance of CpsPrivateKey");
    alias_ = cardKey->getAlias();
    message_.clear();
}

void CpsOperationSignature::engineUpdate(std::uint8_t byte) {
    logger.trace("engineUpdate({})", support::toString(byte));
    // The span over the local byte is enough, since the other overload copies it before returning.
    engineUpdate({&byte, 1}, 0, 1);
}

void CpsOperationSignature::engineUpdate(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t length) {
    logger.debug("engineUpdate({}, {}, {})", bytes.size(), offset, length);
    if (logger.isEnabled(support::LogLevel::Trace))
        logger.trace("engineUpdate({})", support::toString(support::Bytes(bytes.begin(), bytes.end())));
    // Compared by subtraction because `offset + length` could wrap around. For 10 bytes and offset
    // 4, a length up to 6 passes; offset 10 with length 0 is valid and adds nothing.
    if (offset > bytes.size() || length > bytes.size() - offset)
        throw std::out_of_range("offset and length should lie within the array");
    const auto piece = bytes.subspan(offset, length);
    message_.insert(message_.end(), piece.begin(), piece.end());
}

support::Bytes CpsOperationSignature::engineSign() {
    logger.debug("engineSign({})", message_.size());
    if (logger.isEnabled(support::LogLevel::Trace))
        logger.trace("engineSign({})", support::toString(message_));
    if (!alias_)
        throw std::logic_error("engineInitSign should be called first");
    // The locked pointer keeps the operations alive until the signature is done.
    const auto operations = operations_.lock();
    if (!operations)
        throw support::Error("Le module CPS n'est pas chargé.");

    support::Bytes signature = operations->sign(*alias_, message_, algorithm_);
    // Cleared only on success: if sign throws, the message is kept for another engineSign. The
    // alias stays either way, so a next message needs no new engineInitSign.
    message_.clear();
    return signature;
}

} // namespace cps
