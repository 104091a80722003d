/*
 * Hands out a PKCS#11 function table whose entries lead to a single in-process simulator. Each
 * served entry forwards its arguments through Simulator::serve, which locks, logs and turns
 * exceptions into a CK_RV, so none of that is repeated here. The entries not served share one body
 * that answers CKR_FUNCTION_NOT_SUPPORTED. Both the simulator and the table are static locals,
 * built when first needed and kept from then on.
 */
#include "Simulator.h"

// The header declares the entry points without saying that they are exported; on Windows, exports.def says it.
#ifndef _WIN32
extern "C" __attribute__((visibility("default"))) CK_RV C_GetFunctionList(CK_FUNCTION_LIST** list);
#endif

namespace cps_simulator {
namespace {

/// Never destroyed: its keys could not be freed at exit, once OpenSSL has shut down.
Simulator& simulator() {
    static Simulator* const instance = new Simulator;
    return *instance;
}

// A generic lambda without captures converts to a function pointer of any signature, so one body
// fits entries with different parameters.
template <class... Functions>
void leaveUnsupported(Functions&... functions) {
    ((functions = [](auto...) -> CK_RV { return CKR_FUNCTION_NOT_SUPPORTED; }), ...);
}

CK_FUNCTION_LIST makeFunctionList() {
    // Starts with null pointers: an entry named neither under SERVE nor in leaveUnsupported would
    // stay null, and calling it would crash the caller.
    CK_FUNCTION_LIST list{};
    list.version = {CRYPTOKI_VERSION_MAJOR, CRYPTOKI_VERSION_MINOR};
    list.C_GetFunctionList = C_GetFunctionList;

// The name is passed as text too, since faults are matched and calls are logged by it.
#define SERVE(name)                                                                                                    \
    list.name = [](auto... arguments) -> CK_RV { return simulator().serve<&Simulator::name>(#name, arguments...); }
    SERVE(C_Initialize);
    SERVE(C_Finalize);
    SERVE(C_GetInfo);
    SERVE(C_GetSlotList);
    SERVE(C_GetSlotInfo);
    SERVE(C_GetTokenInfo);
    SERVE(C_GetMechanismList);
    SERVE(C_GetMechanismInfo);
    SERVE(C_OpenSession);
    SERVE(C_CloseSession);
    SERVE(C_CloseAllSessions);
    SERVE(C_GetSessionInfo);
    SERVE(C_Login);
    SERVE(C_Logout);
    SERVE(C_FindObjectsInit);
    SERVE(C_FindObjects);
    SERVE(C_FindObjectsFinal);
    SERVE(C_GetAttributeValue);
    SERVE(C_SignInit);
    SERVE(C_Sign);
    SERVE(C_SignUpdate);
    SERVE(C_SignFinal);
#undef SERVE

    leaveUnsupported(
        list.C_InitToken, list.C_InitPIN, list.C_SetPIN, list.C_GetOperationState, list.C_SetOperationState,
        list.C_CreateObject, list.C_CopyObject, list.C_DestroyObject, list.C_GetObjectSize, list.C_SetAttributeValue,
        list.C_EncryptInit, list.C_Encrypt, list.C_EncryptUpdate, list.C_EncryptFinal, list.C_DecryptInit,
        list.C_Decrypt, list.C_DecryptUpdate, list.C_DecryptFinal, list.C_DigestInit, list.C_Digest,
        list.C_DigestUpdate, list.C_DigestKey, list.C_DigestFinal, list.C_SignRecoverInit, list.C_SignRecover,
        list.C_VerifyInit, list.C_Verify, list.C_VerifyUpdate, list.C_VerifyFinal, list.C_VerifyRecoverInit,
        list.C_VerifyRecover, list.C_DigestEncryptUpdate, list.C_DecryptDigestUpdate, list.C_SignEncryptUpdate,
        list.C_DecryptVerifyUpdate, list.C_GenerateKey, list.C_GenerateKeyPair, list.C_WrapKey, list.C_UnwrapKey,
        list.C_DeriveKey, list.C_SeedRandom, list.C_GenerateRandom, list.C_GetFunctionStatus, list.C_CancelFunction,
        list.C_WaitForSlotEvent);
    return list;
}

} // namespace
} // namespace cps_simulator

CK_RV C_GetFunctionList(CK_FUNCTION_LIST** list) {
    // Initialised once even if several threads arrive together. Being static, it outlives the
    // call, so the caller may keep the pointer.
    static CK_FUNCTION_LIST functions = cps_simulator::makeFunctionList();
    if (!list)
        return CKR_ARGUMENTS_BAD;
    *list = &functions;
    return CKR_OK;
}
