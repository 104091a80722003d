#pragma once

#include <chrono>
#include <string>

namespace agent {

/// The HTTP status of one GET of `url`, through the application's proxy; -1 when the answer has none. The certificate
/// is verified, a redirection is not followed and the body is not read. Blocks for at most `timeout`, and raises
/// support::Error when no answer comes.
int probeStatus(const std::string& url, std::chrono::milliseconds timeout);

} // namespace agent
