#pragma once

#include "common/TestSupport.h"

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

    /// The log since the last description: every call, or those of one function.
    std::vector<nlohmann::json> calls(std::string_view function = {}) const;

private:
    TemporaryFolder folder_;
    ScopedEnvironment variable_;
};

} // namespace test
