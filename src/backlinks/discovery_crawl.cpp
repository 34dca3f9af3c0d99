/*
 * Runs one backlink discovery as a batched breadth-first crawl. DiscoveryCrawl first sets the row
 * to running, reads the target's root host and builds an HTTP client bound to the composed address
 * policy. It then takes stored seeds or the root page's links, and loops: build a batch of
 * admitted candidates, visit the batch concurrently, record each finished visit and queue its
 * links, then write progress and pause. The queue, seen set and per-host maps (admitted page
 * counts, address verdicts, robots lists) last for the one run and are shared by build_batch,
 * visit and handle. run_backlink_discovery wraps the crawl and turns errors and exceptions into
 * the row's failed status unless the application is stopping.
 */
#include "backlinks/discovery_crawl.hpp"

#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "backlinks/address_policy.hpp"
#include "backlinks/backlink_store.hpp"
#include "backlinks/discovery_candidate.hpp"
#include "backlinks/discovery_robots.hpp"
#include "backlinks/discovery_store.hpp"
#include "backlinks/interface_addresses.hpp"
#include "backlinks/source_check.hpp"
#include "backlinks/visit_batch.hpp"
#include "base/log.hpp"
#include "crawler/http_client.hpp"
#include "crawler/json_ld_urls.hpp"
#include "crawler/page_extraction.hpp"
#include "crawler/page_fetch.hpp"

namespace zelqor::backlinks {
namespace {

constexpr std::string_view kLogTarget = "zelq_audit::backlinks::discovery";
// Links are queued only from pages below this depth, so candidates reach depth 2 and the links on
// depth-2 pages are not followed.
constexpr std::uint8_t kMaxLinkDepth = 2;

// The address verdict of one discovery: the options' policy, and never an address of this
// machine's interfaces, read now since they change while the application runs.
http::PeerAddressPolicy discovery_policy(const DiscoveryOptions& options) {
  // An empty policy in the options falls back to is_public_address.
  http::PeerAddressPolicy admitted =
      options.address_policy ? options.address_policy : http::PeerAddressPolicy(is_public_address);
  std::vector<http::PeerAddress> own =
      options.interface_addresses ? options.interface_addresses() : local_interface_addresses();
  // This one verdict serves both the host guard in build_batch and every connection of the client,
  // so both refuse the machine's own addresses.
  return [admitted = std::move(admitted), own = std::move(own)](const http::PeerAddress& address) {
    return admitted(address) && !is_interface_address(address, own);
  };
}

// How a step of the crawl ended when it did not simply go on.
enum class Halt {
  None,
  Cancelled,  // the row reads "cancelled": return without another write
  Stopped,    // the application is ending: abandon without another write
};

// Holds references to the database, options and stop signal, so it must not outlive the call that
// builds it.
class DiscoveryCrawl {
 public:
  DiscoveryCrawl(db::DbState& db, const DiscoveryOptions& options, const DiscoveryRequest& request,
                 const StopSignal& stop)
      : db_(db),
        request_(request),
        stop_(stop),
        policy_(discovery_policy(options)),
        resolver_(options.resolver ? options.resolver
                                   : system_name_resolver(options.name_lookup_timeout, stop.token())),
        options_(options) {}

