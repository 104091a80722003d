// The CPS simulator, but for C_Finalize, which never returns: a middleware that hangs as the process exits.
#include "Simulator.h"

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
    *list = &functions;
    return CKR_OK;
}
