#pragma once

// Reads a chunked request body as its bytes arrive, and stops at the size limit before taking
// the chunk that would pass it: a client cannot make the server hold more than the limit, however
// it splits the body.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zelqor::bridge {

class ChunkedBody {
 public:
  enum class State { NeedMore, Done, TooLarge, Malformed };

  explicit ChunkedBody(std::size_t max_body_bytes) : max_body_bytes_(max_body_bytes) {}

  // Takes what it can from the front of `input` (removing it there) and appends the decoded bytes
  // to `body`. Once it has answered anything but NeedMore, the answer stays; bytes after the end
  // of the body are left in `input`.
  State feed(std::string_view& input, std::string& body);

 private:
  enum class Step { SizeLine, Data, DataEnd, Trailer, Finished };

  State take_size_line(std::string& body);
  State take_trailer_line();

  std::size_t max_body_bytes_;
  Step step_ = Step::SizeLine;
  State state_ = State::NeedMore;
  std::string line_;
  std::uint64_t remaining_ = 0;
  std::size_t trailer_bytes_ = 0;
};

}  // namespace zelqor::bridge
