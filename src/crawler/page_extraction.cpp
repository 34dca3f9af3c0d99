/*
 * Extracts a page's facts by parsing the HTML within a budget and, only when the parse completes,
 * walking the tree once with PageWalker. The walker calls enter when it first reaches an element,
 * on_text for each text node, and leave once the element's children are used up. Text for a title,
 * heading, JSON-LD block or anchor is whatever arrives between that element's enter and leave.
 * Limits reached during the walk only set flags and counters, and finish turns them into notes in
 * a fixed order. A parse stopped by a limit yields a page with a note and no facts.
 */
#include "crawler/page_extraction.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/text.hpp"
#include "crawler/ascii.hpp"
#include "crawler/html_document.hpp"
#include "crawler/url_limit.hpp"
#include "crawler/url_scope.hpp"

namespace zelqor::crawler {
namespace {

// The numbers in these notes are written out by hand and must change with kJsonLdCharacterLimit,
// kLinkLimit, kBodyTextCharacterLimit and kHeadingTextCharacterLimit.
constexpr std::string_view kJsonLdNote = "JSON-LD extraction reached the 500,000-character audit limit.";
constexpr std::string_view kLinkNote = "Link extraction stopped at the 5000-link safety limit.";
constexpr std::string_view kBodyTextNote = "Body text extraction stopped at the 250,000-character audit limit.";
constexpr std::string_view kParserFailureNote = "HTML parsing stopped at markup the HTML parser cannot handle.";
constexpr std::string_view kHeadingNote = "Heading text extraction stopped at the 250,000-character audit limit.";

// An absent attribute gives nullopt. The view points into the parse tree, so it must not outlive
// the parsed document.
std::optional<std::string_view> attribute(const GumboElement& element, const char* name) {
  const GumboAttribute* found = gumbo_get_attribute(&element.attributes, name);
  if (found == nullptr) return std::nullopt;
  return std::string_view(found->value);
}

// Copies out of the parse tree, so the page's texts stay valid after the document is gone.
std::optional<std::string> owned(std::optional<std::string_view> value) {
  if (!value) return std::nullopt;
  return std::string(*value);
}

// True for empty and whitespace-only values alike.
bool blank(std::string_view value) { return text::trim(value).empty(); }

// The charset named in a content-type meta's content: what follows the first "charset=" up to
// the next one or the end, trimmed.
std::optional<std::string> charset_from_content_type(std::optional<std::string_view> content) {
  // For "text/html; charset=utf-8" the result is "utf-8". The search is case-sensitive, so
  // "Charset=" is not found and gives nullopt.
  constexpr std::string_view kKey = "charset=";
  if (!content) return std::nullopt;
  std::size_t start = content->find(kKey);
  if (start == std::string_view::npos) return std::nullopt;
  start += kKey.size();
  std::size_t end = content->find(kKey, start);
  // When no second key follows, npos as the length takes the rest of the content.
  return std::string(text::trim(content->substr(start, end == std::string_view::npos ? end : end - start)));
}

// Where the text of an open element goes once the element closes.
enum class TextTarget { Title, H1, H2, H3, JsonLd, Anchor };

// start and start_chars are snapshots taken when the element opens. Everything appended after
// them, including the text of elements nested inside, belongs to this element.
struct OpenText {
  TextTarget target;
  std::size_t slot = 0;         // headings: index in their list, reserved when the element opened
  std::size_t start = 0;        // byte offset of the element's text in the shared text buffer
  std::size_t start_chars = 0;  // the same offset in characters
  bool label_empty = false;     // anchors: no usable aria-label or title
};

// next_child indexes the child to visit next; the frame is left once it passes the last child.
struct Frame {
  const GumboNode* node;
  unsigned next_child = 0;
  std::optional<OpenText> text;
  bool is_first_body = false;
};

// Gathers every fact in one pre-order walk of the tree with an explicit stack, so hostile
// nesting costs heap, not call stack. The text of an element is the slice of one shared buffer
// that its text nodes were appended to while it was open. The buffer also keeps its length in
// characters and where its last non-blank character ends, so that an element's character count
// and blankness cost nothing however deeply elements nest; only text that is kept is copied.
class PageWalker {
 public:
  explicit PageWalker(const url::Url& base) : base_(base) {}

