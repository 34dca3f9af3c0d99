// A site audit through the real path: the release program started as `zelqor --serve` on a
// fresh workspace, the request rate set to its top (20 per second) through save_settings, and
// start_audit of the generated 1000-page local site, with get_run polled every 750 ms and
// list_runs every 1500 ms as the page does while a run is open. Each round gives:
//  - program_cpu_ms_per_page: the program's processor time (all threads, user and system) from
//    start_audit until the run is done, over the pages crawled: fetch, extraction, judgement,
//    storage and the page's polls;
//  - bare_cpu_ms_per_page: a bare Gumbo parse and walk of every node of the same pages (the bodies
//    the site served for the crawled paths), on one thread of this process, right after;
//  - cpu_over_bare: the two in a ratio;
//  - crawl_over_pacing_floor: from start_audit to the last page request the site answered, over
//    the pacing floor of the pages crawled (pages ÷ 20 per second);
//  - audit_over_pacing_floor: from start_audit to the poll that saw the run done (so up to 750 ms
//    late), over the same floor.
// Counters are medians over the rounds (REAL_PATH_ROUNDS, default 3), the ratios taken round by
// round. REAL_PATH_PAGES sets another page budget (for a profile under valgrind, say). ZELQOR_BIN names the program (default: zelqor beside the benchmarks' folder); with
// ZELQOR_REFERENCE_BIN set, every round also audits with that program (a build of another
// commit), and its figures carry the prefix reference_.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <gumbo.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "generated_site.hpp"

extern char** environ;

namespace {

using namespace zelqor;
using Json = nlohmann::json;
using SteadyClock = std::chrono::steady_clock;

constexpr double kTopRate = 20.0;
constexpr auto kRunPoll = std::chrono::milliseconds(750);
constexpr auto kRunsPoll = std::chrono::milliseconds(1500);
constexpr auto kAuditDeadline = std::chrono::minutes(30);

std::filesystem::path program_path(const char* variable, bool required) {
  if (const char* named = std::getenv(variable); named != nullptr && *named != '\0') return named;
  if (!required) return {};
  return std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "zelqor";
}

// The program serving its page on a fresh workspace, ended with SIGTERM when this goes.
class ServedProgram {
 public:
  explicit ServedProgram(const std::filesystem::path& program)
      : data_home_(std::filesystem::temp_directory_path() /
                   ("zelqor-real-path-" + std::to_string(::getpid()) + "-" + std::to_string(++instances_))) {
    std::filesystem::create_directories(data_home_);
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> environment{"XDG_DATA_HOME=" + data_home_.string(), "NO_COLOR=1",
                                         "ZELQ_AUDIT_LOG=warn"};
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string_view text(*entry);
      if (!text.starts_with("XDG_DATA_HOME=") && !text.starts_with("ZELQ_AUDIT_LOG=") &&
          !text.starts_with("DISPLAY=") && !text.starts_with("WAYLAND_DISPLAY=")) {
        environment.emplace_back(text);
      }
    }
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program_text = program.string();
    std::string serve = "--serve";
    char* argv[] = {program_text.data(), serve.data(), nullptr};
    const int spawned = posix_spawn(&pid_, program_text.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) throw std::runtime_error("cannot start " + program_text);
    output_ = out[0];
    read_address();
  }
  ~ServedProgram() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    ::close(output_);
    std::filesystem::remove_all(data_home_);
  }
  ServedProgram(const ServedProgram&) = delete;
  ServedProgram& operator=(const ServedProgram&) = delete;

  Json call(const std::string& command, const Json& args) {
    auto reply = client_->Post("/ipc/" + command, httplib::Headers{{"X-Zelqor-Token", token_}}, args.dump(),
                               "application/json");
    if (!reply || reply->status != 200) throw std::runtime_error(command + " failed");
    Json body = Json::parse(reply->body);
    if (!body.value("ok", false)) throw std::runtime_error(command + ": " + reply->body);
    return body["value"];
  }

  // The program's processor time so far, all threads, user and system.
  [[nodiscard]] double cpu_seconds() const {
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    std::vector<std::string> values;
    while (fields >> field) values.push_back(field);
    // After the name: state is field 3, utime 14 and stime 15.
    const double ticks = std::stod(values.at(11)) + std::stod(values.at(12));
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
  }

 private:
  void read_address() {
    const std::regex address(R"(http://127\.0\.0\.1:(\d+)/#token=([0-9a-f]+))");
    std::string printed;
    const auto deadline = SteadyClock::now() + std::chrono::minutes(2);
    std::smatch match;
    while (!std::regex_search(printed, match, address)) {
      if (SteadyClock::now() > deadline) throw std::runtime_error("no address printed");
      pollfd readable{output_, POLLIN, 0};
      if (::poll(&readable, 1, 1000) <= 0) continue;
      char buffer[512];
      const ssize_t got = ::read(output_, buffer, sizeof buffer);
      if (got <= 0) throw std::runtime_error("the program ended: " + printed);
      printed.append(buffer, static_cast<std::size_t>(got));
    }
    token_ = match[2];
    client_ = std::make_unique<httplib::Client>("127.0.0.1", std::stoi(match[1]));
    client_->set_keep_alive(true);
    client_->set_read_timeout(120, 0);
  }

  static inline int instances_ = 0;
  std::filesystem::path data_home_;
  pid_t pid_ = -1;
  int output_ = -1;
  std::string token_;
  std::unique_ptr<httplib::Client> client_;
};

