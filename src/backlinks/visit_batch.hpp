#pragma once

// The visits of one discovery batch, each on a thread of its own, handed back one at a time in
// the order they finish. Dropping the batch aborts the visits still running and waits for them.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "backlinks/discovery_visit.hpp"
#include "base/result.hpp"
#include "crawler/http_client.hpp"

namespace zelqor::backlinks {

class VisitBatch {
 public:
  // A finished visit, or why its task died.
  using Finished = Result<PageVisit, std::string>;

  // Starts one visit per candidate. A stop of `outer_stop` (the application ending) aborts them.
  VisitBatch(const std::vector<DiscoveryCandidate>& candidates, std::shared_ptr<const crawler::HttpClient> client,
             const std::string& target_host, std::stop_token outer_stop);
  ~VisitBatch();
  VisitBatch(const VisitBatch&) = delete;
  VisitBatch& operator=(const VisitBatch&) = delete;

  // Waits for the next visit to finish; none once every visit has been handed back.
  std::optional<Finished> next_finished();

 private:
  void finish(Finished finished);

  std::stop_source abort_;
  std::optional<std::stop_callback<std::function<void()>>> forward_outer_stop_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<Finished> finished_;
  std::size_t outstanding_ = 0;
  std::vector<std::thread> threads_;
};

}  // namespace zelqor::backlinks
