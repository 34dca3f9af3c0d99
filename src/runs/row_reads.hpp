#pragma once

// Column reads shared by the result readers: text that must also be valid UTF-8 (the page gets
// it as JSON text, which cannot carry stray bytes), and integers limited to the range of the field
// they fill.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "db/sqlite.hpp"

namespace zelqor::runs {

// A TEXT column that is valid UTF-8; NULL, another storage type or invalid bytes are a Database
// error in the style of the database layer's own column messages.
Result<std::string> read_utf8_text(const db::Statement& row, int index);
// The same, with NULL read as absent.
Result<std::optional<std::string>> read_optional_utf8_text(const db::Statement& row, int index);
// The same text without a copy, valid until the row moves on.
Result<std::string_view> read_utf8_text_view(const db::Statement& row, int index);
// The same, with NULL read as absent.
Result<std::optional<std::string_view>> read_optional_utf8_text_view(const db::Statement& row, int index);

// The stored integer limited to the unsigned 32-bit range: below 0 gives 0, above the largest
// value gives the largest value.
std::uint32_t clamp_to_u32(std::int64_t value);

}  // namespace zelqor::runs