struct AuditFigures {
  double cpu_seconds = 0;
  double crawl_seconds = 0;
  double audit_seconds = 0;
  std::vector<std::string> crawled_targets;
};

// The page requests of the crawl in progress, with the time of the last.
class PageRequests {
 public:
  void add(const std::string& target) {
    std::lock_guard lock(mutex_);
    targets_.push_back(target);
    last_ = SteadyClock::now();
  }
  void clear() {
    std::lock_guard lock(mutex_);
    targets_.clear();
  }
  std::pair<std::vector<std::string>, SteadyClock::time_point> taken() {
    std::lock_guard lock(mutex_);
    return {std::move(targets_), last_};
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> targets_;
  SteadyClock::time_point last_;
};

bool run_finished(const Json& run) {
  const Json& status = run.at("status");
  return status.is_string() && status != "Pending" && status != "Scoring";
}

int env_number(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text != nullptr ? std::max(1, std::atoi(text)) : fallback;
}

AuditFigures audit_once(const std::filesystem::path& program, const bench::GeneratedSite& site,
                        PageRequests& requests) {
  ServedProgram served(program);
  Json settings = served.call("get_settings", Json::object());
  settings["crawl"]["rate_limit_rps"] = kTopRate;
  served.call("save_settings", Json{{"settings", settings}});
  requests.clear();

  AuditFigures figures;
  const double cpu_before = served.cpu_seconds();
  const auto start = SteadyClock::now();
  const Json run_id = served.call(
      "start_audit", Json{{"url", site.url("/")}, {"mode", {{"SiteCrawl", {{"max_pages", env_number("REAL_PATH_PAGES", 1000)}}}}},
                          {"localApplicable", false}});
  auto next_runs_poll = start + kRunsPoll;
  for (auto next_poll = start + kRunPoll;; next_poll += kRunPoll) {
    std::this_thread::sleep_until(next_poll);
    if (SteadyClock::now() > start + kAuditDeadline) throw std::runtime_error("the audit did not end");
    if (SteadyClock::now() >= next_runs_poll) {
      served.call("list_runs", Json::object());
      next_runs_poll += kRunsPoll;
    }
    const Json run = served.call("get_run", Json{{"runId", run_id}});
    if (run_finished(run)) {
      if (run.at("status") != "Done") throw std::runtime_error("the audit failed: " + run.dump());
      break;
    }
  }
  figures.audit_seconds = std::chrono::duration<double>(SteadyClock::now() - start).count();
  figures.cpu_seconds = served.cpu_seconds() - cpu_before;
  auto [targets, last] = requests.taken();
  figures.crawl_seconds = std::chrono::duration<double>(last - start).count();
  figures.crawled_targets = std::move(targets);
  return figures;
}

double thread_cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Visits every node and attribute once, without recursion.
std::size_t walk(const GumboNode* root) {
  std::size_t visited = 0;
  std::vector<const GumboNode*> pending{root};
  while (!pending.empty()) {
    const GumboNode* node = pending.back();
    pending.pop_back();
    ++visited;
    const GumboVector* children = nullptr;
    if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
      visited += node->v.element.attributes.length;
      children = &node->v.element.children;
    } else if (node->type == GUMBO_NODE_DOCUMENT) {
      children = &node->v.document.children;
    }
    if (children == nullptr) continue;
    for (unsigned i = children->length; i > 0; --i) {
      pending.push_back(static_cast<const GumboNode*>(children->data[i - 1]));
    }
  }
  return visited;
}