  ParsedPage run(const GumboNode* document) {
    std::vector<Frame> stack;
    stack.push_back({document});
    while (!stack.empty()) {
      // The reference is used only before push_back, which can reallocate the stack and invalidate
      // it.
      Frame& top = stack.back();
      const GumboVector* children = visible_children(top.node);
      // Template frames have no visible children, so they are left on their first visit and their
      // content is never walked.
      if (children == nullptr || top.next_child >= children->length) {
        leave(top);
        stack.pop_back();
        continue;
      }
      // The index advances before the child is handled, so after the child's frame is popped the
      // parent resumes at the following child.
      const auto* child = static_cast<const GumboNode*>(children->data[top.next_child++]);
      switch (child->type) {
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE: {
          Frame frame{child};
          enter(child->v.element, frame);
          stack.push_back(std::move(frame));
          break;
        }
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA:
          on_text(child->v.text.text);
          break;
        // Comments and other node kinds add no text to any element or to the body.
        default:
          break;
      }
    }
    return finish();
  }

 private:
  // A template's content is a separate fragment, not part of the document's facts.
  static const GumboVector* visible_children(const GumboNode* node) {
    if (node->type == GUMBO_NODE_DOCUMENT) return &node->v.document.children;
    if (node->type == GUMBO_NODE_ELEMENT) return &node->v.element.children;
    return nullptr;
  }

  void enter(const GumboElement& element, Frame& frame) {
    // Runs for every element, whatever its tag, before the tag-specific handling.
    note_app_root(element);
    switch (element.tag) {
      case GUMBO_TAG_HTML:
        // Only the first html element's lang is read, and a blank lang leaves page_.lang unset.
        if (!seen_html_) {
          seen_html_ = true;
          if (auto lang = attribute(element, "lang"); lang && !blank(*lang)) {
            page_.lang = std::string(text::trim(*lang));
          }
        }
        break;
      case GUMBO_TAG_META:
        enter_meta(element);
        break;
      case GUMBO_TAG_TITLE:
        if (!seen_title_) {
          seen_title_ = true;
          open_text(frame, TextTarget::Title, 0);
        }
        break;
      case GUMBO_TAG_LINK:
        enter_link(element);
        break;
      case GUMBO_TAG_H1:
        // The slot is reserved when the heading opens, so headings stay in the order of their
        // opening tags even though a nested heading closes, and is filled, before its outer one.
        open_text(frame, TextTarget::H1, reserve(page_.h1));
        break;
      case GUMBO_TAG_H2:
        open_text(frame, TextTarget::H2, reserve(page_.h2));
        break;
      case GUMBO_TAG_H3:
        open_text(frame, TextTarget::H3, reserve(page_.h3));
        break;
      case GUMBO_TAG_SCRIPT:
        ++page_.script_count;
        // Every script is counted; only one typed as JSON-LD, compared case-insensitively,
        // collects text.
        if (auto type = attribute(element, "type"); type && equals_ignoring_ascii_case(*type, "application/ld+json")) {
          open_text(frame, TextTarget::JsonLd, 0);
        }
        break;
      case GUMBO_TAG_IMG:
        ++page_.image_count;
        // A missing alt and a whitespace-only alt both count as an image without alt.
        if (auto alt = attribute(element, "alt"); !alt || blank(*alt)) ++page_.images_without_alt;
        break;
      case GUMBO_TAG_A:
        // An anchor without href is neither a link nor checked for text.
        if (auto href = attribute(element, "href")) enter_anchor(element, *href, frame);
        break;
      case GUMBO_TAG_UL:
      case GUMBO_TAG_OL:
        ++page_.list_count;
        break;
      case GUMBO_TAG_TABLE:
        ++page_.table_count;
        break;
      case GUMBO_TAG_CITE:
      case GUMBO_TAG_BLOCKQUOTE:
        ++page_.citation_count;
        break;
      case GUMBO_TAG_TIME:
        if (attribute(element, "datetime")) page_.has_date = true;
        break;
      case GUMBO_TAG_BODY:
        if (!seen_body_) {
          seen_body_ = true;
          // in_body_ is cleared only when this frame leaves, so body text comes from the first
          // body element's subtree.
          frame.is_first_body = true;
          in_body_ = true;
        }
        break;
      default:
        break;
    }
  }

  void note_app_root(const GumboElement& element) {
    if (page_.has_app_root) return;
    // Ids are compared exactly. Once a root is found, later elements skip the check.
    if (auto id = attribute(element, "id"); id && (*id == "root" || *id == "app" || *id == "__next")) {
      page_.has_app_root = true;
    } else if (attribute(element, "data-reactroot") || attribute(element, "data-react-root")) {
      page_.has_app_root = true;
    }
  }

