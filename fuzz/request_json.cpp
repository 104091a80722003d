/*
 * Parses arbitrary text as a request and aborts if writing and reading it back changes it.
 */
#include "agent/OrxAgentException.h"
#include "agent/model/OrxAgentRequest.h"
#include "support/Json.h"

using agent::OrxAgentRequest;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    OrxAgentRequest request;
    try {
        request = OrxAgentRequest::fromJson(support::asText({data, size}));
    } catch (const agent::OrxAgentException&) {
        // Only the first parse may refuse its input: the second stands outside the try, so an
        // exception there fails the run.
        return 0;
    }

    // All but the PIN survives being written and read again.
    const OrxAgentRequest again = OrxAgentRequest::fromJson(support::writeJson(support::toJson(request)));
    request.pin.reset();
    if (again != request)
        std::abort();
    return 0;
}
