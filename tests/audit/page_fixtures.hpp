#pragma once

// Extracted pages for the rule and scoring tests: a clean page that no rule fires on, a broken
// page that fires most technical and on-page rules, and a page that fires the alternative rules
// (length, conflict, invalid and partial-entity findings).

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "audit/page_findings.hpp"
#include "audit/scores.hpp"
#include "crawler/parsed_page.hpp"
#include "url/url.hpp"

namespace zelqor::audit::testing {

// A URL the tests know to be valid.
inline url::Url url_of(std::string_view text) {
  auto parsed = url::Url::parse(text);
  if (!parsed.ok()) {
    std::abort();
  }
  return std::move(parsed).value();
}

// `count` words separated by single blanks.
inline std::string words(std::size_t count) {
  std::string body;
  for (std::size_t i = 0; i < count; ++i) {
    body += i == 0 ? "word" : " word";
  }
  return body;
}

// A page with its fetch facts, ready for page_findings and score_page.
struct FetchedFixture {
  crawler::ParsedPage page;
  url::Url requested_url;
  url::Url final_url;
  std::uint16_t status_code = 200;
  std::uint64_t html_bytes = 40'000;
  std::uint64_t response_ms = 300;
  std::optional<std::string> content_type = "text/html; charset=UTF-8";
  std::optional<std::string> link_header;
  std::optional<std::string> x_robots_tag;
  bool local_applies = true;

  [[nodiscard]] PageFindingInput finding_input() const {
    return PageFindingInput{
        .page = page,
        .status_code = status_code,
        .final_url = final_url,
        .requested_url = requested_url,
        .html_bytes = html_bytes,
        .response_ms = response_ms,
        .content_type = content_type,
        .link_header = link_header,
        .x_robots_tag = x_robots_tag,
        .local_applies = local_applies,
    };
  }

  [[nodiscard]] PageContext score_context() const {
    return PageContext{
        .content_type = content_type,
        .x_robots_tag = x_robots_tag,
        .response_ms = response_ms,
        .html_bytes = html_bytes,
        .page = page,
        .status_code = status_code,
        .is_https = final_url.scheme() == "https",
        .redirected = requested_url.href() != final_url.href(),
    };
  }
};

// A page with nothing to report: every fact present, a complete local-business entity.
inline FetchedFixture clean_fixture() {
  crawler::ParsedPage page;
  page.lang = "en";
  page.charset = "utf-8";
  page.title = "Harbour Bakery opening hours";
  page.meta_description =
      "Fresh bread and pastries every morning at the harbour, with opening hours, holiday times "
      "and directions.";
  page.canonical_href = "https://bakery.example/hours";
  page.og_title = "Harbour Bakery";
  page.og_description = "Opening hours of the Harbour Bakery.";
  page.h1 = {"Harbour Bakery"};
  page.h2 = {"When are we open?", "Pricing"};
  page.body_text = words(650);
  page.json_ld = {R"({"@context":"https://schema.org","@type":"LocalBusiness",)"
                  R"("@id":"https://bakery.example/#bakery","name":"Harbour Bakery",)"
                  R"("address":{"@type":"PostalAddress","streetAddress":"1 Quay"},)"
                  R"("telephone":"+44 1234 567890","areaServed":"Harbour",)"
                  R"("sameAs":["https://profiles.example/bakery"],)"
                  R"("geo":{"@type":"GeoCoordinates","latitude":50.1,"longitude":-5.5}})"};
  page.internal_links = {url_of("https://bakery.example/menu")};
  page.external_links = {url_of("https://profiles.example/bakery")};
  page.image_count = 2;
  page.list_count = 1;
  page.script_count = 1;
  page.citation_count = 1;
  page.viewport_ok = true;
  page.has_author = true;
  page.has_date = true;
  return FetchedFixture{
      .page = std::move(page),
      .requested_url = url_of("https://bakery.example/hours"),
      .final_url = url_of("https://bakery.example/hours"),
  };
}

// A page that fails almost every hygiene rule: an error status over plain HTTP after a redirect,
// slow and large, noindex, no head metadata, thin client-rendered content, no structured data.
inline FetchedFixture broken_fixture() {
  crawler::ParsedPage page;
  page.meta_robots = "noindex, nofollow";
  page.h3 = {"Details"};
  page.body_text = words(40);
  page.notes = {"Link extraction stopped at the 5000-link safety limit.",
                "Body text extraction stopped at the 250,000-character audit limit."};
  page.links_without_text = 2;
  page.image_count = 4;
  page.images_without_alt = 3;
  page.script_count = 5;
  page.has_app_root = true;
  return FetchedFixture{
      .page = std::move(page),
      .requested_url = url_of("http://broken.example/old"),
      .final_url = url_of("http://broken.example/new"),
      .status_code = 404,
      .html_bytes = 1'703'936,
      .response_ms = 3250,
      .content_type = std::nullopt,
      .x_robots_tag = "noarchive",
  };
}

// A page whose facts are present but wrong: lengths out of range, a conflicting charset, a
// relative canonical, two H1s, one broken JSON-LD block and a partial local-business entity.
inline FetchedFixture alternates_fixture() {
  crawler::ParsedPage page;
  page.lang = "en";
  page.charset = "utf-8";
  page.meta_robots = "index, follow";
  page.title = "Plumbing";
  page.meta_description = "  Emergency plumbing.  ";
  page.canonical_href = "/services";
  page.og_title = "Pipe Works";
  page.og_description = "Plumbing in the harbour district.";
  page.h1 = {"Plumbing", "Emergency repairs"};
  page.h2 = {"What does a callout cost?", "How fast can you arrive?"};
  page.body_text = words(320);
  page.json_ld = {R"({"@context":"https://schema.org","@type":"LocalBusiness","name":"Pipe Works",)"
                  R"("address":{"@type":"PostalAddress","streetAddress":"2 Quay"}})",
                  R"({"@type":"Service","name":)"};
  page.internal_links = {url_of("https://pipes.example/about")};
  page.external_links = {url_of("https://registry.example/licence")};
  page.image_count = 1;
  page.script_count = 2;
  page.viewport_ok = true;
  return FetchedFixture{
      .page = std::move(page),
      .requested_url = url_of("https://pipes.example/services"),
      .final_url = url_of("https://pipes.example/services"),
      .html_bytes = 80'000,
      .response_ms = 500,
      .content_type = R"(text/html; charset="ISO-8859-1")",
  };
}

}  // namespace zelqor::audit::testing