  void enter_meta(const GumboElement& element) {
    std::optional<std::string_view> content = attribute(element, "content");
    // The first charset attribute wins, and a meta carrying both charset and http-equiv feeds both
    // candidates.
    if (auto charset = attribute(element, "charset"); charset && !meta_charset_) meta_charset_ = std::string(*charset);
    if (auto equiv = attribute(element, "http-equiv");
        equiv && !seen_http_equiv_ && equals_ignoring_ascii_case(*equiv, "content-type")) {
      // Only the first content-type meta is read, even when its content names no charset.
      seen_http_equiv_ = true;
      http_equiv_charset_ = charset_from_content_type(content);
    }
    if (auto name = attribute(element, "name")) {
      // first() comes after the name test, so a flag flips only on a matching meta. A later
      // duplicate is ignored even when the first one had no content.
      if (*name == "robots" && first(seen_robots_)) page_.meta_robots = owned(content);
      if (*name == "description" && first(seen_description_)) page_.meta_description = owned(content);
      if (*name == "viewport" && first(seen_viewport_)) {
        // A viewport meta without content reads as an empty string and so is not ok.
        page_.viewport_ok = content.value_or("").find("width=device-width") != std::string_view::npos;
      }
      if (*name == "author" && first(seen_author_)) page_.has_author = content && !blank(*content);
    }
    if (auto property = attribute(element, "property")) {
      if (*property == "og:title" && first(seen_og_title_)) page_.og_title = owned(content);
      if (*property == "og:description" && first(seen_og_description_)) page_.og_description = owned(content);
      // Not limited to the first occurrence: any published or modified time property sets
      // has_date.
      if (*property == "article:published_time" || *property == "article:modified_time") page_.has_date = true;
    }
  }

  void enter_link(const GumboElement& element) {
    std::optional<std::string_view> rel = attribute(element, "rel");
    if (!rel) return;
    std::optional<std::string_view> href = attribute(element, "href");
    // rel is matched by token, so canonical within a list of tokens counts. If the first canonical
    // link has no href, canonical_href stays unset and later ones are ignored.
    if (has_token_ignoring_ascii_case(*rel, "canonical") && first(seen_canonical_)) page_.canonical_href = owned(href);
    if (has_token_ignoring_ascii_case(*rel, "alternate")) {
      // Alternates are kept in document order, duplicates included, only when both hreflang and
      // href are present. href is stored as written, unresolved.
      if (auto hreflang = attribute(element, "hreflang"); hreflang && href) {
        page_.hreflang.push_back({std::string(*hreflang), std::string(*href)});
      }
    }
  }

  void enter_anchor(const GumboElement& element, std::string_view href, Frame& frame) {
    // A failed parse skips only the link lists; the nofollow count and the text check below still
    // apply.
    if (auto target = url::Url::parse(href, &base_); target.ok()) {
      url::Url link = std::move(target).value();
      // Dropping the fragment makes "/a#x" and "/a" the same link.
      link.set_fragment(std::nullopt);
      // The length check comes before the link cap, so overlong links are still counted after the
      // cap is reached.
      if (!within_crawl_url_limit(link)) {
        ++links_past_url_limit_;
      } else if (page_.internal_links.size() + page_.external_links.size() >= kLinkLimit) {
        links_limited_ = true;
      } else if (same_site(link, base_)) {
        page_.internal_links.push_back(std::move(link));
      } else {
        page_.external_links.push_back(std::move(link));
      }
    }
    if (auto rel = attribute(element, "rel"); rel && has_token_ignoring_ascii_case(*rel, "nofollow")) {
      ++page_.nofollow_links;
    }
    std::optional<std::string_view> label = attribute(element, "aria-label");
    // title is read only when aria-label is absent, so a present but blank aria-label leaves the
    // label empty even if title has text.
    if (!label) label = attribute(element, "title");
    // Text is tracked even for an anchor whose href did not parse, so it can still count as a link
    // without text.
    open_text(frame, TextTarget::Anchor, 0);
    frame.text->label_empty = !label || blank(*label);
  }

  static std::size_t reserve(std::vector<std::string>& list) {
    list.emplace_back();
    return list.size() - 1;
  }

  // True on the first call for a flag and false after; the flag is set either way.
  static bool first(bool& seen) { return !std::exchange(seen, true); }

  void open_text(Frame& frame, TextTarget target, std::size_t slot) {
    frame.text = OpenText{target, slot, text_buffer_.size(), text_buffer_chars_};
    ++open_texts_;
  }

