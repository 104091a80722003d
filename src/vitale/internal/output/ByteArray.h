#pragma once

#include "support/Text.h"

namespace vitale::internal {

/// One output area of a library call: sized by the caller, then replaced by what the library wrote.
class ByteArray {
public:
    /// That many zero bytes. Throws std::invalid_argument for a negative size.
    explicit ByteArray(std::int32_t size);

    std::string_view getBytes() const { return octets_; }
    /// Decoded as UTF-8, without any NUL.
    std::string getString() const;
    /// Takes the first `size` bytes of `area`. Throws when that is negative or more than the area holds.
    void setBytes(std::span<const char> area, std::int32_t size);

private:
    std::string octets_;
};

} // namespace vitale::internal
