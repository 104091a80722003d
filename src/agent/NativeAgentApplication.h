#pragma once

#include <string>
#include <vector>

namespace agent {

struct NativeAgentApplication {
    /// Runs the agent until it is stopped, which halts the process. Returns, with the exit status, only when the
    /// start fails.
    static int main(const std::vector<std::string>& arguments);
};

} // namespace agent
