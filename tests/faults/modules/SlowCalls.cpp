// The CPS simulator, but for the calls that look at the readers and the card, which first wait for as many
// milliseconds as the file that ORVALA_SLOW_CALLS names says: a middleware, or a reader driver, that takes its time.
#include "Simulator.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace {

CK_FUNCTION_LIST forwarded;
CK_FUNCTION_LIST functions;

void waitAsTold() {
    const char* file = std::getenv("ORVALA_SLOW_CALLS");
    long milliseconds = 0;
    if (file && (std::ifstream(file) >> milliseconds) && milliseconds > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

template <auto Member, class Function>
struct Slow;

template <auto Member, class... Arguments>
struct Slow<Member, CK_RV (*)(Arguments...)> {
    static CK_RV call(Arguments... arguments) {
        waitAsTold();
        return (forwarded.*Member)(arguments...);
    }
};

#define SLOW(name) functions.name = &Slow<&CK_FUNCTION_LIST::name, decltype(CK_FUNCTION_LIST::name)>::call

} // namespace

extern "C" __attribute__((visibility("default"))) CK_RV C_GetFunctionList(CK_FUNCTION_LIST_PTR_PTR list) {
    const CK_FUNCTION_LIST_PTR simulated = simulatorFunctions();
    if (!simulated)
        return CKR_GENERAL_ERROR;
    forwarded = functions = *simulated;
    SLOW(C_GetSlotList);
    SLOW(C_GetSlotInfo);
    SLOW(C_GetTokenInfo);
    SLOW(C_GetSessionInfo);
    SLOW(C_FindObjectsInit);
    SLOW(C_FindObjects);
    SLOW(C_GetAttributeValue);
    *list = &functions;
    return CKR_OK;
}
