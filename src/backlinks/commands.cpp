/*
 * Implements the backlink commands on top of backlink_store and discovery_store. check_backlink
 * fetches and inspects a source before storing the verdict, so the database lock is not held
 * during the fetch. start_backlink_discovery records a pending discovery first, then hands the
 * crawl to BackgroundTasks, passing the row to fail_discovery if no task starts. The other
 * handlers forward to the stores, adding only the budget clamp and a JSON null for a target
 * without discoveries.
 */
#include "backlinks/commands.hpp"

#include <algorithm>
#include <exception>
#include <stop_token>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "backlinks/backlink_store.hpp"
#include "backlinks/discovery_store.hpp"
#include "backlinks/source_check.hpp"
#include "base/http_status.hpp"
#include "crawler/http_client.hpp"
#include "crawler/page_fetch.hpp"
#include "runs/run_access.hpp"

namespace zelqor::backlinks {
namespace {

// What the fetched source says about the link, or why it could not be looked at.
SourceCheck inspect_source(const crawler::HttpClient& client, const url::Url& source, const url::Url& target,
                           const crawler::ParseBudget& parse_budget, const std::stop_token& stop) {
  auto page = crawler::fetch_page(client, source, stop);
  SourceCheck check;
  // Unreachable is the default verdict and the two early returns keep it. A failed fetch leaves
  // http_status empty; an error status is recorded.
  check.status = BacklinkStatus::Unreachable;
  if (!page.ok()) {
    check.detail = source_fetch_error_text(page.error());
    return check;
  }
  if (is_error_status(page->status_code)) {
    check.http_status = page->status_code;
    check.detail = source_status_error_text(page->status_code);
    return check;
  }
  crawler::ParseBudget budget = parse_budget;
  // The caller's callback is copied into the capture, so the new `interrupted` never calls itself.
  // `stop` is captured by reference; it lives for this call, which outlasts the parse.
  budget.interrupted = [&stop, asked = parse_budget.interrupted] {
    return stop.stop_requested() || (asked && asked());
  };
  // Relative links resolve against the URL that answered, after redirects.
  return find_backlink_in_html(page->body, page->final_url, target, page->status_code, budget);
}

}  // namespace

Result<Backlink> check_backlink(db::DbState& db, std::int64_t target_id, std::string_view source_url,
                                std::stop_token stop, const crawler::ParseBudget& parse_budget) {
  // Both URLs are parsed before any network use, so a bad source URL or a missing target fails
  // without a fetch.
  const url::Url source = ZQ_TRY(parse_absolute_http_url(source_url));
  const url::Url root = ZQ_TRY(parse_absolute_http_url(ZQ_TRY(load_target_root(db, target_id))));
  // Hosts are compared exactly as parsed: a source on a subdomain of the target's host counts as a
  // different host and is allowed.
  if (source.host() == root.host()) return AppError::invalid_url(std::string(kSameDomainMessage));

  // Each check builds a new client with the verifier user agent.
  auto client = crawler::build_http_client(kVerifierUserAgent);
  if (!client.ok()) return AppError::crawl(fmt::format("Unable to initialize backlink verifier: {}", client.error()));
  const SourceCheck check = inspect_source(**client, source, root, parse_budget, stop);
  // A check cut short by the end of the application says nothing of the source: the record of an
  // earlier check stays as it was.
  if (stop.stop_requested()) return AppError::crawl(std::string(kCheckStoppedMessage));
  // The row is keyed by the parsed URL's href, not by the text as given.
  return store_checked_backlink(db, target_id, source.href(), check);
}

Result<std::vector<Backlink>> list_backlinks(db::DbState& db, std::int64_t target_id) {
  return list_target_backlinks(db, target_id);
}

std::uint32_t discovery_budget(std::optional<std::uint32_t> max_pages) {
  if (!max_pages) return kDefaultDiscoveryBudget;
  // For example, 5 becomes 10, 500 becomes 250, and 120 stays.
  return std::clamp(*max_pages, kMinDiscoveryBudget, kMaxDiscoveryBudget);
}

Result<std::int64_t> start_backlink_discovery(db::DbState& db, BackgroundTasks& tasks, const DiscoveryOptions& options,
                                              std::int64_t target_id, std::optional<std::uint32_t> max_pages) {
  // The id stays 0 until the insert returns the real one.
  const DiscoveryRequest request{0, target_id, discovery_budget(max_pages)};
  const std::int64_t discovery_id = ZQ_TRY(insert_pending_discovery(db, target_id, request.max_pages));

  DiscoveryRequest started = request;
  started.discovery_id = discovery_id;
  bool spawned = false;
  try {
    // The task captures db by reference, so the database state must outlive the task; options and
    // the request are copied in.
    spawned = tasks.spawn(fmt::format("backlink discovery {}", discovery_id),
                          [&db, options, started](const StopSignal& stop) {
                            run_backlink_discovery(db, options, started, stop);
                          });
  } catch (const std::exception&) {
    // A spawn that throws is treated the same as one that returns false.
    spawned = false;
  }
  if (spawned) return discovery_id;
  // A discovery nothing will run must not block its site as "pending".
  const AppError error = AppError::crawl(std::string(kDiscoveryNotStartedMessage));
  // The pending row is passed to fail_discovery, and the same error is returned to the caller.
  fail_discovery(db, discovery_id, error);
  return error;
}

Result<nlohmann::ordered_json> get_backlink_discovery(db::DbState& db, std::int64_t target_id) {
  const std::optional<BacklinkDiscovery> discovery = ZQ_TRY(latest_discovery(db, target_id));
  // A target with no discovery yet gets a JSON null reply, not an error.
  if (!discovery) return nlohmann::ordered_json(nullptr);
  return nlohmann::ordered_json(*discovery);
}

Status<> cancel_backlink_discovery(db::DbState& db, std::int64_t discovery_id) {
  return cancel_discovery(db, discovery_id);
}

Result<LinkInsights> get_link_insights(db::DbState& db, auth::AuthState& auth, std::int64_t target_id) {
  // The owner comes from the session held at the time of the call.
  return load_link_insights(db, target_id, runs::session_subject(auth.current_session()));
}

}  // namespace zelqor::backlinks
