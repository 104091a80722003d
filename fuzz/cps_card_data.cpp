#include "cps/asn1/ASN1toCpsConverter.h"
#include "cps/asn1/BerReader.h"
#include "support/Error.h"
#include "support/Json.h"

// The input is the value of every data object of a card.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using cps::CpsObjectNames;
    if (const auto element = cps::readBer({data, size}))
        element->dump();
    try {
        const auto fields = cps::ASN1Decoder::read({data, size});
        cps::ASN1toCpsConverter::CardObjects objects{{name(CpsObjectNames::CPS_ACTIVITY_XY_PS, 1), fields}};
        for (const std::string_view label : support::enumNames<CpsObjectNames>)
            objects.emplace(label, fields);
        // Unlike the agent's writer, a plain dump throws on a text that is not UTF-8.
        support::toJson(cps::ASN1toCpsConverter::convert(objects)).dump();
    } catch (const support::Error&) {
    }
    return 0;
}
