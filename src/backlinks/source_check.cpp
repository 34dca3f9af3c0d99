/*
 * Finds a link to a target host in one source page. The HTML is parsed under a budget and walked
 * depth-first with an explicit stack, and the first matching anchor decides the status, rel and
 * anchor text. Also reads and normalises source URLs, and words the failure text of a fetch or an
 * error status.
 */
#include "backlinks/source_check.hpp"

#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/text.hpp"
#include "crawler/ascii.hpp"
#include "crawler/html_document.hpp"
#include "crawler/kept_text.hpp"

namespace zelqor::backlinks {
namespace {

// The children a selector walk sees: a template's content is a fragment of its own.
const GumboVector* walked_children(const GumboNode* node) {
  if (node->type == GUMBO_NODE_DOCUMENT) return &node->v.document.children;
  if (node->type == GUMBO_NODE_ELEMENT) return &node->v.element.children;
  // Any other node, a template node included, reports no children, so the walk never enters it.
  return nullptr;
}

bool is_text(const GumboNode* node) {
  return node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA;
}

// Calls `visit` for every node below `root` in document order, with an explicit stack so that
// hostile nesting costs heap, not call stack. `visit` returns false to stop the walk.
template <typename Visit>
void walk_below(const GumboNode* root, Visit&& visit) {
  struct Frame {
    const GumboNode* node;
    unsigned next_child;
  };
  std::vector<Frame> stack{{root, 0}};
  while (!stack.empty()) {
    Frame& top = stack.back();
    const GumboVector* children = walked_children(top.node);
    // A frame is popped once its children are used up; a node with no children pops at once.
    if (children == nullptr || top.next_child >= children->length) {
      stack.pop_back();
      continue;
    }
    const auto* child = static_cast<const GumboNode*>(children->data[top.next_child++]);
    if (!visit(child)) return;
    // Each child is visited before its own children are pushed, which gives document order.
    if (child->type == GUMBO_NODE_ELEMENT) stack.push_back({child, 0});
  }
}

// The element's descendant text nodes joined by blanks, then split on white space and rejoined
// with single blanks; none when nothing is left.
std::optional<std::string> anchor_text(const GumboNode* anchor) {
  std::string joined;
  bool first = true;
  walk_below(anchor, [&](const GumboNode* node) {
    if (is_text(node)) {
      if (!first) joined += ' ';
      joined += node->v.text.text;
      first = false;
    }
    return true;
  });
  std::string collapsed;
  for (std::string_view word : text::split_white_space(joined)) {
    if (!collapsed.empty()) collapsed += ' ';
    collapsed += word;
  }
  if (collapsed.empty()) return std::nullopt;
  return collapsed;
}

std::optional<std::string> attribute(const GumboElement& element, const char* name) {
  const GumboAttribute* found = gumbo_get_attribute(&element.attributes, name);
  if (found == nullptr) return std::nullopt;
  return std::string(found->value);
}

}  // namespace

Result<url::Url> parse_absolute_http_url(std::string_view input) {
  auto parsed = url::Url::parse(text::trim(input));
  // The error carries the input as received, before trimming.
  if (!parsed.ok()) return AppError::invalid_url(std::string(input));
  url::Url url = std::move(parsed).value();
  if ((url.scheme() != "http" && url.scheme() != "https") || !url.has_host() || url.host().empty()) {
    return AppError::invalid_url(std::string(kNotHttpUrlMessage));
  }
  // Dropping the fragment means a URL with and without "#top" yields the same value.
  url.set_fragment(std::nullopt);
  return url;
}

SourceCheck find_backlink_in_html(std::string_view html, const url::Url& base, const url::Url& target,
                                  std::uint16_t http_status, const crawler::ParseBudget& budget) {
  SourceCheck check;
  check.http_status = http_status;
  check.status = BacklinkStatus::Missing;
  const crawler::HtmlDocument document(html, budget);
  // A null document means the parser gave up, so the page counts as uninspected rather than as
  // having no link.
  if (document.document() == nullptr) {
    check.detail = std::string(kUninspectedDetail);
    return check;
  }
  const GumboNode* found = nullptr;
  walk_below(document.document(), [&](const GumboNode* node) {
    if (node->type != GUMBO_NODE_ELEMENT || node->v.element.tag != GUMBO_TAG_A) return true;
    const GumboAttribute* href = gumbo_get_attribute(&node->v.element.attributes, "href");
    if (href == nullptr) return true;
    auto resolved = url::Url::parse(href->value, &base);
    // A relative href resolves to the base's host, so on a page of the target site itself relative
    // links count.
    if (!resolved.ok() || !resolved->has_host() || resolved->host() != target.host()) return true;
    found = node;
    // Returning false ends the walk, so only the first match is judged: a nofollow first link
    // gives Nofollow even when a later link lacks it.
    return false;
  });

  if (found == nullptr) {
    check.detail = std::string(kNoLinkDetail);
    return check;
  }
  check.rel = attribute(found->v.element, "rel");
  const bool nofollow = check.rel && crawler::has_token_ignoring_ascii_case(*check.rel, "nofollow");
  check.status = nofollow ? BacklinkStatus::Nofollow : BacklinkStatus::Live;
  check.anchor_text = anchor_text(found);
  // Stored with the backlink: held to the kept length, once the link is judged on the whole rel.
  crawler::keep_text(check.rel);
  crawler::keep_text(check.anchor_text);
  return check;
}

std::string source_fetch_error_text(const crawler::FetchError& error) {
  switch (error.kind()) {
    case crawler::FetchError::Kind::Timeout:
      return "Source timed out after 30 seconds.";
    case crawler::FetchError::Kind::PeerRefused:
      return std::string(kPrivateDestinationDetail);
    case crawler::FetchError::Kind::Network:
      break;
  }
  // Network, and any kind not listed above, falls through to the message with its prefix.
  return fmt::format("Network error: {}", error.message());
}

std::string source_status_error_text(std::uint16_t status) { return fmt::format("Source returned HTTP {}.", status); }

}  // namespace zelqor::backlinks
