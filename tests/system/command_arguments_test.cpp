// Every registered command against malformed arguments, through the page server of a started
// application. The table of cases is built from the command registry itself: each command's
// required keys are learned from its own missing-key rejections, so a command added later is
// covered without an edit here. Each case must end in an error reply (or, for a key the command
// does not read or an optional one left out, the reply the command gives without it), within a
// time limit, without touching the workspace, and the database must stay sound.

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/test_app.hpp"
#include "auth/callback_listener.hpp"
#include "support/bounded_wait.hpp"
#include "support/fake_lookup_services.hpp"
#include "support/memory_credential_store.hpp"
#include "support/scripted_http_server.hpp"
#include "system/workspace_dump.hpp"

namespace zelqor::system_tests {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

constexpr auto kReplyLimit = 60s;
constexpr std::string_view kToken = "arguments-token";

// Values that stand in for a key while the next key is probed: an id that names no row (so no
// command finds anything to change) and a text that is no address, domain or model source.
const std::vector<Json>& passing_candidates() {
  static const std::vector<Json> candidates = {Json(987654321), Json("not a url"), Json(true)};
  return candidates;
}

// Keys that are optional in some command: absent from the missing-key rejections, so named here.
const std::vector<std::string>& optional_keys() {
  static const std::vector<std::string> keys = {"targetId", "maxPages", "localApplicable", "options"};
  return keys;
}

std::string nested(std::size_t depth, std::string_view open, std::string_view leaf, std::string_view close) {
  std::string text;
  text.reserve(depth * (open.size() + close.size()) + leaf.size());
  for (std::size_t i = 0; i < depth; ++i) text += open;
  text += leaf;
  for (std::size_t i = 0; i < depth; ++i) text += close;
  return text;
}

struct BadValue {
  std::string name;
  std::string json;  // the value's JSON text, spliced into the arguments object
  // The value has the JSON type of a passing integer or text: the command gets to run with it.
  bool integer_typed = false;
  bool text_typed = false;
  // Not JSON at all (a number beyond double's range): the body then carries no arguments object.
  bool unparsable = false;
};

const std::vector<BadValue>& bad_values() {
  static const std::vector<BadValue> values = [] {
    const std::string megabyte(1 << 20, 'a');
    return std::vector<BadValue>{
        {"null", "null"},
        {"boolean", "false"},
        {"short text", "\"7\"", false, true},
        {"fraction", "1.5"},
        {"negative fraction", "-0.25"},
        {"exponent beyond double", "1e400", false, false, true},
        {"above u64", "18446744073709551616"},
        {"below i64", "-9223372036854775809"},
        {"above u32", "4294967296", true},
        {"i64 max", "9223372036854775807", true},
        {"i64 min", "-9223372036854775808", true},
        {"negative id", "-1", true},
        {"zero", "0", true},
        {"empty object", "{}"},
        {"object with unknown key", R"({"zzUnknown":true})"},
        {"array", "[1,2]"},
        {"1 MB text", "\"" + megabyte + "\"", false, true},
        {"1 MB host", "\"https://" + megabyte + ".invalid/\"", false, true},
        {"text with NUL and line breaks", R"("a\u0000b\r\nX-Injected: yes")", false, true},
        {"10,000-deep array", nested(10000, "[", "1", "]")},
        {"10,000-deep object", nested(10000, "{\"a\":", "1", "}")},
    };
  }();
  return values;
}

// Bodies that carry no arguments object at all.
const std::vector<std::pair<std::string, std::string>>& bad_bodies() {
  static const std::vector<std::pair<std::string, std::string>> bodies = {
      {"empty body", ""},
      {"null", "null"},
      {"array", "[]"},
      {"text", "\"runId\""},
      {"number", "42"},
      {"truncated", "{\"runId\":"},
      {"invalid UTF-8", "{\"input\":\"\xff\xfe\xc0\x80\",\"url\":\"\xed\xa0\x80\"}"},
      {"lone surrogate escape", R"({"input":"\ud800","url":"\udfff"})"},
      {"duplicate-free but trailing bytes", "{} {}"},
      {"100,000-deep array", nested(100000, "[", "", "]")},
  };
  return bodies;
}

struct Reply {
  bool ok = false;
  Json value;  // the value, or the error (an AppError object or the bridge's text)
  std::string raw;

