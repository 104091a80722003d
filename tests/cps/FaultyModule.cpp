/*
 * Sets the environment variables that give the faulty module its target and its fault file;
 * misbehave rewrites that file to change the fault.
 */
#include "cps/FaultyModule.h"

namespace test {
namespace {

constexpr const char* FAULT = "fault";

} // namespace

std::string FaultyModule::modulePath() {
    return FAULTY_PKCS11_MODULE;
}

FaultyModule::FaultyModule(const std::string& target)
    : target_("ORVALA_FAULTY_PKCS11_TARGET", target),
      fault_("ORVALA_FAULTY_PKCS11", (folder_.path() / FAULT).string()) {}

void FaultyModule::misbehave(std::string_view fault) {
    folder_.write(FAULT, std::string(fault));
}

} // namespace test
