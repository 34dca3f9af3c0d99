#pragma once

// The program (or the test's application process) started on a workspace, with a client of its
// page server, for the suites that end, kill and restart it; and what they read of the workspace
// it leaves behind.

#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "db/db_state.hpp"
#include "support/scripted_http_server.hpp"
#include "support/test_workspace.hpp"
#include "system/child_process.hpp"
#include "system/workspace_dump.hpp"

namespace zelqor::system_tests {

using Json = nlohmann::json;
using namespace std::chrono_literals;

// Catches hangs of a start, a call or a poll; never a measure of speed.
inline constexpr auto kLimit = 20s;

// A started process and a client of its page server.
class RunningApp {
 public:
  // `environment` entries ("NAME=value") are added to the workspace's own.
  RunningApp(const std::string& program, std::vector<std::string> arguments, const std::filesystem::path& data_home,
             const std::string& token, std::vector<std::string> environment = {})
      : process_(program, arguments, with_workspace(data_home, std::move(environment))), token_(token) {
    const auto address = process_.line_starting_with("http://127.0.0.1:", kLimit);
    if (!address) return;
    const std::string rest = address->substr(std::string("http://127.0.0.1:").size());
    if (rest.find("/#token=" + token) == std::string::npos && !token.empty()) return;
    token_ = rest.substr(rest.find("#token=") + 7);
    port_ = std::stoi(rest);
    client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
    client_->set_read_timeout(kLimit);
  }

  [[nodiscard]] bool serving() const { return client_ != nullptr; }
  ChildProcess& process() { return process_; }

  // One call on a connection of its own (so that calls may be made from several threads); null
  // when no reply came.
  Json call(const std::string& command, const Json& args) const {
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(kLimit);
    const auto response =
        client.Post(("/ipc/" + command).c_str(), {{"X-Zelqor-Token", token_}}, args.dump(), "application/json");
    return response ? Json::parse(response->body, nullptr, false) : Json();
  }

  // Calls until `done` holds for the reply's value; the last value, or null at the limit.
  Json poll(const std::string& command, const Json& args, const std::function<bool(const Json&)>& done) const {
    const auto deadline = std::chrono::steady_clock::now() + kLimit;
    while (std::chrono::steady_clock::now() < deadline) {
      const Json reply = call(command, args);
      if (reply.is_object() && reply.value("ok", false) && done(reply.at("value"))) return reply.at("value");
      std::this_thread::sleep_for(10ms);
    }
    return Json();
  }

  void kill_hard() {
    process_.kill(SIGKILL);
    process_.wait_exit(kLimit);
  }

 private:
  static std::vector<std::string> with_workspace(const std::filesystem::path& data_home,
                                                 std::vector<std::string> environment) {
    environment.insert(environment.begin(),
                       {"XDG_DATA_HOME=" + data_home.string(), "ZELQ_AUDIT_LOG=", "NO_COLOR=1"});
    return environment;
  }

  ChildProcess process_;
  std::string token_;
  int port_ = 0;
  std::unique_ptr<httplib::Client> client_;
};

inline bool finished(const Json& run) {
  const Json& status = run.at("status");
  return status == "Done" || (status.is_object() && status.contains("Failed"));
}

inline std::unique_ptr<db::DbState> open_workspace(const std::filesystem::path& data_home) {
  auto connection = db::Connection::open(data_home / "app.zelqor.desktop" / "zelq_audit.db");
  if (!connection.ok()) return nullptr;
  return std::make_unique<db::DbState>(std::move(connection).value());
}

// The dump without the rows that `queries` read, each a "SELECT * FROM <table> ..." (so that its
// rows read as the dump writes them).
inline std::string dump_without_rows(db::DbState& db, const std::vector<std::string>& queries) {
  std::string dump = workspace_dump(db);
  for (const std::string& query : queries) {
    for (const auto& row : test_support::query_cells(db, query)) {
      std::string line = "  ";
      for (const auto& cell : row) line += cell + "|";
      line += "\n";
      const std::size_t at = dump.find(line);
      if (at != std::string::npos) dump.erase(at, line.size());
    }
  }
  return dump;
}

// The dump without the rows the interruption may change.
inline std::string dump_without(db::DbState& db, const std::string& table, std::int64_t id) {
  return dump_without_rows(db, {"SELECT * FROM " + table + " WHERE id = " + std::to_string(id)});
}

// True once `server` has been asked for the path `target` (with any query or none), false when
// that did not happen within the limit.
inline bool asked_for(const test_support::ScriptedHttpServer& server, const std::string& target) {
  const auto deadline = std::chrono::steady_clock::now() + kLimit;
  while (std::chrono::steady_clock::now() < deadline) {
    for (const auto& request : server.requests()) {
      if (request.target == target || request.target.starts_with(target + "?")) return true;
    }
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

}  // namespace zelqor::system_tests
