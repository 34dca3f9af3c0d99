#pragma once

// A generated site for the crawl benchmarks, served from memory by the tests' scripted server on
// 127.0.0.1: every path is an HTML page of 30 to 80 KB (50 distinct pages, picked by the path's
// hash), each linking to dozens of other paths, so that a crawl always finds more pages than
// its budget of 1000. robots.txt and sitemap.xml are missing.

#include <sys/resource.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../crawler/page_corpus.hpp"
#include "audit/site_crawl.hpp"
#include "crawler/http_client.hpp"
#include "support/scripted_http_server.hpp"
#include "support/test_workspace.hpp"

namespace zelqor::bench {

// The site's 50 distinct pages, the same on every call (and in every process).
inline std::vector<std::string> generated_pages() { return PageWriter(7).corpus(50, 30'000, 80'000); }

// The page of those served for a request target.
inline const std::string& generated_page(const std::vector<std::string>& pages, const std::string& target) {
  return pages[std::hash<std::string>{}(target) % pages.size()];
}

class GeneratedSite {
 public:
  GeneratedSite() : pages_(generated_pages()) {
    server_.on("/robots.txt", test_support::ScriptedResponse{.status = 404, .reason = "Not Found"});
    server_.on("/sitemap.xml", test_support::ScriptedResponse{.status = 404, .reason = "Not Found"});
    server_.otherwise([this](const test_support::ReceivedRequest& request) {
      if (on_page_) on_page_(request.target);
      return test_support::ScriptedResponse::html(page(request.target));
    });
  }

  [[nodiscard]] std::string url(std::string_view path = "/") const { return server_.url(path); }

  // The page served for a request target.
  [[nodiscard]] const std::string& page(const std::string& target) const { return generated_page(pages_, target); }
  [[nodiscard]] const std::vector<std::string>& pages() const { return pages_; }

  // Called with each page's request target as the request arrives, on the server's threads. Set
  // it before anything is crawled.
  void on_page_request(std::function<void(const std::string&)> observer) { on_page_ = std::move(observer); }

  [[nodiscard]] audit::SiteCrawlConfig crawl_config(std::uint32_t concurrency, float rate) const {
    return audit::SiteCrawlConfig{
        .client = crawler::build_http_client("zelqor/0.1").value(),
        .root_url = url::Url::parse(url("/")).value(),
        .user_agent = "zelqor/0.1",
        .crawl_concurrency = concurrency,
        .max_pages = 1000,
        .rate_limit_rps = rate,
        .respect_robots_txt = true,
    };
  }

 private:
  std::vector<std::string> pages_;
  std::function<void(const std::string&)> on_page_;
  test_support::ScriptedHttpServer server_;
};

// A workspace with the run the crawl writes its progress to.
inline std::unique_ptr<db::DbState> crawl_workspace(std::int64_t run_id = 1) {
  auto db = test_support::make_test_workspace();
  test_support::run_sql(*db, "INSERT OR IGNORE INTO targets (id, root_url) VALUES (1, 'http://127.0.0.1/')");
  test_support::run_sql(*db, "INSERT INTO runs (id, target_id, mode) VALUES (?1, 1, 'x')", run_id);
  return db;
}

// The resident memory now, from /proc/self/status; 0 when it cannot be read.
inline double current_rss_mib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0.0;
}

inline double peak_rss_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace zelqor::bench
