#pragma once

#include "support/Text.h"

#include <map>

namespace cps {

/// Decodes a card data object: an application element whose context-specific tags number its fields.
class ASN1Decoder {
public:
    /// A primitive field has `bytes`; a composite one has `sons` instead, in the order they were met.
    struct ASN1Entry {
        std::optional<support::Bytes> bytes{};
        std::vector<std::pair<std::int32_t, ASN1Entry>> sons{};

        /// In lower case.
        support::Text getHex() const;
        support::Text getChars() const;
        /// Below 10 the hexadecimal text, leading zeros included; from 10 up the decimal one. Throws support::Error
        /// for zero bytes or a value beyond 31 bits.
        support::Text getDeci() const;

        std::string toString() const;
        /// The order of the sons does not count.
        bool operator==(const ASN1Entry& other) const;
    };

    using FieldMap = std::map<std::int32_t, ASN1Entry>;

    /// An unreadable object gives a warning and no field. Throws support::Error for a composite field that holds
    /// anything but numbered byte strings.
    static FieldMap read(std::span<const std::uint8_t> value);

    /// Keeps the printable ASCII characters only.
    static std::string bytesToCharsString(std::span<const std::uint8_t> bytes);
    /// Empty runs are kept.
    static std::vector<support::Bytes> split(std::span<const std::uint8_t> bytes, std::uint8_t delimiter);
};

} // namespace cps
