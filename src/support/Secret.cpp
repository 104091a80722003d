/*
 * Wipes memory through OpenSSL, skipping empty ranges, whose pointer may be null.
 */
#include "support/Secret.h"

#include <openssl/crypto.h>

namespace support {

void wipe(void* memory, std::size_t size) noexcept {
    if (size > 0)
        OPENSSL_cleanse(memory, size);
}

} // namespace support