  Status<> run() {
    // The first write sets running with zero counts; it matches no cancelled row, so a discovery
    // cancelled while pending stays cancelled.
    ZQ_TRY_STATUS(update_discovery_progress(db_, request_.discovery_id, 0, 0));
    // The target host is kept byte for byte; candidates on exactly this host are never queued.
    const url::Url root = ZQ_TRY(parse_absolute_http_url(ZQ_TRY(load_target_root(db_, request_.target_id))));
    target_host_ = std::string(root.host());
    ZQ_TRY_STATUS(build_client());

    std::vector<url::Url> seeds = ZQ_TRY(load_discovery_seeds(db_, request_.target_id));
    // Stored seeds win. The root page is fetched only when the latest done run gave none, and a
    // failed fetch fails the whole discovery.
    if (seeds.empty()) seeds = ZQ_TRY(seeds_from_root_page(root));
    // A stop during seed loading ends the run with no further write.
    if (stop_.stop_requested()) return {};
    if (seeds.empty()) {
      // With no seeds, the discovery ends as done with zero counts and the no-seed detail.
      return complete_discovery(db_, request_.discovery_id, 0, 0, kNoSeedDetail);
    }
    // Seeds go through the same filter and dedup as found links, so a seed on the target host or
    // with a skipped ending is dropped.
    for (url::Url& seed : seeds) ZQ_TRY_STATUS(enqueue(std::move(seed), 0));

    // The count covers discovered backlinks of the target from every discovery, so it can start
    // above zero.
    sources_found_ = ZQ_TRY(count_discovered_backlinks(db_, request_.target_id));
    pages_scanned_ = 0;
    // Ends when the budget is spent or the queue is empty; pages_scanned_ counts handled visits,
    // failed or not.
    while (pages_scanned_ < request_.max_pages && !queue_.empty()) {
      if (ZQ_TRY(halted()) != Halt::None) return {};
      // Example: a budget of 10 with 8 pages scanned gives room min(4, 2) = 2.
      const std::size_t room = std::min<std::size_t>(kMaxBatchVisits, request_.max_pages - pages_scanned_);
      std::vector<DiscoveryCandidate> batch;
      if (ZQ_TRY(build_batch(room, batch)) != Halt::None) return {};
      // A batch can be empty when every candidate taken was skipped or put back; the loop then
      // builds again at once, with no pause or progress write.
      if (batch.empty()) continue;
      if (ZQ_TRY(visit(batch)) != Halt::None) return {};
      sources_found_ = ZQ_TRY(count_discovered_backlinks(db_, request_.target_id));
      ZQ_TRY_STATUS(update_discovery_progress(db_, request_.discovery_id, pages_scanned_, sources_found_));
      // The pause happens only while work remains; a false answer from sleep_for ends the run
      // without another write.
      if (!queue_.empty() && !stop_.sleep_for(options_.batch_pause)) return {};
    }
    // complete_discovery leaves a cancelled row untouched, so a cancel after the last batch still
    // stands.
    return complete_discovery(db_, request_.discovery_id, pages_scanned_, sources_found_, kDiscoveryCompleteDetail);
  }

 private:
  Status<> build_client() {
    crawler::HttpClientOptions client_options{std::string(kDiscoveryUserAgent), options_.request_timeout};
    client_options.peer_policy = policy_;
    // With the environment proxy off, the peer the policy judges is the page's own host.
    client_options.use_environment_proxy = false;
    auto client = crawler::build_http_client(std::move(client_options));
    if (!client.ok()) return AppError::crawl(client.error());
    client_ = std::move(client).value();
    return {};
  }

  // Without stored seeds: the external links and JSON-LD URLs of the target's root page.
  Result<std::vector<url::Url>> seeds_from_root_page(const url::Url& root) {
    // Needs client_ from build_client, so run must build the client before this.
    auto page = crawler::fetch_page(*client_, root, stop_.token());
    if (!page.ok()) return AppError::crawl(source_fetch_error_text(page.error()));
    crawler::ParseBudget budget;
    budget.interrupted = [this] { return stop_.stop_requested(); };
    std::optional<crawler::ParsedPage> extracted = crawler::extract_page(page->body, page->final_url, budget);
    // A page that extract_page gives nothing for yields no seeds, not an error.
    if (!extracted) return std::vector<url::Url>();
    crawler::ParsedPage& parsed = *extracted;
    std::vector<url::Url> seeds = std::move(parsed.external_links);
    for (url::Url& entity : crawler::json_ld_urls(parsed.json_ld)) seeds.push_back(std::move(entity));
    return seeds;
  }

  // Checks the row (and the application) at the start of a cycle and before each guard that may
  // go to the network, so that a cancel takes effect within one batch.
  Result<Halt> halted() {
    if (stop_.stop_requested()) return Halt::Stopped;
    // A failed status read, a missing row included, fails the crawl through ZQ_TRY.
    if (ZQ_TRY(discovery_status_text(db_, request_.discovery_id)) == "cancelled") return Halt::Cancelled;
    return Halt::None;
  }