  [[nodiscard]] bool rejection_naming(const std::string& key, const std::string& command) const {
    return !ok && value.is_string() &&
           value.get<std::string>().starts_with("invalid args `" + key + "` for command `" + command + "`: ");
  }
};

std::string missing_key_text(const std::string& command, const std::string& key) {
  return "invalid args `" + key + "` for command `" + command + "`: command " + command + " missing required key " + key;
}

// One command's arguments as learned from its replies.
struct Signature {
  std::vector<std::pair<std::string, Json>> required;  // in the order the command takes them
  // Index of the first required key no candidate satisfies (a record argument); that key's
  // rejection comes first for every case that leaves it so.
  std::optional<std::size_t> blocking;

  [[nodiscard]] Json baseline() const {
    Json args = Json::object();
    for (const auto& [key, value] : required) args[key] = value;
    return args;
  }
  [[nodiscard]] bool is_required(const std::string& key) const {
    for (const auto& entry : required) {
      if (entry.first == key) return true;
    }
    return false;
  }
  // The key whose rejection a bad value at `key` must produce.
  [[nodiscard]] std::string first_rejected(const std::string& key) const {
    for (std::size_t i = 0; i < required.size(); ++i) {
      if (required[i].first == key) return key;
      if (blocking && *blocking == i) return required[i].first;
    }
    return key;
  }
};

class CommandArguments : public test_support::AppTest {
 protected:
  void SetUp() override {
    // The lookup's outside services are fakes on 127.0.0.1; sign-in is configured against a
    // stand-in provider there, with a browser that opens nothing and a session kept in memory.
    app::SetupInputs inputs = test_support::setup_inputs(data_home_.path());
    inputs.endpoints.dns_over_https = lookup_.doh_url();
    inputs.endpoints.rdap_bootstrap = lookup_.bootstrap_url();
    inputs.endpoints.identity_provider = provider_.url("");
    inputs.resource_dir = data_home_.path() / "resources";
    std::filesystem::create_directories(inputs.resource_dir);
    std::ofstream(inputs.resource_dir / "auth.json")
        << R"({"cognito_region":"eu-test-1","cognito_user_pool_id":"eu-test_pool","cognito_client_id":"client-test",)"
        << R"("cognito_domain":"zelqor-test","api_base_url":"https://api.zelqor.test",)"
        << R"("redirect_uri":"http://127.0.0.1:)" << free_port() << R"(/callback"})";
    auth::SignInServices sign_in;
    sign_in.store = std::make_shared<test_support::MemoryCredentialStore>();
    sign_in.open_browser = [](const std::string&) -> Status<std::string> { return {}; };
    sign_in.unix_now = [] { return static_cast<std::int64_t>(std::time(nullptr)); };
    sign_in.steady_now = [] { return std::chrono::steady_clock::now(); };
    // Nobody signs in: complete_login looks once and gives up, and each start_login replaces the
    // one before, whose window has passed at once; so every call of either answers alike.
    sign_in.timing.poll_interval = std::chrono::milliseconds(0);
    sign_in.timing.max_checks = 1;
    inputs.sign_in = std::move(sign_in);
    auto started = app::setup_app(std::move(inputs));
    ASSERT_TRUE(started.ok()) << started.error();
    context_ = std::move(*started);
    app::register_commands(registry_, *context_);
    seed_workspace(context().db());
    ASSERT_NO_FATAL_FAILURE(serve_page(std::string(kToken)));
    client_ = std::make_unique<httplib::Client>("127.0.0.1", page_port_);
    client_->set_read_timeout(kReplyLimit);
    client_->set_write_timeout(kReplyLimit);
  }

