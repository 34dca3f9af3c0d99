// The settings and model catalogue commands as the page calls them: through the page server, the
// dispatcher and the application's command table, on a workspace in a temporary data directory.

#include <gtest/gtest.h>
#include <httplib.h>

#include <string>
#include <vector>

#include "app/test_app.hpp"

namespace zelqor::app {
namespace {

// This is the exact text get_settings returns before anything is saved, with its key order and
// number forms such as 2.0. Another test saves it and expects the stored row to equal it byte for
// byte.
constexpr const char* kDefaultText =
    R"({"crawl":{"max_pages":1000,"rate_limit_rps":2.0,"user_agent":"zelqor/0.1","respect_robots_txt":true},)"
    R"("scoring":{"seo_technical":0.4,"seo_on_page":0.35,"seo_content":0.25,"local_nap":0.4,"local_schema":0.3,)"
    R"("local_relevance":0.3,"aeo_schema":0.35,"aeo_answer_patterns":0.4,"aeo_entity_coverage":0.25},)"
    R"("performance":{"governor_mode":"Polite","thread_override":null},)"
    R"("export":{"include_branding":false,"default_format":"Html"}})";

// Wraps an already serialised value in the success envelope.
std::string ok_envelope(const std::string& value) { return R"({"ok":true,"value":)" + value + "}"; }
std::string rejected(const std::string& key, const std::string& command, const std::string& reason) {
  // The bridge's refusal text. The reason is pasted unescaped into a JSON string, so it must hold
  // no quote or backslash.
  return R"({"ok":false,"error":"invalid args `)" + key + "` for command `" + command + "`: " + reason + "\"}";
}

class SettingsCommandsTest : public test_support::AppTest {
 protected:
  void SetUp() override {
    // If the base setup fails, SetUp stops before serving the page.
    ASSERT_NO_FATAL_FAILURE(AppTest::SetUp());
    ASSERT_NO_FATAL_FAILURE(serve_page("token"));
  }

  // The page server's response body for one call.
  std::string call(const std::string& command, const std::string& body) {
    httplib::Client client("127.0.0.1", page_port_);
    const httplib::Headers headers = {{"X-Zelqor-Token", "token"},
                                      {"Origin", "http://127.0.0.1:" + std::to_string(page_port_)}};
    const auto response = client.Post(("/ipc/" + command).c_str(), headers, body, "application/json");
    EXPECT_TRUE(response) << command;
    return response ? response->body : "";
  }

  // Runs SQL directly under the database lock, outside any command, to seed tables.
  void exec(const std::string& sql) {
    auto connection = context().db().lock();
    ASSERT_TRUE(connection.ok());
    ASSERT_TRUE((*connection)->execute_batch(sql).ok()) << sql;
  }
};

TEST_F(SettingsCommandsTest, SavedSettingsComeBackNormalised) {
  EXPECT_EQ(call("get_settings", "{}"), ok_envelope(kDefaultText));

  // The unknown keys unused and extra are ignored. Export and scoring are given as positional
  // arrays, and the governor mode as an object with one variant key. 4294967295 is the largest
  // u32, and the integer 3 stands for a float.
  const std::string argument = R"({"unused": 1, "settings": {
      "export": ["include_branding", "Pdf"],
      "performance": {"governor_mode": {"Performance": null}, "thread_override": 6},
      "scoring": [0.5, 0.25, 0.25, 0.1, 0.2, 0.7, -1, 2, 0],
      "crawl": {"user_agent": "", "respect_robots_txt": false, "max_pages": 4294967295, "rate_limit_rps": 3},
      "extra": {"nested": [true]}
  }})";
  // The export array holds a text where a boolean belongs: refused.
  EXPECT_EQ(call("save_settings", argument),
            rejected("settings", "save_settings", "invalid type: string, expected a boolean"));

  std::string valid = argument;
  // Putting true in place of that text makes the export array valid, and the rest of the argument
  // is unchanged.
  valid.replace(valid.find(R"("include_branding")"), std::string(R"("include_branding")").size(), "true");
  EXPECT_EQ(call("save_settings", valid), ok_envelope("null"));
  // It reads back in named form: arrays become fields in declaration order, the variant object
  // becomes its name, 3 becomes 3.0 and the unknown keys are gone. Weights outside 0..1, such as
  // -1 and 2, are kept as given.
  EXPECT_EQ(call("get_settings", "{}"),
            ok_envelope(R"({"crawl":{"max_pages":4294967295,"rate_limit_rps":3.0,"user_agent":"",)"
                        R"("respect_robots_txt":false},"scoring":{"seo_technical":0.5,"seo_on_page":0.25,)"
                        R"("seo_content":0.25,"local_nap":0.1,"local_schema":0.2,"local_relevance":0.7,)"
                        R"("aeo_schema":-1.0,"aeo_answer_patterns":2.0,"aeo_entity_coverage":0.0},)"
                        R"("performance":{"governor_mode":"Performance","thread_override":6},)"
                        R"("export":{"include_branding":true,"default_format":"Pdf"}})"));
}

