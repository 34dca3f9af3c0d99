#include "runs/row_reads.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

#include "base/text.hpp"

namespace zelqor::runs {
namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// The decoder turns each invalid subpart into U+FFFD; text is valid exactly when every U+FFFD it
// yields was written out as such.
bool is_valid_utf8(std::string_view bytes) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    // Most stored text is ASCII: skip it eight bytes at a time, then byte by byte.
    std::uint64_t word = 0;
    if (bytes.size() - pos >= sizeof word) {
      std::memcpy(&word, bytes.data() + pos, sizeof word);
      if ((word & 0x8080808080808080ULL) == 0) {
        pos += sizeof word;
        continue;
      }
    }
    if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const std::size_t start = pos;
    if (text::next_code_point(bytes, pos) == U'\uFFFD' && bytes.substr(start, pos - start) != kReplacementCharacter) {
      return false;
    }
  }
  return true;
}

AppError invalid_text(const db::Statement& row, int index) {
  return AppError::database("Invalid UTF-8 text at index: " + std::to_string(index) +
                            ", name: " + row.column_name(index));
}

}  // namespace

Result<std::string> read_utf8_text(const db::Statement& row, int index) {
  std::string text = ZQ_TRY(row.read_text(index));
  if (!is_valid_utf8(text)) return invalid_text(row, index);
  return text;
}

Result<std::optional<std::string>> read_optional_utf8_text(const db::Statement& row, int index) {
  std::optional<std::string> text = ZQ_TRY(row.read_optional_text(index));
  if (text && !is_valid_utf8(*text)) return invalid_text(row, index);
  return text;
}

std::uint32_t clamp_to_u32(std::int64_t value) {
  constexpr std::int64_t kMax = std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(value, 0, kMax));
}

}  // namespace zelqor::runs
