/*
 * Tests CallArgs, which reads a named argument of a command from a CallBody and returns the value
 * or an error whose text names the argument and the command. Every rejection text is a fixed
 * prefix with the key and command, followed by the reason: a missing key, a bytes payload, a wrong
 * JSON type, or an integer out of range. A body that is not a JSON object reads as a missing key
 * for a required argument, and an array body reads as absent for an optional one. The rejected
 * value itself is never echoed into the error text, and record readers add their own reasons after
 * the same prefix.
 */
#include "bridge/call_args.hpp"

#include <gtest/gtest.h>

namespace zelqor::bridge {
namespace {

// Prefix shared by every required_integer rejection for key runId of get_run; only the reason
// after it changes from case to case.
constexpr const char* kPrefix = "invalid args `runId` for command `get_run`: ";

// Folds both outcomes into one string so the table can list accepted values and rejection texts
// side by side.
std::string rejection_text(const CallBody& body) {
  const auto result = CallArgs("get_run", body).required_integer("runId");
  return result.ok() ? "accepted " + std::to_string(*result) : result.error().text;
}

// Key lookup is exact and case sensitive (runid counts as missing), extra keys are ignored, and
// the whole i64 range is accepted while 2^63 is a range error. 2.0 is refused as floating point
// although its value is whole, so only JSON integers count.
TEST(CallArgs, RequiredIntegerRejectionTexts) {
  struct Case {
    CallBody body;
    std::string expected;
  };
  const Case cases[] = {
      {CallBody::json(R"({"runId":7})"), "accepted 7"},
      {CallBody::json(R"({"runId":-9223372036854775808})"), "accepted -9223372036854775808"},
      {CallBody::json(R"({"runId":7,"extra":"ignored"})"), "accepted 7"},
      {CallBody::json(R"({})"), std::string(kPrefix) + "command get_run missing required key runId"},
      {CallBody::json(R"({"runid":7})"), std::string(kPrefix) + "command get_run missing required key runId"},
      {CallBody::json(R"([7])"), std::string(kPrefix) + "command get_run missing required key runId"},
      {CallBody::json("not json"), std::string(kPrefix) + "command get_run missing required key runId"},
      {CallBody::bytes("\x01\x02"),
       std::string(kPrefix) + "command get_run expected a value for key runId but the IPC call used a bytes payload"},
      {CallBody::json(R"({"runId":null})"), std::string(kPrefix) + "invalid type: null, expected i64"},
      {CallBody::json(R"({"runId":1.5})"), std::string(kPrefix) + "invalid type: floating point `1.5`, expected i64"},
      {CallBody::json(R"({"runId":2.0})"), std::string(kPrefix) + "invalid type: floating point `2.0`, expected i64"},
      {CallBody::json(R"({"runId":true})"), std::string(kPrefix) + "invalid type: boolean `true`, expected i64"},
      {CallBody::json(R"({"runId":"7"})"), std::string(kPrefix) + "invalid type: string, expected i64"},
      {CallBody::json(R"({"runId":[7]})"), std::string(kPrefix) + "invalid type: sequence, expected i64"},
      {CallBody::json(R"({"runId":{"a":1}})"), std::string(kPrefix) + "invalid type: map, expected i64"},
      {CallBody::json(R"({"runId":9223372036854775808})"),
       std::string(kPrefix) + "invalid value: integer `9223372036854775808`, expected i64"},
  };
  for (const Case& c : cases) EXPECT_EQ(rejection_text(c.body), c.expected) << c.body.data;
}

TEST(CallArgs, TextsAreNeverQuotedBack) {
  const auto result = CallArgs("lookup_domain", CallBody::json(R"({"input":"<script>secret</script>"})"))
                          .required_integer("input");
  ASSERT_FALSE(result.ok());
  // Only the JSON type of the string shows in the error; its content does not.
  EXPECT_EQ(result.error().text, "invalid args `input` for command `lookup_domain`: invalid type: string, expected i64");
}

TEST(CallArgs, DeeplyNestedInputIsReadWithoutRecursion) {
  constexpr int kDepth = 200000;
  // The value is 200,000 nested arrays; the call must come back with the ordinary sequence type
  // error rather than running out of stack.
  const std::string body = R"({"text":)" + std::string(kDepth, '[') + std::string(kDepth, ']') + "}";
  EXPECT_EQ(CallArgs("echo", CallBody::json(body)).required_text("text").error().text,
            "invalid args `text` for command `echo`: invalid type: sequence, expected a string");
}

// Optional readers return a result that holds an optional: null and a missing key both give
// nullopt, while false stays a present value.
TEST(CallArgs, OptionalArgumentsTreatMissingAndNullAsAbsent) {
  const CallArgs args("start_backlink_discovery",
                      CallBody::json(R"({"targetId":1,"maxPages":null,"local":false,"name":"x"})"));
  EXPECT_EQ(*args.optional_u32("maxPages"), std::nullopt);
  EXPECT_EQ(*args.optional_u32("absent"), std::nullopt);
  EXPECT_EQ(*args.optional_integer("targetId"), std::optional<std::int64_t>(1));
  EXPECT_EQ(*args.optional_bool("local"), std::optional<bool>(false));
  EXPECT_EQ(*args.optional_text("name"), std::optional<std::string>("x"));
  // No object at all: optional arguments are absent, not errors.
  EXPECT_EQ(*CallArgs("list_runs", CallBody::json("[]")).optional_integer("targetId"), std::nullopt);
}

// u32 bounds: 0 and 4294967295 pass, -1 and 4294967296 are range errors that quote the integer,
// and a numeric string is a type error.
TEST(CallArgs, UnsignedThirtyTwoBitRange) {
  struct Case {
    const char* body;
    std::string expected;
  };
  const std::string prefix = "invalid args `maxPages` for command `start_backlink_discovery`: ";
  const Case cases[] = {
      {R"({"maxPages":0})", "0"},
      {R"({"maxPages":4294967295})", "4294967295"},
      {R"({"maxPages":-1})", prefix + "invalid value: integer `-1`, expected u32"},
      {R"({"maxPages":4294967296})", prefix + "invalid value: integer `4294967296`, expected u32"},
      {R"({"maxPages":"50"})", prefix + "invalid type: string, expected u32"},
  };
  for (const Case& c : cases) {
    const auto result = CallArgs("start_backlink_discovery", CallBody::json(c.body)).optional_u32("maxPages");
    EXPECT_EQ(result.ok() ? std::to_string(result->value()) : result.error().text, c.expected) << c.body;
  }
}

TEST(CallArgs, BooleanAndTextTypes) {
  // Type errors quote numbers, as integer `5` shows, but never strings.
  const CallArgs args("start_audit", CallBody::json(R"({"url":5,"localApplicable":"yes","ok":true,"t":"a"})"));
  EXPECT_EQ(args.required_text("url").error().text,
            "invalid args `url` for command `start_audit`: invalid type: integer `5`, expected a string");
  EXPECT_EQ(args.optional_bool("localApplicable").error().text,
            "invalid args `localApplicable` for command `start_audit`: invalid type: string, expected a boolean");
  EXPECT_TRUE(*args.required_bool("ok"));
  EXPECT_EQ(*args.required_text("t"), "a");
}

TEST(CallArgs, RecordReadersGiveTheirOwnReason) {
  const CallArgs args("save_settings", CallBody::json(R"({"settings":{"depth":"deep"}})"));
  std::string seen_body;
  // The reader gets the key's JSON value and the whole body text and returns its own reason, which
  // CallArgs places after the usual prefix.
  const CallArgs::RecordReader<int> reader = [&](const CallArgs::RecordSource& source) -> Result<int, std::string> {
    seen_body = source.body_text;
    if (!source.value.contains("maxPages")) return fail(std::string("missing field `maxPages`"));
    return 1;
  };
  EXPECT_EQ(args.required_record<int>("settings", reader).error().text,
            "invalid args `settings` for command `save_settings`: missing field `maxPages`");
  // body_text is the full call body, not just the settings value.
  EXPECT_EQ(seen_body, R"({"settings":{"depth":"deep"}})");
  // For a missing key, required_record gives the standard missing-key reason, while
  // optional_record gives nullopt.
  EXPECT_EQ(args.required_record<int>("other", reader).error().text,
            "invalid args `other` for command `save_settings`: command save_settings missing required key other");
  EXPECT_EQ(*args.optional_record<int>("other", reader), std::nullopt);
}

}  // namespace
}  // namespace zelqor::bridge
