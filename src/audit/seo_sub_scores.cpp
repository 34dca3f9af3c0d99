// Sub-scores of classic search hygiene: technical, on-page and content depth.

#include "audit/sub_scores.hpp"

#include <algorithm>

#include "audit/page_thresholds.hpp"
#include "base/http_status.hpp"

namespace zelqor::audit {
namespace {

constexpr int kFullScore = 100;
constexpr float kImageAltPenalty = 20.0F;

int title_penalty(const crawler::ParsedPage& page, const PageSignals& signals) {
  if (!page.title) {
    // A missing title costs 25, more than the 10 charged for a title whose length falls outside
    // the allowed range.
    return 25;
  }
  const std::size_t length = signals.title_length;
  // The length comes from the signals rather than the raw title; lengths equal to either bound
  // cost nothing.
  return (length < kTitleMinChars || length > kTitleMaxChars) ? 10 : 0;
}

// One noindex signal alone costs 100, which always brings the technical score to 0 after clamping,
// because the score never starts above 100.
int robots_penalty(bool noindex) { return noindex ? 100 : 0; }

int image_alt_penalty(const crawler::ParsedPage& page) {
  if (page.image_count == 0) {
    return 0;
  }
  // Example: 1 of 4 images without alt gives a share of 0.25 and a penalty of 0.25 * 20 = 5.
  const float share =
      static_cast<float>(page.images_without_alt) / static_cast<float>(page.image_count);
  // Extraction never counts more images without alt than images; the cap only keeps the
  // float-to-integer conversion defined should that ever happen.
  return static_cast<int>(std::min(share * kImageAltPenalty, static_cast<float>(kFullScore)));
}

// Penalties can drive a score well below zero, for example when both noindex signals apply;
// clamping keeps the uint8 conversion within 0-100.
std::uint8_t clamp_score(int score) { return static_cast<std::uint8_t>(std::clamp(score, 0, kFullScore)); }

}  // namespace

std::uint8_t seo_technical_score(const PageContext& context, const PageSignals& signals) {
  const crawler::ParsedPage& page = context.page;
  // An error status zeroes the starting score, so the remaining penalties only decide how far
  // below zero it goes before clamping.
  int score = !is_error_status(context.status_code) ? kFullScore : 0;
  score -= context.is_https ? 0 : 20;
  score -= context.redirected ? 5 : 0;
  score -= context.response_ms > kSlowResponseMs ? 10 : 0;
  score -= context.html_bytes > kOversizedHtmlBytes ? 10 : 0;
  score -= context.content_type ? 0 : 5;
  score -= title_penalty(page, signals);
  score -= page.meta_description ? 0 : 20;
  score -= page.canonical_href ? 0 : 15;  // only the HTML canonical counts here
  score -= page.viewport_ok ? 0 : 20;
  score -= robots_penalty(signals.meta_robots_noindex);
  score -= robots_penalty(signals.x_robots_noindex);
  score -= page.lang ? 0 : 5;
  score -= page.charset ? 0 : 5;
  return clamp_score(score);
}

std::uint8_t seo_on_page_score(const crawler::ParsedPage& page, const PageSignals& signals) {
  // The starting value ranks exactly one h1 above several, and several above none.
  int score = signals.h1_count == 0 ? 70 : (signals.h1_count == 1 ? kFullScore : 90);
  score -= page.internal_links.empty() ? 15 : 0;
  // This penalty applies only when h3 headings appear with no h2 at all.
  score -= (signals.h2_count == 0 && signals.h3_count > 0) ? 10 : 0;
  score -= page.links_without_text > 0 ? 10 : 0;
  score -= image_alt_penalty(page);
  return clamp_score(score);
}

// Example: 149 words give 25, 599 give 65 and 600 give 80; kSubstantialContentWords sets the
// boundary between the 45 and 65 bands.
std::uint8_t content_ladder_score(std::size_t word_count) {
  if (word_count < 150) {
    return 25;
  }
  if (word_count < kSubstantialContentWords) {
    return 45;
  }
  if (word_count < 600) {
    return 65;
  }
  if (word_count < 1000) {
    return 80;
  }
  return 90;
}

}  // namespace zelqor::audit
