// The CPS simulator, but for C_Finalize, which never returns: a middleware that hangs as the process exits. With
// ORVALA_HANG_AT_INITIALIZE set, C_Initialize never returns either: a middleware that holds the start.
#include "Simulator.h"

#include <cstdlib>
#include <unistd.h>

namespace {

CK_FUNCTION_LIST functions;

CK_RV hang(CK_VOID_PTR) {
    for (;;)
        ::pause();
}

} // namespace

extern "C" __attribute__((visibility("default"))) CK_RV C_GetFunctionList(CK_FUNCTION_LIST_PTR_PTR list) {
    const CK_FUNCTION_LIST_PTR forwarded = simulatorFunctions();
    if (!forwarded)
        return CKR_GENERAL_ERROR;
    functions = *forwarded;
    functions.C_Finalize = hang;
    if (std::getenv("ORVALA_HANG_AT_INITIALIZE"))
        functions.C_Initialize = hang;
    *list = &functions;
    return CKR_OK;
}
