/*
 * Runs each candidate's visit on its own thread and queues the results under one mutex.
 * outstanding_ counts results not yet handed back, so next_finished knows when to stop waiting.
 * The abort source reaches every visit, and either the outer stop or destruction trips it.
 */
#include "backlinks/visit_batch.hpp"

#include <exception>
#include <functional>
#include <utility>

namespace zelqor::backlinks {

VisitBatch::VisitBatch(const std::vector<DiscoveryCandidate>& candidates,
                       std::shared_ptr<const crawler::HttpClient> client, const std::string& target_host,
                       std::stop_token outer_stop) {
  // Set up before any thread starts, so an outer stop that was already requested aborts every
  // visit from the beginning.
  forward_outer_stop_.emplace(std::move(outer_stop), std::function<void()>([this] { abort_.request_stop(); }));
  for (const DiscoveryCandidate& candidate : candidates) {
    {
      std::lock_guard lock(mutex_);
      // Counted before the thread exists, so a failed start still has its failure text balanced by
      // a count.
      ++outstanding_;
    }
    try {
      threads_.emplace_back([this, candidate, client, target_host, stop = abort_.get_token()] {
        try {
          finish(visit_discovery_page(candidate, *client, target_host, stop));
        } catch (const std::exception& error) {
          finish(fail(std::string(error.what())));
        } catch (...) {
          finish(fail(std::string("unknown error")));
        }
      });
    } catch (const std::exception& error) {
      // No thread for this visit: it counts as a task that died.
      finish(fail(std::string("unable to start the visit: ") + error.what()));
    }
  }
}

VisitBatch::~VisitBatch() {
  abort_.request_stop();
  for (std::thread& thread : threads_) thread.join();
}

void VisitBatch::finish(Finished finished) {
  std::lock_guard lock(mutex_);
  finished_.push_back(std::move(finished));
  arrived_.notify_one();
}

std::optional<VisitBatch::Finished> VisitBatch::next_finished() {
  std::unique_lock lock(mutex_);
  if (outstanding_ == 0) return std::nullopt;
  arrived_.wait(lock, [this] { return !finished_.empty(); });
  Finished finished = std::move(finished_.front());
  finished_.pop_front();
  --outstanding_;
  return finished;
}

}  // namespace zelqor::backlinks
