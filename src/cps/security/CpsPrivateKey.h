/*
 * Describes a private key through an interface, and implements it for a card key that carries only
 * the alias by which the card operations find it.
 */
#pragma once

#include "cps/IgcZuzerAlias.h"
#include "support/Text.h"

namespace cps {

class PrivateKey {
public:
    // Also makes the type polymorphic, which the dynamic_cast in
    // CpsOperationSignature::engineInitSign needs.
    virtual ~PrivateKey() = default;

    virtual std::string getAlgorithm() const = 0;
    virtual std::string getFormat() const = 0;
    virtual support::Bytes getEncoded() const = 0;
};

/// Stands for a key on the card, which never leaves it.
class CpsPrivateKey final : public PrivateKey {
public:
    explicit CpsPrivateKey(IgcZuzerAlias alias) : alias_(alias) {}

    IgcZuzerAlias getAlias() const { return alias_; }
    std::string getAlgorithm() const override { return "RSA"; }
    std::string getFormat() const override { return "RAW"; }
    support::Bytes getEncoded() const override { return support::Bytes(256); }

private:
    IgcZuzerAlias alias_;
};

} // namespace cps
