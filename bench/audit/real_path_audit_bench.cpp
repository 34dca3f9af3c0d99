// A site audit through the real path: the release program started as `zelqor --serve` on a
// fresh workspace, the request rate set to its top (20 per second) through save_settings, and
// start_audit of the generated 1000-page local site, with get_run polled every 750 ms and
// list_runs every 1500 ms as the page does while a run is open. Each round gives:
//  - program_cpu_ms_per_page: the program's processor time (all threads, user and system) from
//    start_audit until the run is done, over the pages crawled: fetch, extraction, judgement,
//    storage and the page's polls; program_system_ms_per_page the part of it in the kernel, and
//    program_minor_faults_per_page its page faults;
//  - bare_cpu_ms_per_page: a bare Gumbo parse and walk of every node of the same pages (the bodies
//    the site served for the crawled paths), on one thread of this process, right after;
//  - cpu_over_bare: the two in a ratio;
//  - crawl_over_pacing_floor: from start_audit to the last page request the site answered, over
//    the pacing floor of the pages crawled (pages ÷ 20 per second);
//  - audit_over_pacing_floor: from start_audit to the poll that saw the run done (so up to 750 ms
//    late), over the same floor.
// Processor time drifts with the machine's load, so instruction rounds follow (REAL_PATH_INSTRUCTION_ROUNDS,
// default 1, 0 for none; they need valgrind): the same audit with the program under callgrind,
// its counters zeroed just before start_audit and dumped once the run is seen done, and the bare
// parse and walk of the same pages counted by callgrind in a child process:
//  - program_instructions_per_page, bare_instructions_per_page and instructions_over_bare.
// Callgrind counts the program's own instructions in user space (the kernel's work for its
// sockets and files is not in them), and the program runs some 50 times slower under it, so the
// page's polls come more often per page than in a real run (they are well under 1% of the count).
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
#include <cstdio>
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

std::vector<char*> argv_of(std::vector<std::string>& words) {
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return argv;
}

