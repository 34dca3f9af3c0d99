#include "runs/row_reads.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelqor::runs {
namespace {

// The bytes stored as TEXT, read back through read_utf8_text.
Result<std::string> read_back(db::Connection& connection, const std::string& bytes) {
  auto row = connection.query("SELECT CAST(?1 AS TEXT)", db::Blob{std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
  if (!row.ok()) return row.error();
  if (!row->step().value_or(false)) return AppError::database("no row");
  return read_utf8_text(*row, 0);
}

TEST(ReadUtf8Text, AcceptsValidTextAndRefusesStrayBytesWherever) {
  auto connection = db::Connection::open_in_memory();
  ASSERT_TRUE(connection.ok());
  const std::string ascii(37, 'a');
  struct Case {
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"x", true},
      {ascii, true},
      {"Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80 " + ascii, true},
      {"written \xEF\xBF\xBD as such", true},
      {ascii + "\xFF" + ascii, false},          // a stray byte after a run of ASCII words
      {ascii.substr(0, 8) + "\xC3", false},     // cut inside a character at the end
      {"\xC0\xAF", false},                      // overlong
      {"\xED\xA0\x80", false},                  // surrogate
      {"\xF4\x90\x80\x80", false},              // above U+10FFFF
      {ascii.substr(0, 16) + "\x80", false},    // continuation byte right after two words
  };
  for (const Case& c : cases) {
    const auto text = read_back(*connection, c.bytes);
    EXPECT_EQ(text.ok(), c.valid) << testing::PrintToString(c.bytes);
    if (c.valid && text.ok()) {
      EXPECT_EQ(*text, c.bytes);
    }
    if (!c.valid && !text.ok()) {
      EXPECT_EQ(text.error().kind(), ErrorKind::Database);
    }
  }
}

TEST(ClampToU32, LimitsBothEnds) {
  EXPECT_EQ(clamp_to_u32(-1), 0u);
  EXPECT_EQ(clamp_to_u32(0), 0u);
  EXPECT_EQ(clamp_to_u32(4294967295LL), 4294967295u);
  EXPECT_EQ(clamp_to_u32(4294967296LL), 4294967295u);
  EXPECT_EQ(clamp_to_u32(INT64_MIN), 0u);
}

}  // namespace
}  // namespace zelqor::runs
