#pragma once

// What a faulty module starts from: the CPS simulator's own calls.
#include <dlfcn.h>
#include <p11-kit/pkcs11.h>

/// The simulator's function list, or nothing when it cannot be loaded.
inline CK_FUNCTION_LIST_PTR simulatorFunctions() {
    void* simulator = ::dlopen(CPS_SIMULATOR, RTLD_NOW | RTLD_LOCAL);
    const auto getFunctionList =
        simulator ? reinterpret_cast<CK_C_GetFunctionList>(::dlsym(simulator, "C_GetFunctionList")) : nullptr;
    CK_FUNCTION_LIST_PTR functions = nullptr;
    return getFunctionList && getFunctionList(&functions) == CKR_OK ? functions : nullptr;
}