  void on_text(std::string_view node_text) {
    if (open_texts_ > 0) {
      // Computed before the append, so it is the offset just past this node's last non-blank byte.
      // With 4 bytes buffered, "ab  " sets it to 6, and a blank node leaves it unchanged.
      std::string_view visible = text::trim_end(node_text);
      if (!visible.empty()) last_visible_end_ = text_buffer_.size() + visible.size();
      // Whitespace nodes are appended too, so an element's text keeps the spacing between its
      // children until it is trimmed.
      text_buffer_.append(node_text);
      text_buffer_chars_ += text::count_code_points(node_text);
    }
    // Body text does not depend on open elements: every text node inside the body is gathered,
    // whatever element holds it.
    if (in_body_) append_body_text(node_text);
  }

  void append_body_text(std::string_view node_text) {
    if (body_limited_) return;
    // Nodes are joined by one space, counted against the limit; no space precedes the first node.
    if (!page_.body_text.empty() && body_characters_ < kBodyTextCharacterLimit) {
      page_.body_text.push_back(' ');
      ++body_characters_;
    }
    std::size_t count = text::count_code_points(node_text);
    // body_characters_ never exceeds the limit, so this cannot wrap. With 249,998 used and a node
    // "hello", the space makes 249,999, room is 1, only "h" is kept and the flag is set.
    std::size_t room = kBodyTextCharacterLimit - body_characters_;
    if (count <= room) {
      page_.body_text.append(node_text);
      body_characters_ += count;
      return;
    }
    // prefix_bytes cuts at a code-point boundary, so the kept text stays valid UTF-8.
    page_.body_text.append(node_text.substr(0, text::prefix_bytes(node_text, room)));
    body_characters_ = kBodyTextCharacterLimit;
    body_limited_ = true;
  }

  void leave(const Frame& frame) {
    if (frame.is_first_body) in_body_ = false;
    if (!frame.text) return;
    const OpenText& open = *frame.text;
    // The slice runs to the buffer's end because everything appended since the element opened,
    // nested elements included, is its text.
    const std::string_view element_text = std::string_view(text_buffer_).substr(open.start);
    const std::size_t element_chars = text_buffer_chars_ - open.start_chars;
    switch (open.target) {
      case TextTarget::Title:
        page_.title = std::string(text::trim(element_text));
        break;
      case TextTarget::H1:
        page_.h1[open.slot] = heading_text(element_text, element_chars);
        break;
      case TextTarget::H2:
        page_.h2[open.slot] = heading_text(element_text, element_chars);
        break;
      case TextTarget::H3:
        page_.h3[open.slot] = heading_text(element_text, element_chars);
        break;
      case TextTarget::JsonLd:
        keep_json_ld(element_text, element_chars);
        break;
      case TextTarget::Anchor:
        // last_visible_end_ at or before the anchor's start means no non-blank text arrived while
        // it was open.
        if (open.label_empty && last_visible_end_ <= open.start) ++page_.links_without_text;
        break;
    }
    // Once no element collects text the buffer is emptied, so offsets start from zero again and
    // the buffer holds at most the outermost collecting element's text.
    if (--open_texts_ == 0) {
      text_buffer_.clear();
      text_buffer_chars_ = 0;
      last_visible_end_ = 0;
    }
  }

  // Headings share one character budget: ordinary pages never come near it, but headings nested
  // inside headings would otherwise copy the same text once per level.
  std::string heading_text(std::string_view element_text, std::size_t element_chars) {
    // With a budget of 10 and a 25-character heading, the first 10 characters are kept and trimmed
    // and the budget drops to 0. After that any heading with text becomes an empty string.
    if (element_chars <= heading_budget_) {
      heading_budget_ -= element_chars;
      return std::string(text::trim(element_text));
    }
    headings_limited_ = true;
    std::string_view allowed = element_text.substr(0, text::prefix_bytes(element_text, heading_budget_));
    heading_budget_ = 0;
    return std::string(text::trim(allowed));
  }

  // JSON-LD blocks are kept in the order they close (document order, unless blocks nest, which
  // only foreign content allows) up to the character limit; the block that crosses it is cut, and
  // the note is added only when something had to be left out.
  void keep_json_ld(std::string_view block, std::size_t block_chars) {
    // With 499,990 characters used and a 20-character block, room is 10: the first 10 characters
    // are kept and the total is set to the limit, so every later block is dropped.
    if (json_ld_chars_ >= kJsonLdCharacterLimit) {
      json_ld_limited_ = true;
      return;
    }
    std::size_t room = kJsonLdCharacterLimit - json_ld_chars_;
    if (block_chars > room) {
      json_ld_limited_ = true;
      page_.json_ld.emplace_back(block.substr(0, text::prefix_bytes(block, room)));
      json_ld_chars_ = kJsonLdCharacterLimit;
      return;
    }
    page_.json_ld.emplace_back(block);
    json_ld_chars_ += block_chars;
  }

