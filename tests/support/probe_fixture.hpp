#pragma once

// Connect-to entries that send every probed host's connections to fixture servers on 127.0.0.1:
// port 80 (plain HTTP) to `http_port`, port 443 to a port where nothing listens, so that HTTPS
// probes are refused at once instead of handshaking with a plain HTTP server.

#include <cstdint>
#include <string>
#include <vector>

#include "support/scripted_http_server.hpp"

namespace zelqor::test_support {

// A loopback port that was free a moment ago: connections to it are refused.
inline std::uint16_t closed_port() {
  ScriptedHttpServer gone;
  return gone.port();
}

inline std::vector<std::string> probe_connect_to(std::uint16_t http_port) {
  return {":80:127.0.0.1:" + std::to_string(http_port), ":443:127.0.0.1:" + std::to_string(closed_port())};
}

}  // namespace zelqor::test_support