// Runs a helper program to its end, its output dropped; true when it ended with status 0.
bool run_to_end(std::vector<std::string> words) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv = argv_of(words);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The program serving its page on a fresh workspace, ended with SIGTERM when this goes. A
// launcher (valgrind and its options, say) is put before the program when given.
class ServedProgram {
 public:
  explicit ServedProgram(const std::filesystem::path& program, std::vector<std::string> launcher = {})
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
    std::vector<std::string> words = std::move(launcher);
    words.push_back(program.string());
    words.emplace_back("--serve");
    std::vector<char*> argv = argv_of(words);
    const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) throw std::runtime_error("cannot start " + words.front());
    output_ = out[0];
    read_address();
  }
  ~ServedProgram() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    ::close(output_);
    // REAL_PATH_KEEP_WORKSPACES keeps each program's workspace, to compare the stored runs.
    if (std::getenv("REAL_PATH_KEEP_WORKSPACES") != nullptr) {
      std::fprintf(stderr, "workspace kept: %s\n", data_home_.c_str());
    } else {
      std::filesystem::remove_all(data_home_);
    }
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

  [[nodiscard]] pid_t pid() const { return pid_; }

  // The program's processor time so far, all threads, and its page faults.
  struct Usage {
    double user_seconds = 0;
    double system_seconds = 0;
    double minor_faults = 0;
    [[nodiscard]] double cpu_seconds() const { return user_seconds + system_seconds; }
    Usage operator-(const Usage& before) const {
      return {user_seconds - before.user_seconds, system_seconds - before.system_seconds,
              minor_faults - before.minor_faults};
    }
  };
  [[nodiscard]] Usage usage() const {
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    std::vector<std::string> values;
    while (fields >> field) values.push_back(field);
    // After the name: state is field 3, minflt 10, utime 14 and stime 15.
    const auto ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
    return {std::stod(values.at(11)) / ticks, std::stod(values.at(12)) / ticks, std::stod(values.at(7))};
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
  ServedProgram::Usage usage;
  double crawl_seconds = 0;
  double audit_seconds = 0;
  double instructions = 0;  // in an instruction round only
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

int env_number(const char* name, int fallback, int least = 1) {
  const char* text = std::getenv(name);
  return text != nullptr ? std::max(least, std::atoi(text)) : fallback;
}

constexpr std::string_view kBareParseOption = "--bare-parse-of=";

// The total of a callgrind output file (its summary line), or of one of its dumps.
double callgrind_total(const std::filesystem::path& file) {
  std::ifstream text(file);
  std::string line;
  while (std::getline(text, line)) {
    if (line.starts_with("summary:") || line.starts_with("totals:")) {
      return std::stod(line.substr(line.find(':') + 1));
    }
  }
  throw std::runtime_error("no total in " + file.string());
}

std::filesystem::path installed(const char* name) {
  for (const char* folder : {"/usr/bin", "/usr/local/bin"}) {
    std::filesystem::path path = std::filesystem::path(folder) / name;
    if (::access(path.c_str(), X_OK) == 0) return path;
  }
  return {};
}

// Instruction counts by callgrind: of the program from just before start_audit until its run is
// seen done, and of the bare parse and walk of the same pages in a child process of this
// benchmark (only that function counted, not the making of the pages).
class InstructionCounter {
 public:
  // Null when valgrind is not installed.
  static std::unique_ptr<InstructionCounter> find() {
    std::filesystem::path valgrind = installed("valgrind");
    std::filesystem::path control = installed("callgrind_control");
    if (valgrind.empty() || control.empty()) return nullptr;
    return std::unique_ptr<InstructionCounter>(new InstructionCounter(valgrind, control));
  }
  ~InstructionCounter() { std::filesystem::remove_all(folder_); }
  InstructionCounter(const InstructionCounter&) = delete;
  InstructionCounter& operator=(const InstructionCounter&) = delete;

  [[nodiscard]] std::vector<std::string> launcher() const {
    return {valgrind_.string(), "--tool=callgrind", "--quiet", "--dump-line=no",
            "--callgrind-out-file=" + (folder_ / "program.%p").string()};
  }
  void zero(pid_t program) const {
    if (!run_to_end({control_.string(), "--zero", std::to_string(program)})) {
      throw std::runtime_error("callgrind_control --zero failed");
    }
  }
  // The instructions since zero(), from a dump taken now.
  [[nodiscard]] double dumped_total(pid_t program) const {
    if (!run_to_end({control_.string(), "--dump", std::to_string(program)})) {
      throw std::runtime_error("callgrind_control --dump failed");
    }
    return callgrind_total(folder_ / ("program." + std::to_string(program) + ".1"));
  }
  [[nodiscard]] double bare_parse_total(const std::vector<std::string>& targets) const {
    const std::filesystem::path listed = folder_ / "targets";
    const std::filesystem::path counted = folder_ / "bare";
    {
      std::ofstream list(listed);
      for (const std::string& target : targets) list << target << '\n';
    }
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    if (!run_to_end({valgrind_.string(), "--tool=callgrind", "--dump-line=no", "--collect-atstart=no",
                     "--toggle-collect=*bare_parse_and_walk*", "--callgrind-out-file=" + counted.string(), self,
                     std::string(kBareParseOption) + listed.string()})) {
      throw std::runtime_error("the bare parse under callgrind failed");
    }
    return callgrind_total(counted);
  }

 private:
  InstructionCounter(std::filesystem::path valgrind, std::filesystem::path control)
      : valgrind_(std::move(valgrind)),
        control_(std::move(control)),
        folder_(std::filesystem::temp_directory_path() / ("zelqor-instructions-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(folder_);
  }

  std::filesystem::path valgrind_;
  std::filesystem::path control_;
  std::filesystem::path folder_;
};

AuditFigures audit_once(const std::filesystem::path& program, const bench::GeneratedSite& site,
                        PageRequests& requests, const InstructionCounter* counter = nullptr) {
  ServedProgram served(program, counter != nullptr ? counter->launcher() : std::vector<std::string>{});
  Json settings = served.call("get_settings", Json::object());
  settings["crawl"]["rate_limit_rps"] = kTopRate;
  served.call("save_settings", Json{{"settings", settings}});
  requests.clear();

  AuditFigures figures;
  if (counter != nullptr) counter->zero(served.pid());
  const ServedProgram::Usage before = served.usage();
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
  figures.usage = served.usage() - before;
  if (counter != nullptr) figures.instructions = counter->dumped_total(served.pid());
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

// Kept out of line: callgrind counts this function alone in the bare parse's child process.
[[gnu::noinline]] std::size_t bare_parse_and_walk(const std::vector<std::string>& pages,
                                                  const std::vector<std::string>& targets) {
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;
  std::size_t nodes = 0;
  for (const std::string& target : targets) {
    const std::string& body = bench::generated_page(pages, target);
    GumboOutput* output = gumbo_parse_with_options(&options, body.data(), body.size());
    nodes += walk(output->document);
    gumbo_destroy_output(&options, output);
  }
  return nodes;
}

double bare_parse_seconds(const bench::GeneratedSite& site, const std::vector<std::string>& targets) {
  const double start = thread_cpu_seconds();
  benchmark::DoNotOptimize(bare_parse_and_walk(site.pages(), targets));
  return thread_cpu_seconds() - start;
}

// The child process of an instruction round: the bare parse and walk of the pages listed.
int bare_parse_of_listed(const std::filesystem::path& listed) {
  std::ifstream list(listed);
  std::vector<std::string> targets;
  for (std::string target; std::getline(list, target);) targets.push_back(target);
  const std::vector<std::string> pages = bench::generated_pages();
  benchmark::DoNotOptimize(bare_parse_and_walk(pages, targets));
  return 0;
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
  rounds.add(prefix + "program_cpu_ms_per_page", figures.usage.cpu_seconds() * 1000.0 / count);
  rounds.add(prefix + "program_system_ms_per_page", figures.usage.system_seconds * 1000.0 / count);
  rounds.add(prefix + "program_minor_faults_per_page", figures.usage.minor_faults / count);
  rounds.add(prefix + "bare_cpu_ms_per_page", bare * 1000.0 / count);
  rounds.add(prefix + "cpu_over_bare", figures.usage.cpu_seconds() / bare);
  rounds.add(prefix + "crawl_over_pacing_floor", figures.crawl_seconds / floor);
  rounds.add(prefix + "audit_over_pacing_floor", figures.audit_seconds / floor);
}

void record_instructions(Rounds& rounds, const std::string& prefix, const AuditFigures& figures,
                         const InstructionCounter& counter) {
  const std::vector<std::string> pages = page_targets(figures.crawled_targets);
  const auto count = static_cast<double>(pages.size());
  const double bare = counter.bare_parse_total(pages);
  rounds.add(prefix + "program_instructions_per_page", figures.instructions / count);
  rounds.add(prefix + "bare_instructions_per_page", bare / count);
  rounds.add(prefix + "instructions_over_bare", figures.instructions / bare);
}

void BM_RealPathAudit1000Pages(benchmark::State& state) {
  const int round_count = env_number("REAL_PATH_ROUNDS", 3);
  const std::filesystem::path program = program_path("ZELQOR_BIN", true);
  const std::filesystem::path reference = program_path("ZELQOR_REFERENCE_BIN", false);
  const int instruction_rounds = env_number("REAL_PATH_INSTRUCTION_ROUNDS", 1, 0);
  const std::unique_ptr<InstructionCounter> counter =
      instruction_rounds > 0 ? InstructionCounter::find() : nullptr;
  if (instruction_rounds > 0 && counter == nullptr) {
    std::fprintf(stderr, "valgrind is not installed: processor time rounds only, no instruction rounds\n");
  }
  bench::GeneratedSite site;
  PageRequests requests;
  site.on_page_request([&requests](const std::string& target) { requests.add(target); });
  Rounds rounds;
  for (auto _ : state) {
    for (int round = 0; round < round_count; ++round) {
      record_audit(rounds, "", audit_once(program, site, requests), site);
      if (!reference.empty()) record_audit(rounds, "reference_", audit_once(reference, site, requests), site);
    }
    if (counter == nullptr) continue;
    for (int round = 0; round < instruction_rounds; ++round) {
      record_instructions(rounds, "", audit_once(program, site, requests, counter.get()), *counter);
      if (!reference.empty()) {
        record_instructions(rounds, "reference_", audit_once(reference, site, requests, counter.get()), *counter);
      }
    }
  }
  rounds.report(state);
}

BENCHMARK(BM_RealPathAudit1000Pages)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]).starts_with(kBareParseOption)) {
    return bare_parse_of_listed(std::string_view(argv[1]).substr(kBareParseOption.size()));
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
