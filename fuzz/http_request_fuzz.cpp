// Feeds arbitrary bytes to the page server's request readers: the head parser and its framing
// rules, and the chunked body reader cut into pieces of every size. Neither may crash, a chunked
// body never grows past its limit, and a body read in pieces is the body read whole.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bridge/chunked_body.hpp"
#include "bridge/http_request.hpp"

namespace {

using zelqor::bridge::ChunkedBody;

constexpr std::size_t kLimit = 4096;

struct Outcome {
  ChunkedBody::State state;
  std::string body;
  std::size_t left;  // bytes not taken
};

Outcome read_chunked(std::string_view wire, std::size_t step) {
  ChunkedBody decoder(kLimit);
  Outcome outcome{ChunkedBody::State::NeedMore, "", 0};
  std::size_t at = 0;
  while (at < wire.size() && outcome.state == ChunkedBody::State::NeedMore) {
    std::string_view piece = wire.substr(at, step);
    const std::size_t offered = piece.size();
    outcome.state = decoder.feed(piece, outcome.body);
    if (outcome.body.size() > kLimit) std::abort();
    at += offered - piece.size();
    if (!piece.empty() && outcome.state == ChunkedBody::State::NeedMore) std::abort();  // took less, yet wants more
  }
  outcome.left = wire.size() - at;
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (const auto head = zelqor::bridge::parse_request_head(text)) {
    if (head->headers.size() > zelqor::bridge::kMaxHeaderFields || !head->target.starts_with('/')) std::abort();
    (void)zelqor::bridge::body_framing(*head);
    (void)zelqor::bridge::keeps_connection(*head);
    (void)head->path();
  }

  if (size == 0) return 0;
  const std::size_t step = 1 + data[0] % 16;
  const std::string_view wire = text.substr(1);
  const Outcome whole = read_chunked(wire, wire.size() + 1);
  const Outcome pieces = read_chunked(wire, step);
  // Where the whole read ended, the piecewise read ends the same way.
  if (whole.state != ChunkedBody::State::NeedMore) {
    if (pieces.state != whole.state) std::abort();
    if (whole.state == ChunkedBody::State::Done && (pieces.body != whole.body || pieces.left != whole.left)) {
      std::abort();
    }
  }
  return 0;
}