  // Posts `body` as the command's arguments; a missing or late answer fails the test.
  Reply call(const std::string& command, const std::string& body) {
    const auto started = std::chrono::steady_clock::now();
    const auto response = client_->Post(("/ipc/" + command).c_str(), {{"X-Zelqor-Token", std::string(kToken)}}, body,
                                        "application/json");
    EXPECT_LT(std::chrono::steady_clock::now() - started, kReplyLimit) << command;
    if (!response) {
      ADD_FAILURE() << command << ": no reply (" << httplib::to_string(response.error()) << ")";
      return {};
    }
    return envelope_reply(command, response->body);
  }
  Reply call(const std::string& command, const Json& args) { return call(command, args.dump()); }

  // The same call as the window delivers it: straight to the dispatcher, with no JSON check first.
  Reply dispatch(const std::string& command, const std::string& body) {
    auto replied = std::make_shared<std::promise<bridge::Reply>>();
    auto reply = replied->get_future();
    dispatcher_.dispatch(command, bridge::CallBody::json(body),
                         [replied](bridge::Reply r) { replied->set_value(std::move(r)); });
    if (!test_support::ready_within(reply, kReplyLimit)) {
      ADD_FAILURE() << command << ": no reply from the dispatcher";
      return {};
    }
    return envelope_reply(command, bridge::envelope_text(reply.get()));
  }

  static Reply envelope_reply(const std::string& command, const std::string& text) {
    Json envelope = Json::parse(text, nullptr, false);
    if (!envelope.is_object() || !envelope.contains("ok")) {
      ADD_FAILURE() << command << ": not an envelope: " << text.substr(0, 300);
      return {};
    }
    const bool ok = envelope.at("ok").get<bool>();
    return {ok, ok ? envelope.at("value") : envelope.at("error"), text};
  }

  std::int64_t total_changes() {
    return std::stoll(test_support::query_cell(context().db(), "SELECT total_changes()"));
  }

  // Learns the required keys by answering each missing-key rejection with the first candidate
  // that gets the command past that key.
  Signature learn_signature(const std::string& command) {
    Signature signature;
    for (int step = 0; step < 8 && !signature.blocking; ++step) {
      const Reply reply = call(command, signature.baseline());
      if (reply.ok || !reply.value.is_string()) break;
      const std::string text = reply.value.get<std::string>();
      const std::string marker = " missing required key ";
      const std::size_t at = text.rfind(marker);
      if (!text.starts_with("invalid args `") || at == std::string::npos) break;
      const std::string key = text.substr(at + marker.size());
      signature.required.emplace_back(key, Json());
      bool passed = false;
      for (const Json& candidate : passing_candidates()) {
        signature.required.back().second = candidate;
        if (!call(command, signature.baseline()).rejection_naming(key, command)) {
          passed = true;
          break;
        }
      }
      if (!passed) signature.blocking = signature.required.size() - 1;
    }
    return signature;
  }

  // The case's reply. A body the page server refuses as not JSON goes to the command the way
  // the window delivers it. Neither may write a row (the connection's change count stays).
  Reply checked_call(const std::string& command, const std::string& body, const std::string& label) {
    const std::int64_t changes = total_changes();
    Reply reply = call(command, body);
    if (reply.raw == R"({"ok":false,"error":"the body must be JSON"})") reply = dispatch(command, body);
    EXPECT_EQ(total_changes(), changes) << command << " / " << label << " wrote to the workspace";
    return reply;
  }

  // True when the command reads `key`: some value of the wrong type for every reader is refused
  // naming it (an object can be a whole record, an array of arrays is no record's array form).
  bool reads_key(const std::string& command, const Json& baseline, const std::string& key) {
    for (const Json& probe : {Json::array({Json::array({Json::array()})}), Json({{"zzProbe", Json::array()}})}) {
      Json args = baseline;
      args[key] = probe;
      if (checked_call(command, args.dump(), "probe of " + key).rejection_naming(key, command)) return true;
    }
    return false;
  }