  Status<> enqueue(url::Url link, std::uint8_t depth) {
    std::optional<url::Url> candidate = normalize_discovery_candidate(std::move(link), target_host_);
    // Dedup is by normalised href, so each URL gets one frontier row and one queue entry per
    // crawl; a refused or repeated link is not an error.
    if (!candidate || !seen_.insert(candidate->href()).second) return {};
    // The row is written before queuing, so skip and handle later find it by the same href.
    ZQ_TRY_STATUS(insert_frontier_url(db_, request_.discovery_id, candidate->href(), depth));
    queue_.push_back(DiscoveryCandidate{std::move(*candidate), depth});
    return {};
  }

  Status<> skip(const DiscoveryCandidate& candidate, std::string_view detail) {
    return update_frontier_status(db_, request_.discovery_id, candidate.url.href(), "skipped", detail);
  }

  // Fills `batch` with at most `room` candidates, one per host, each admitted by its host's page
  // limit, private-network verdict and robots.txt. Candidates of a host already in the batch wait
  // at the back of the queue.
  Result<Halt> build_batch(std::size_t room, std::vector<DiscoveryCandidate>& batch) {
    std::set<std::string> batch_hosts;
    std::vector<DiscoveryCandidate> deferred;
    while (batch.size() < room && !queue_.empty()) {
      DiscoveryCandidate candidate = std::move(queue_.front());
      queue_.pop_front();
      const std::string host(candidate.url.host());
      // The limit counts candidates admitted to batches, not finished pages; with 20 already
      // admitted for a host, its next candidate is marked skipped.
      if (host_pages_[host] >= kMaxPagesPerHost) {
        ZQ_TRY_STATUS(skip(candidate, kHostLimitDetail));
        continue;
      }
      // The host is claimed before its checks, so even a host skipped below keeps its other
      // candidates out of this batch; those count neither against room nor against the host limit
      // yet.
      if (!batch_hosts.insert(host).second) {
        deferred.push_back(std::move(candidate));
        continue;
      }
      // Each host's verdict, a refusal included, is worked out once per crawl and cached.
      auto verdict = public_verdicts_.find(host);
      if (verdict == public_verdicts_.end()) {
        // A halt ends the crawl, so the taken candidate and those in deferred are not requeued.
        if (Halt halt = ZQ_TRY(halted()); halt != Halt::None) return halt;
        verdict = public_verdicts_.emplace(host, is_public_host(candidate.url, policy_, resolver_)).first;
      }
      if (!verdict->second) {
        ZQ_TRY_STATUS(skip(candidate, kPrivateDestinationDetail));
        continue;
      }
      auto robots = robots_lists_.find(host);
      if (robots == robots_lists_.end()) {
        if (Halt halt = ZQ_TRY(halted()); halt != Halt::None) return halt;
        // Fetched once per host; a failed fetch caches an empty list, so the host stays
        // unrestricted for the rest of the crawl.
        robots = robots_lists_.emplace(host, fetch_discovery_robots(*client_, candidate.url, stop_.token())).first;
      }
      if (discovery_path_disallowed(candidate.url.path(), robots->second)) {
        ZQ_TRY_STATUS(skip(candidate, kRobotsDisallowedDetail));
        continue;
      }
      ++host_pages_[host];
      batch.push_back(std::move(candidate));
    }
    // Deferred candidates return in their original order behind everything still queued.
    for (DiscoveryCandidate& waiting : deferred) queue_.push_back(std::move(waiting));
    return Halt::None;
  }

