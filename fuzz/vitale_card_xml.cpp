#include "support/Json.h"
#include "vitale/internal/VitaleXmlMapper.h"
#include "vitale/utils/VitalePopulator.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        vitale::model::CardVitaleInfo card{
            .data = vitale::internal::VitaleXmlMapper::readCard(support::asText({data, size}))};
        vitale::utils::VitalePopulator([](auto, const std::string& code, auto) { return code; }).populate(card);
        // Throws, and so fails the run, on a text that is not valid UTF-8.
        support::toJson(card).dump();
    } catch (const support::Error&) {
    }
    return 0;
}
