/*
 * Decodes an HTTP chunked body incrementally as a small state machine: feed walks the size line,
 * the chunk data, the CRLF after it and then the trailer lines, until it finishes, fails or runs
 * out of input. A partial line waits in line_ across calls, so a line split over any number of
 * reads parses the same. The limit is checked on each size line, before any of that chunk's data
 * is appended.
 */
#include "bridge/chunked_body.hpp"

#include <algorithm>

#include "base/percent_decode.hpp"

namespace zelqor::bridge {
namespace {

// A size line is a few hex digits and perhaps an extension; a trailer is a few small fields.
constexpr std::size_t kMaxLineBytes = 1024;
constexpr std::size_t kMaxTrailerBytes = 16 * 1024;
// 15 hex digits keep the size below 2^60, so adding it to a body size cannot overflow.
constexpr std::size_t kMaxSizeDigits = 15;

}  // namespace

ChunkedBody::State ChunkedBody::feed(std::string_view& input, std::string& body) {
  while (state_ == State::NeedMore && !input.empty()) {
    switch (step_) {
      case Step::SizeLine:
      case Step::Trailer: {
        const std::size_t end = input.find('\n');
        const std::string_view piece = input.substr(0, end == std::string_view::npos ? input.size() : end + 1);
        // The piece is checked before it is stored: an over-long size line is malformed, an
        // over-long trailer line is too large.
        if (line_.size() + piece.size() > kMaxLineBytes) {
          state_ = step_ == Step::SizeLine ? State::Malformed : State::TooLarge;
          break;
        }
        line_.append(piece);
        input.remove_prefix(piece.size());
        // No newline yet: the partial line stays in line_ for the next feed.
        if (end == std::string_view::npos) break;
        state_ = step_ == Step::SizeLine ? take_size_line(body) : take_trailer_line();
        line_.clear();
        break;
      }
      case Step::Data: {
        // Takes up to the rest of the chunk: with remaining_ 10 and 4 bytes of input, 4 are
        // appended and 6 remain.
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, input.size()));
        body.append(input.substr(0, take));
        input.remove_prefix(take);
        remaining_ -= take;
        if (remaining_ == 0) step_ = Step::DataEnd;
        break;
      }
      case Step::DataEnd: {
        // line_ holds what has come of the CRLF after the data, so a CR and an LF split across two
        // feeds still match.
        const std::size_t needed = 2 - line_.size();
        const std::string_view piece = input.substr(0, needed);
        line_.append(piece);
        input.remove_prefix(piece.size());
        if (line_.size() < 2) break;
        if (line_ != "\r\n") state_ = State::Malformed;
        line_.clear();
        step_ = Step::SizeLine;
        break;
      }
      case Step::Finished:
        state_ = State::Done;
        break;
    }
  }
  return state_;
}

ChunkedBody::State ChunkedBody::take_size_line(std::string& body) {
  // A line ended by a bare LF is refused.
  if (!line_.ends_with("\r\n")) return State::Malformed;
  std::string_view text(line_.data(), line_.size() - 2);
  // Chunk extensions (";name=value") carry nothing this server uses.
  text = text.substr(0, text.find(';'));
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  // Only hex digits, at most 15 of them: "1a" gives 26.
  if (text.empty() || text.size() > kMaxSizeDigits) return State::Malformed;
  std::uint64_t size = 0;
  for (const char c : text) {
    const int digit = hex_digit_value(c);
    if (digit < 0) return State::Malformed;
    size = size * 16 + static_cast<std::uint64_t>(digit);
  }
  // Refused before the chunk's data arrives: with a limit of 100 and 90 bytes decoded, a size line
  // "b" (11) is too large at once.
  if (body.size() + size > max_body_bytes_) return State::TooLarge;
  if (size == 0) {
    step_ = Step::Trailer;
    return State::NeedMore;
  }
  remaining_ = size;
  step_ = Step::Data;
  return State::NeedMore;
}

ChunkedBody::State ChunkedBody::take_trailer_line() {
  if (!line_.ends_with("\r\n")) return State::Malformed;
  if (line_ == "\r\n") {
    step_ = Step::Finished;
    return State::Done;
  }
  // Trailer lines are counted and dropped; only their total size is capped.
  trailer_bytes_ += line_.size();
  return trailer_bytes_ > kMaxTrailerBytes ? State::TooLarge : State::NeedMore;
}

}  // namespace zelqor::bridge
