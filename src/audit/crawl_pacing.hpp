#pragma once

// How a site crawl keeps to its request rate: it notes when a batch starts and, when the batch
// was quicker than the rate allows, pauses for the rest. A cancel of the run or the end of the
// process cuts the pause short, so that neither waits for up to half a minute.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <unordered_map>

namespace zelqor::audit {

// The clock and the pause of a crawl; tests and benchmarks put their own in its place.
class CrawlPacing {
 public:
  using Clock = std::chrono::steady_clock;

  virtual ~CrawlPacing() = default;
  [[nodiscard]] virtual Clock::time_point now() const = 0;
  // Pauses for `duration`, or less when something wakes the crawl.
  virtual void pause(Clock::duration duration) = 0;
};

// A wait that ends at its time or as soon as it is woken; once woken, later waits return at once.
class CrawlWake {
 public:
  void wait_for(CrawlPacing::Clock::duration duration);
  void wake();

 private:
  std::mutex mutex_;
  std::condition_variable woken_changed_;
  bool woken_ = false;
};

// The wakes of the crawls in progress, by run id, so that cancelling a run can end its pause.
// The application holds one for all audits.
class RunWakes {
 public:
  // Keeps the run's wake listed while it lives.
  class Registration {
   public:
    Registration(RunWakes& wakes, std::int64_t run_id, std::shared_ptr<CrawlWake> wake);
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;
    ~Registration();

   private:
    RunWakes& wakes_;
    std::int64_t run_id_;
  };

  // Wakes the crawl of the run, if one is pausing or about to.
  void wake(std::int64_t run_id);

 private:
  std::mutex mutex_;
  std::unordered_map<std::int64_t, std::shared_ptr<CrawlWake>> wakes_;
};

// The real pacing: the monotonic clock and a pause that the run's cancel (through `wakes`) and
// the process's stop end at once.
class WakeablePacing final : public CrawlPacing {
 public:
  WakeablePacing(RunWakes* wakes, std::int64_t run_id, std::stop_token stop);

  [[nodiscard]] Clock::time_point now() const override { return Clock::now(); }
  void pause(Clock::duration duration) override { wake_->wait_for(duration); }

 private:
  std::shared_ptr<CrawlWake> wake_ = std::make_shared<CrawlWake>();
  std::unique_ptr<RunWakes::Registration> registration_;
  std::stop_callback<std::function<void()>> on_stop_;
};

}  // namespace zelqor::audit
