/*
 * Tests AppError's renderings and the Result type with its ZQ_TRY macro. Each variant's display
 * text is a fixed label followed by its message. Its JSON object lists message before type, and
 * the two not-found variants carry no message. stored_failure_text flattens line breaks for
 * storage, while to_json keeps them.
 */
#include "base/app_error.hpp"

#include <gtest/gtest.h>

#include "base/result.hpp"

namespace zelqor {
namespace {

struct VariantCase {
  AppError error;
  const char* display;
  const char* json;
};

TEST(AppError, EveryVariantHasItsDisplayTextAndPageObject) {
  const VariantCase cases[] = {
      {AppError::database("lock poisoned"), "Database error: lock poisoned",
       R"({"message":"lock poisoned","type":"Database"})"},
      {AppError::crawl("x"), "Crawl error: x", R"({"message":"x","type":"Crawl"})"},
      {AppError::inference("x"), "Inference error: x", R"({"message":"x","type":"Inference"})"},
      {AppError::io("disk"), "IO error: disk", R"({"message":"disk","type":"Io"})"},
      {AppError::invalid_url("u"), "Invalid URL: u", R"({"message":"u","type":"InvalidUrl"})"},
      {AppError::model_not_found(), "Model not found", R"({"type":"ModelNotFound"})"},
      {AppError::insufficient_resources("m"), "Insufficient resources: m",
       R"({"message":"m","type":"InsufficientResources"})"},
      {AppError::audit_not_found(), "Audit not found", R"({"type":"AuditNotFound"})"},
      {AppError::lookup("l"), "Lookup error: l", R"({"message":"l","type":"Lookup"})"},
      {AppError::unauthorized("a"), "Unauthorized: a", R"({"message":"a","type":"Unauthorized"})"},
      {AppError::forbidden("f"), "Forbidden: f", R"({"message":"f","type":"Forbidden"})"},
      {AppError::service_unavailable("s"), "Service unavailable: s",
       R"({"message":"s","type":"ServiceUnavailable"})"},
  };
  for (const auto& c : cases) {
    // Labels every failure below with the variant's display text.
    SCOPED_TRACE(c.display);
    EXPECT_EQ(c.error.display_text(), c.display);
    EXPECT_EQ(c.error.to_json().dump(), c.json);
  }
}

TEST(AppError, LineBreaksTravelUnchangedButAreFlattenedWhenStored) {
  const auto error = AppError::crawl("first\r\nsecond\nthird");
  EXPECT_EQ(error.to_json()["message"], "first\r\nsecond\nthird");
  // Each line-break character becomes one blank, so CRLF turns into two: "first\r\nsecond" gives
  // "first  second".
  EXPECT_EQ(error.stored_failure_text(), "Crawl error: first  second third");
}

// An AppError converts into a failed Result and an int into a successful one.
Result<int> parse_positive(int value) {
  if (value <= 0) return AppError::crawl("not positive");
  return value;
}

Result<int> doubled(int value) {
  // ZQ_TRY yields the value on success and otherwise returns the error from doubled at once, so
  // doubled(-1) never reaches the multiplication.
  const int checked = ZQ_TRY(parse_positive(value));
  return checked * 2;
}

TEST(Result, TryPropagatesTheFirstError) {
  EXPECT_EQ(doubled(4).value(), 8);
  const auto failed = doubled(-1);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), AppError::crawl("not positive"));
}

}  // namespace
}  // namespace zelqor