  // A command whose reply to the same call can differ (machine figures) is compared by shape.
  static void expect_same_reply(const Reply& got, const Reply& baseline, bool volatile_reply, const std::string& what) {
    if (volatile_reply && baseline.ok) {
      EXPECT_TRUE(got.ok) << what << ": " << got.raw.substr(0, 300);
      EXPECT_EQ(got.value.type(), baseline.value.type()) << what;
      return;
    }
    EXPECT_EQ(got.raw, baseline.raw) << what;
  }

  // A call without an arguments object: the first required key is missing, else the command
  // runs as without arguments.
  static void expect_no_arguments_reply(const std::string& command, const Signature& signature, const Reply& reply,
                                        const Reply& baseline, bool volatile_reply, const std::string& label) {
    if (signature.required.empty()) {
      expect_same_reply(reply, baseline, volatile_reply, label);
      return;
    }
    EXPECT_FALSE(reply.ok) << label;
    EXPECT_EQ(reply.value, Json(missing_key_text(command, signature.required.front().first))) << label;
  }

  static std::uint16_t free_port() {
    auto listener = auth::CallbackListener::bind({"127.0.0.1", 0});
    return listener.ok() ? listener->port() : std::uint16_t{0};
  }

  test_support::FakeLookupServices lookup_;
  test_support::ScriptedHttpServer provider_;
  std::unique_ptr<httplib::Client> client_;
};

// The commands are dealt round to a few shards, so that ctest runs them side by side.
constexpr int kShards = 4;
class CommandArgumentShard : public CommandArguments, public ::testing::WithParamInterface<int> {};

TEST_P(CommandArgumentShard, EveryCommandRefusesMalformedArgumentsWithoutTouchingTheWorkspace) {
  const std::vector<std::string> names = registry_.names();
  ASSERT_GE(names.size(), static_cast<std::size_t>(kShards));
  std::vector<std::string> commands;
  for (std::size_t i = static_cast<std::size_t>(GetParam()); i < names.size(); i += kShards) commands.push_back(names[i]);
  for (const std::string& command : commands) {
    SCOPED_TRACE("command " + command);
    const std::string before = workspace_dump(context().db());
    const Signature signature = learn_signature(command);
    const Json baseline_args = signature.baseline();
    const Reply baseline = checked_call(command, baseline_args.dump(), "baseline");
    const bool volatile_reply = baseline.raw != call(command, baseline_args).raw;

    // Bodies that carry no arguments object.
    for (const auto& [label, body] : bad_bodies()) {
      expect_no_arguments_reply(command, signature, checked_call(command, body, label), baseline, volatile_reply, label);
    }

    // Each required key left out is named, unless a key before it already stopped the command.
    for (std::size_t i = 0; i < signature.required.size(); ++i) {
      Json args = baseline_args;
      const std::string key = signature.required[i].first;
      args.erase(key);
      const Reply reply = checked_call(command, args.dump(), "without " + key);
      EXPECT_FALSE(reply.ok) << "without " << key;
      if (!signature.blocking || *signature.blocking >= i) {
        EXPECT_EQ(reply.value, Json(missing_key_text(command, key))) << "without " << key;
      }
    }

    // Keys the command does not know are ignored.
    {
      Json args = baseline_args;
      args["zzUnknown"] = 1;
      args["__proto__"] = Json::object();
      args[""] = "empty key";
      args["RunId"] = "a key differing only in case";
      expect_same_reply(checked_call(command, args.dump(), "extra keys"), baseline, volatile_reply, "extra keys");
    }

    // Every bad value under every key the command takes and under the optional keys of the table.
    std::vector<std::string> keys;
    for (const auto& entry : signature.required) keys.push_back(entry.first);
    for (const std::string& key : optional_keys()) {
      if (!signature.is_required(key) && reads_key(command, baseline_args, key)) keys.push_back(key);
    }
    for (const std::string& key : keys) {
      const bool required = signature.is_required(key);
      const Json* passing = nullptr;
      for (const auto& entry : signature.required) {
        if (entry.first == key) passing = &entry.second;
      }
      for (const BadValue& bad : bad_values()) {
        const std::string label = key + " = " + bad.name;
        // Spliced as text: a deep value would not survive a round trip through a parsed tree.
        Json rest = baseline_args;
        rest.erase(key);
        std::string body = rest.dump();
        body.insert(body.size() - 1, std::string(rest.empty() ? "" : ",") + Json(key).dump() + ":" + bad.json);
        const Reply reply = checked_call(command, body, label);

        if (bad.unparsable) {
          expect_no_arguments_reply(command, signature, reply, baseline, volatile_reply, label);
          continue;
        }
        if (!required) {
          // Optional: null is absent; an integer is taken like an id that names no row, an object
          // as a record of defaults; anything else is refused naming the key.
          if (bad.name == "null") {
            expect_same_reply(reply, baseline, volatile_reply, label);
          } else if (!reply.rejection_naming(key, command) && bad.integer_typed) {
            Json reference_args = baseline_args;
            reference_args[key] = passing_candidates().front();
            const Reply reference = checked_call(command, reference_args.dump(), key + " = an id without a row");
            expect_same_reply(reply, reference, volatile_reply, label);
          } else if (!reply.rejection_naming(key, command)) {
            // Only an object can be taken, as a record whose keys are unknown or absent: its defaults.
            EXPECT_EQ(bad.json.front(), '{') << label << " was taken: " << reply.raw.substr(0, 300);
            expect_same_reply(reply, baseline, volatile_reply, label);
          }
          continue;
        }
        const std::string named = signature.first_rejected(key);
        const bool well_typed = passing != nullptr && named == key &&
                                ((bad.integer_typed && passing->is_number_integer()) ||
                                 (bad.text_typed && passing->is_string()));
        if (!well_typed) {
          EXPECT_TRUE(reply.rejection_naming(named, command)) << label << ": " << reply.raw.substr(0, 300);
        } else if (bad.integer_typed) {
          // An id that names no row is answered like any other such id, unless out of the key's range.
          if (!reply.rejection_naming(key, command)) expect_same_reply(reply, baseline, volatile_reply, label);
        } else {
          // No text of these is an address, a domain or a model source.
          EXPECT_FALSE(reply.ok) << label << ": " << reply.raw.substr(0, 300);
        }
      }
    }

    // The application still answers, nothing was changed, and the database is sound.
    EXPECT_TRUE(call("get_governor_state", Json::object()).ok);
    EXPECT_EQ(workspace_dump(context().db()), before);
    EXPECT_EQ(integrity_check(context().db()), "ok");
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, CommandArgumentShard, ::testing::Range(0, kShards));

// The window transport may deliver raw bytes instead of JSON: every command that takes arguments
// refuses them, naming its first key.
TEST_F(CommandArguments, ABytesPayloadIsRefusedByEveryCommandThatTakesArguments) {
  for (const std::string& command : registry_.names()) {
    const Signature signature = learn_signature(command);
    if (signature.required.empty()) continue;
    const std::string key = signature.required.front().first;
    const std::string before = workspace_dump(context().db());
    std::promise<bridge::Reply> replied;
    auto reply = replied.get_future();
    ASSERT_TRUE(dispatcher_.dispatch(command, bridge::CallBody::bytes("\x00\x01 not json"),
                                     [&replied](bridge::Reply r) { replied.set_value(std::move(r)); }));
    ASSERT_TRUE(test_support::ready_within(reply)) << command;
    const bridge::Reply got = reply.get();
    EXPECT_FALSE(got.ok) << command;
    EXPECT_EQ(got.json, Json("invalid args `" + key + "` for command `" + command + "`: command " + command +
                             " expected a value for key " + key + " but the IPC call used a bytes payload")
                            .dump());
    EXPECT_EQ(workspace_dump(context().db()), before) << command;
  }
}

}  // namespace
}  // namespace zelqor::system_tests
