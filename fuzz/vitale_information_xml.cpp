#include "support/Error.h"
#include "support/Json.h"
#include "vitale/internal/VitaleXmlMapper.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The record or the failure's message goes to the backend: dump throws on a text that is not valid UTF-8.
    try {
        support::toJson(vitale::internal::VitaleXmlMapper::readInformation(support::asText({data, size}))).dump();
    } catch (const support::Error& failure) {
        support::toJson(failure.message()).dump();
    }
    return 0;
}