TEST_F(SettingsCommandsTest, ARefusedArgumentStoresNothing) {
  // The defaults are saved first, so the stored row is known before the refusals.
  ASSERT_EQ(call("save_settings", std::string(R"({"settings":)") + kDefaultText + "}"), ok_envelope("null"));
  // Each case replaces one piece of the default record.
  struct Case {
    std::string from;
    std::string to;
    std::string reason;
  };
  // 1e39 and -3.5e38 both lie beyond the largest finite f32, about 3.4e38. CR, LF and DEL count as
  // control characters. Variant names are case sensitive, and a performance array needs both of
  // its fields.
  const std::vector<Case> cases = {
      {R"("rate_limit_rps":2.0)", R"("rate_limit_rps":1e39)",
       "invalid value: floating point, expected a finite f32 for `crawl.rate_limit_rps`"},
      {R"("aeo_schema":0.35)", R"("aeo_schema":-3.5e38)",
       "invalid value: floating point, expected a finite f32 for `scoring.aeo_schema`"},
      {R"("user_agent":"zelqor/0.1")", R"("user_agent":"zq\r\nX-Injected: yes")",
       "invalid value: string, expected a user agent without control characters for `crawl.user_agent`"},
      {R"("user_agent":"zelqor/0.1")", R"("user_agent":"zq\u007f")",
       "invalid value: string, expected a user agent without control characters for `crawl.user_agent`"},
      {R"("local_nap":0.4,"local_schema":0.3,"local_relevance":0.3)",
       R"("geo_nap":0.4,"geo_schema":0.3,"geo_relevance":0.3)", "missing field `local_nap`"},
      {R"("max_pages":1000)", R"("max_pages":2.5)", "invalid type: floating point, expected u32"},
      {R"("max_pages":1000)", R"("max_pages":-1)", "invalid value: integer, expected u32"},
      {R"("governor_mode":"Polite")", R"("governor_mode":"performance")",
       "unknown variant `performance`, expected one of `Polite`, `Performance`, `Background`"},
      {R"({"governor_mode":"Polite","thread_override":null})", R"(["Polite"])",
       "invalid length 1, expected struct PerformanceSettings with 2 elements"},
  };
  for (const Case& c : cases) {
    std::string record = kDefaultText;
    // Each case copies the default text and replaces only the first occurrence of its from text.
    record.replace(record.find(c.from), c.from.size(), c.to);
    EXPECT_EQ(call("save_settings", R"({"settings":)" + record + "}"), rejected("settings", "save_settings", c.reason))
        << c.to;
  }
  EXPECT_EQ(call("save_settings", "{}"),
            rejected("settings", "save_settings", "command save_settings missing required key settings"));
  // A null settings value is refused as the wrong type, just as a missing key is refused above.
  EXPECT_EQ(call("save_settings", R"({"settings":null})"),
            rejected("settings", "save_settings", "invalid type: null, expected struct Settings"));

  // The stored record is the one saved before the refusals.
  auto connection = context().db().lock();
  // Exactly one row remains, equal to the saved defaults, so no refused save added or changed a
  // row.
  auto rows = (*connection)->query("SELECT value FROM settings");
  ASSERT_TRUE(*rows->step());
  EXPECT_EQ(*rows->read_text(0), kDefaultText);
  EXPECT_FALSE(*rows->step());
}