  ParsedPage finish() {
    // A charset attribute is preferred over an http-equiv content-type charset, whichever came
    // first in the document.
    page_.charset = meta_charset_ ? std::move(meta_charset_) : std::move(http_equiv_charset_);
    // Notes appear in this order: headings, JSON-LD, link cap, overlong links, body text.
    if (headings_limited_) page_.notes.emplace_back(kHeadingNote);
    if (json_ld_limited_) page_.notes.emplace_back(kJsonLdNote);
    if (links_limited_) page_.notes.emplace_back(kLinkNote);
    if (links_past_url_limit_ > 0) page_.notes.push_back(url_limit_note("Link extraction", links_past_url_limit_, "link"));
    if (body_limited_) page_.notes.emplace_back(kBodyTextNote);
    return std::move(page_);
  }

  // A reference: the walker must not outlive the URL it was built with.
  const url::Url& base_;
  ParsedPage page_;

  std::string text_buffer_;
  std::size_t text_buffer_chars_ = 0;
  std::size_t last_visible_end_ = 0;  // byte offset just past the buffer's last non-blank character
  // How many open frames are collecting text. The shared buffer is reset when this returns to
  // zero.
  std::size_t open_texts_ = 0;
  std::size_t heading_budget_ = kHeadingTextCharacterLimit;
  std::size_t json_ld_chars_ = 0;

  bool seen_html_ = false, seen_title_ = false, seen_body_ = false, seen_http_equiv_ = false;
  bool seen_robots_ = false, seen_description_ = false, seen_viewport_ = false, seen_author_ = false;
  bool seen_og_title_ = false, seen_og_description_ = false, seen_canonical_ = false;
  std::optional<std::string> meta_charset_;
  std::optional<std::string> http_equiv_charset_;

  bool in_body_ = false;
  std::size_t body_characters_ = 0;
  bool body_limited_ = false;
  bool links_limited_ = false;
  std::size_t links_past_url_limit_ = 0;
  bool json_ld_limited_ = false;
  bool headings_limited_ = false;
};

}  // namespace

std::string nesting_limit_note(std::size_t levels) {
  return fmt::format("HTML parsing stopped at the {}-level nesting limit.", levels);
}

std::string parser_memory_note(std::size_t bytes) {
  // Integer division: 64 MiB gives 64, and 1.5 MiB gives 1.
  return fmt::format("HTML parsing stopped at the {} MB parser memory limit.", bytes / (1024 * 1024));
}

std::string parser_time_note(std::chrono::milliseconds time) {
  // Seconds as a double, so 1500 ms reads as 1.5.
  return fmt::format("HTML parsing stopped at the {}-second parser time limit.",
                     std::chrono::duration<double>(time).count());
}

std::optional<ParsedPage> extract_page(std::string_view html, const url::Url& base, const ParseBudget& budget) {
  const HtmlDocument document(html, budget);
  ParsedPage page;
  // Only a completed parse walks the tree. The limit outcomes return an otherwise empty page with
  // one note, and an interruption returns nothing.
  switch (document.outcome()) {
    case ParseOutcome::Interrupted:
      return std::nullopt;
    case ParseOutcome::Parsed:
      page = PageWalker(base).run(document.document());
      break;
    case ParseOutcome::MemoryLimit:
      page.notes.push_back(parser_memory_note(budget.memory_bytes));
      break;
    case ParseOutcome::TimeLimit:
      page.notes.push_back(parser_time_note(budget.processor_time));
      break;
    case ParseOutcome::ParserFailure:
      page.notes.emplace_back(kParserFailureNote);
      break;
  }
  // The parser stopped reading before any fact was gathered, so its note comes first.
  if (document.nesting_limited()) page.notes.insert(page.notes.begin(), nesting_limit_note(budget.nesting_levels));
  return page;
}

ParsedPage extract_page(std::string_view html, const url::Url& base) {
  // Without an interruption the guarded extraction always gives a page.
  return *extract_page(html, base, ParseBudget{});
}

}  // namespace zelqor::crawler
