#include "vitale/internal/output/ByteArray.h"

#include <stdexcept>

namespace vitale::internal {
namespace {

std::size_t checkedSize(std::int32_t size) {
    if (size < 0)
        throw std::invalid_argument("La taille du tableau doit positive");
    return static_cast<std::size_t>(size);
}

} // namespace

ByteArray::ByteArray(std::int32_t size) : octets_(checkedSize(size), '\0') {}

std::string ByteArray::getString() const {
    std::string text = support::toValidUtf8(octets_);
    std::erase(text, '\0');
    return text;
}

void ByteArray::setBytes(std::span<const char> area, std::int32_t size) {
    const std::size_t count = checkedSize(size);
    if (count > area.size())
        throw std::out_of_range("La taille demandée dépasse celle de la zone");
    octets_.assign(area.data(), count);
}

} // namespace vitale::internal