TEST_F(SettingsCommandsTest, ModelCatalogueCommands) {
  // An empty catalogue lists as an empty array.
  EXPECT_EQ(call("list_models", "{}"), ok_envelope("[]"));
  exec("INSERT INTO models (id, name, quant, size_bytes, source_url, sha256, tokens_per_sec) VALUES "
       "(1, 'tiny', 'Q8_0', 1, 'https://huggingface.co/t.gguf', 'ab', 12.5),"
       "(2, 'other', 'Q4_0', 1, 'https://huggingface.co/o.gguf', 'cd', NULL)");
  // Both models read Comfortable and neither is active yet. A NULL tokens_per_sec comes back as
  // null.
  EXPECT_EQ(call("list_models", "{}"),
            ok_envelope(R"([{"id":1,"name":"tiny","quant":"Q8_0","size_bytes":1,)"
                        R"("source_url":"https://huggingface.co/t.gguf","is_active":false,"fit":"Comfortable",)"
                        R"("tokens_per_sec":12.5},{"id":2,"name":"other","quant":"Q4_0","size_bytes":1,)"
                        R"("source_url":"https://huggingface.co/o.gguf","is_active":false,"fit":"Comfortable",)"
                        R"("tokens_per_sec":null}])"));

  // The cases share state and run in order. Model 1 is selected, so it cannot be removed; model 2
  // is removed once, then reported as not found. Argument type errors come back as bridge texts,
  // and errors from the commands as typed objects.
  const std::vector<std::pair<std::string, std::pair<std::string, std::string>>> cases = {
      {"select_model", {R"({"modelId":1})", ok_envelope("null")}},
      {"remove_model",
       {R"({"modelId":1})",
        R"({"ok":false,"error":{"message":"Cannot remove the active model. Select a different model first.",)"
        R"("type":"InsufficientResources"}})"}},
      {"remove_model", {R"({"modelId":2})", ok_envelope("null")}},
      {"remove_model", {R"({"modelId":2})", R"({"ok":false,"error":{"type":"ModelNotFound"}})"}},
      {"select_model", {R"({"modelId":7})", R"({"ok":false,"error":{"type":"ModelNotFound"}})"}},
      {"select_model",
       {R"({"modelId":1.5})", rejected("modelId", "select_model", "invalid type: floating point `1.5`, expected i64")}},
      {"select_model",
       {R"({"modelId":null})", rejected("modelId", "select_model", "invalid type: null, expected i64")}},
      {"remove_model", {"{}", rejected("modelId", "remove_model", "command remove_model missing required key modelId")}},
      {"add_model",
       {R"({"hfUrl":"https://huggingface.co/org/m/resolve/main/m.gguf"})",
        R"({"ok":false,"error":{"message":"Model download pipeline not yet implemented","type":"Inference"}})"}},
      {"add_model",
       {R"({"hfUrl":"https://example.com/m.gguf"})",
        R"({"ok":false,"error":{"message":"Only URLs on huggingface.co are accepted.","type":"InvalidUrl"}})"}},
      {"add_model", {R"({"hfUrl":5})", rejected("hfUrl", "add_model", "invalid type: integer `5`, expected a string")}},
  };
  for (const auto& [command, exchange] : cases) {
    EXPECT_EQ(call(command, exchange.first), exchange.second) << command << " " << exchange.first;
  }
  // Model 2 is gone and model 1 stays active.
  EXPECT_EQ(call("list_models", "{}"),
            ok_envelope(R"([{"id":1,"name":"tiny","quant":"Q8_0","size_bytes":1,)"
                        R"("source_url":"https://huggingface.co/t.gguf","is_active":true,"fit":"Comfortable",)"
                        R"("tokens_per_sec":12.5}])"));
}

}  // namespace
}  // namespace zelqor::app
