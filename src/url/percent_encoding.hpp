#pragma once

// Percent-encoding and -decoding of URL components. Encoding works on UTF-8 bytes: a code point
// is encoded byte by byte, and an invalid UTF-8 sequence is encoded as the replacement character
// U+FFFD, as a browser would after decoding the text.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace zelqor::url {

// The ASCII bytes a component must percent-encode; every byte from 0x80 up is always encoded.
class EncodeSet {
 public:
  [[nodiscard]] constexpr bool contains(unsigned char byte) const {
    return byte >= 0x80 || encoded_[byte];
  }

  static constexpr EncodeSet c0_control() {
    EncodeSet set;
    for (unsigned char byte = 0; byte < 0x20; ++byte) {
      set.encoded_[byte] = true;
    }
    set.encoded_[0x7F] = true;
    return set;
  }
  static constexpr EncodeSet fragment() { return c0_control().with(" \"<>`"); }
  static constexpr EncodeSet query() { return c0_control().with(" \"#<>"); }
  static constexpr EncodeSet special_query() { return query().with("'"); }
  static constexpr EncodeSet path() { return query().with("?^`{}"); }
  static constexpr EncodeSet userinfo() { return path().with("/:;=@[\\]|"); }

 private:
  [[nodiscard]] constexpr EncodeSet with(std::string_view bytes) const {
    EncodeSet set = *this;
    for (char byte : bytes) {
      set.encoded_[static_cast<unsigned char>(byte)] = true;
    }
    return set;
  }

  std::array<bool, 128> encoded_{};
};

inline constexpr EncodeSet kC0ControlSet = EncodeSet::c0_control();
inline constexpr EncodeSet kFragmentSet = EncodeSet::fragment();
inline constexpr EncodeSet kQuerySet = EncodeSet::query();
inline constexpr EncodeSet kSpecialQuerySet = EncodeSet::special_query();
inline constexpr EncodeSet kPathSet = EncodeSet::path();
inline constexpr EncodeSet kUserinfoSet = EncodeSet::userinfo();

// Length of the UTF-8 sequence starting at `pos` when it is valid (1 to 4), otherwise 0 with
// `invalid_length` set to the length of its maximal invalid subpart (at least 1).
std::size_t utf8_sequence_length(std::string_view text, std::size_t pos, std::size_t& invalid_length);

// Appends the code point at `pos` (one ASCII byte or one UTF-8 sequence) to `out`, encoded by
// `set`, and returns the number of input bytes consumed.
std::size_t append_encoded_code_point(std::string& out, std::string_view text, std::size_t pos,
                                      const EncodeSet& set);

// Appends all of `text`, encoded by `set`.
void append_encoded(std::string& out, std::string_view text, const EncodeSet& set);

// Replaces every "%" followed by two hexadecimal digits with the byte they denote; any other
// "%" stays as it is.
std::string percent_decode(std::string_view text);

}  // namespace zelqor::url
