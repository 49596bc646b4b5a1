// The HTTP/1.1 framing the test server needs, on plain sockets: one request per connection.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include "testkit/PmTypes.h"

namespace velmora {

namespace testkit {

// Reads one request (headers and a Content-Length body; a "100 Continue" is sent when the
// client waits for one). False when the peer closes early, sends what this server does not
// take, or `stopping` becomes true.
[[nodiscard]] bool ReadRequest(int socket, const std::atomic<bool>& stopping, PmRequest* request);

// The status line and headers; a negative length leaves Content-Length out, an empty location
// leaves Location out.
std::string ResponseHead(int status, const char* contentType, long long length,
                         const std::string& location = {});

[[nodiscard]] bool SendAll(int socket, std::string_view bytes);

}  // namespace testkit

}  // namespace velmora
