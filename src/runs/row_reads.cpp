/*
 * Reads TEXT columns through the database layer and adds a UTF-8 check on top. The owned-string
 * and optional variants are all built on the one view-based reader. Stored integers are clamped
 * into the u32 range.
 */
#include "runs/row_reads.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>

#include "base/text.hpp"

namespace zelqor::runs {
namespace {

AppError invalid_text(const db::Statement& row, int index) {
  return AppError::database("Invalid UTF-8 text at index: " + std::to_string(index) +
                            ", name: " + row.column_name(index));
}

}  // namespace

Result<std::string_view> read_utf8_text_view(const db::Statement& row, int index) {
  const std::string_view text = ZQ_TRY(row.read_text_view(index));
  if (!text::is_valid_utf8(text)) return invalid_text(row, index);
  return text;
}

Result<std::string> read_utf8_text(const db::Statement& row, int index) {
  return std::string(ZQ_TRY(read_utf8_text_view(row, index)));
}

Result<std::optional<std::string_view>> read_optional_utf8_text_view(const db::Statement& row, int index) {
  // Only an in-range NULL column reads as absent. An index outside the row falls through to the
  // plain read and gets that read's error, not an empty result.
  if (index >= 0 && index < row.column_count() && row.column_type(index) == db::StorageType::Null) {
    return std::optional<std::string_view>();
  }
  return std::optional<std::string_view>(ZQ_TRY(read_utf8_text_view(row, index)));
}

Result<std::optional<std::string>> read_optional_utf8_text(const db::Statement& row, int index) {
  const std::optional<std::string_view> text = ZQ_TRY(read_optional_utf8_text_view(row, index));
  if (!text) return std::optional<std::string>();
  return std::optional<std::string>(*text);
}

std::uint32_t clamp_to_u32(std::int64_t value) {
  // Example: -5 gives 0 and 5000000000 gives 4294967295. The clamp runs in i64, so no value wraps
  // before the cast.
  constexpr std::int64_t kMax = std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(value, 0, kMax));
}

}  // namespace zelqor::runs