double bare_parse_seconds(const bench::GeneratedSite& site, const std::vector<std::string>& targets) {
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;
  std::size_t nodes = 0;
  const double start = thread_cpu_seconds();
  for (const std::string& target : targets) {
    const std::string& body = site.page(target);
    GumboOutput* output = gumbo_parse_with_options(&options, body.data(), body.size());
    nodes += walk(output->document);
    gumbo_destroy_output(&options, output);
  }
  benchmark::DoNotOptimize(nodes);
  return thread_cpu_seconds() - start;
}

std::vector<std::string> page_targets(std::vector<std::string> targets) {
  std::erase_if(targets, [](const std::string& target) { return target == "/robots.txt" || target == "/sitemap.xml"; });
  return targets;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0.0 : values[values.size() / 2];
}

class Rounds {
 public:
  void add(const std::string& name, double value) { values_[name].push_back(value); }
  void report(benchmark::State& state) const {
    for (const auto& [name, values] : values_) state.counters[name] = median(values);
  }

 private:
  std::map<std::string, std::vector<double>> values_;
};

void record_audit(Rounds& rounds, const std::string& prefix, const AuditFigures& figures,
                  const bench::GeneratedSite& site) {
  const std::vector<std::string> pages = page_targets(figures.crawled_targets);
  const auto count = static_cast<double>(pages.size());
  const double floor = count / kTopRate;
  const double bare = bare_parse_seconds(site, pages);
  rounds.add(prefix + "pages", count);
  rounds.add(prefix + "program_cpu_ms_per_page", figures.cpu_seconds * 1000.0 / count);
  rounds.add(prefix + "bare_cpu_ms_per_page", bare * 1000.0 / count);
  rounds.add(prefix + "cpu_over_bare", figures.cpu_seconds / bare);
  rounds.add(prefix + "crawl_over_pacing_floor", figures.crawl_seconds / floor);
  rounds.add(prefix + "audit_over_pacing_floor", figures.audit_seconds / floor);
}

void BM_RealPathAudit1000Pages(benchmark::State& state) {
  const int round_count = env_number("REAL_PATH_ROUNDS", 3);
  const std::filesystem::path program = program_path("ZELQOR_BIN", true);
  const std::filesystem::path reference = program_path("ZELQOR_REFERENCE_BIN", false);
  bench::GeneratedSite site;
  PageRequests requests;
  site.on_page_request([&requests](const std::string& target) { requests.add(target); });
  Rounds rounds;
  for (auto _ : state) {
    for (int round = 0; round < round_count; ++round) {
      record_audit(rounds, "", audit_once(program, site, requests), site);
      if (!reference.empty()) record_audit(rounds, "reference_", audit_once(reference, site, requests), site);
    }
  }
  rounds.report(state);
}

BENCHMARK(BM_RealPathAudit1000Pages)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
