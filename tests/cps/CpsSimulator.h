#pragma once

#include "common/TestSupport.h"
#include "cps/security/X509Certificate.h"

#include <nlohmann/json.hpp>

namespace test {

/// Drives the CPS card simulator of this process, starting from new cards. simulators/cps-pkcs11/README.md gives the
/// format of a description.
class CpsSimulator {
public:
    static std::string modulePath();

    explicit CpsSimulator(std::string_view description = "{}");

    /// Replaces the description, and empties the call log.
    void describe(std::string_view description);
    /// One reader, with that card; "null" for none.
    void insert(std::string_view card);

    /// The certificates of a card, read in a reader of its own without a login: the description is replaced by one that
    /// holds that reader. For the tests that must tell whose card answered, since keys differ in every process.
    std::vector<cps::X509Certificate> certificatesOf(std::string_view card);

    /// The log since the last description: every call, or those of one function.
    std::vector<nlohmann::json> calls(std::string_view function = {}) const;

private:
    TemporaryFolder folder_;
    ScopedEnvironment variable_;
};

} // namespace test