  // Visits the batch at once and handles each visit as it finishes.
  Result<Halt> visit(const std::vector<DiscoveryCandidate>& batch) {
    VisitBatch visits(batch, client_, target_host_, stop_.token());
    while (auto finished = visits.next_finished()) {
      // Visits aborted because the application is ending are not results.
      if (stop_.stop_requested()) return Halt::Stopped;
      // A failed task is logged and passed over; it does not count as a scanned page and leaves
      // its frontier row unchanged.
      if (!finished->ok()) {
        log::warn(kLogTarget, "backlink discovery task failed: {}", finished->error());
        continue;
      }
      ZQ_TRY_STATUS(handle(std::move(finished->value())));
    }
    return Halt::None;
  }

  Status<> handle(PageVisit visit) {
    // Every handled visit counts against the budget, failed page or not.
    ++pages_scanned_;
    if (const auto* failure = std::get_if<std::string>(&visit.outcome)) {
      // A string outcome is the failure text; the page is marked failed and it yields no links.
      return update_frontier_status(db_, request_.discovery_id, visit.url, "failed", *failure);
    }
    ZQ_TRY_STATUS(update_frontier_status(db_, request_.discovery_id, visit.url, "done", ""));
    // Only a visit with a check result stores a backlink; run counts them again from the table
    // after the batch.
    if (visit.check) ZQ_TRY_STATUS(store_discovered_backlink(db_, request_.target_id, visit.url, *visit.check));
    if (visit.depth >= kMaxLinkDepth) return {};
    for (url::Url& link : std::get<std::vector<url::Url>>(visit.outcome)) {
      // The queue grows only while the pages done and waiting stay below twice the budget.
      if (pages_scanned_ + queue_.size() >= 2 * static_cast<std::size_t>(request_.max_pages)) break;
      ZQ_TRY_STATUS(enqueue(std::move(link), static_cast<std::uint8_t>(visit.depth + 1)));
    }
    return {};
  }

  db::DbState& db_;
  // The request is copied; db_, stop_ and options_ are references the caller must keep alive for
  // the whole run.
  const DiscoveryRequest request_;
  const StopSignal& stop_;
  // Both are built once in the constructor: the policy with the interface addresses read then, the
  // resolver from the options or the system's with the lookup timeout and stop token.
  const http::PeerAddressPolicy policy_;
  const NameResolver resolver_;
  const DiscoveryOptions& options_;

  std::string target_host_;
  // Null until build_client runs.
  std::shared_ptr<const crawler::HttpClient> client_;
  std::deque<DiscoveryCandidate> queue_;
  // Every href ever queued in this crawl, including ones later skipped or visited.
  std::set<std::string> seen_;
  // Admitted candidates per host, checked against kMaxPagesPerHost.
  std::map<std::string, std::uint32_t> host_pages_;
  std::map<std::string, bool> public_verdicts_;
  std::map<std::string, DisallowList> robots_lists_;
  std::uint32_t pages_scanned_ = 0;
  std::uint32_t sources_found_ = 0;
};

}  // namespace

Status<> discover_backlinks(db::DbState& db, const DiscoveryOptions& options, const DiscoveryRequest& request,
                            const StopSignal& stop) {
  // The crawl object lives only for this call, which is what its reference members rely on.
  return DiscoveryCrawl(db, options, request, stop).run();
}

void run_backlink_discovery(db::DbState& db, const DiscoveryOptions& options, const DiscoveryRequest& request,
                            const StopSignal& stop) {
  Status<> outcome;
  try {
    outcome = discover_backlinks(db, options, request, stop);
  } catch (const std::exception& error) {
    outcome = AppError::crawl(std::string("Unexpected discovery error: ") + error.what());
  } catch (...) {
    outcome = AppError::crawl("Unexpected discovery error.");
  }
  // Success also covers cancelled and stopped runs, which write nothing more here.
  if (outcome.ok()) return;
  // An application that is ending abandons the crawl; the next start marks it interrupted.
  if (stop.stop_requested()) return;
  log::warn(kLogTarget, "backlink discovery {} failed: {}", request.discovery_id, outcome.error().display_text());
  // fail_discovery leaves a cancelled row alone, so a cancel that comes in alongside a failure
  // keeps its status.
  fail_discovery(db, request.discovery_id, outcome.error());
}

}  // namespace zelqor::backlinks
