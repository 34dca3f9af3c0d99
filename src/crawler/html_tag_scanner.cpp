/*
 * Finds the tags of an HTML document in one forward pass, keeping only a position pos_ that each
 * call advances. next() jumps to each '<' and decides from the following character whether it
 * opens a start tag, an end tag, a markup declaration, a bogus comment or plain text; tags go to
 * read_tag, which walks the attributes to find where the tag ends. After the start tag of a
 * raw-text, script or plaintext element the caller must call skip_text before calling next()
 * again, so that the element's text is never read as tags. leading_doctype_end is separate from
 * the scanner and shares only the comment skipping.
 */
#include "crawler/html_tag_scanner.hpp"

#include <cstring>

#include "crawler/ascii.hpp"

namespace zelqor::crawler {
namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The tokenizer turns carriage returns into line feeds before it looks at anything.
bool is_tag_space(char c) { return is_ascii_white_space(c); }

bool ends_name(char c) { return is_tag_space(c) || c == '/' || c == '>'; }

// Attribute names are compared in any case; a match sets ScannedTag::has_font_attribute.
bool is_font_attribute(std::string_view name) {
  return equals_ignoring_ascii_case(name, "color") || equals_ignoring_ascii_case(name, "face") ||
         equals_ignoring_ascii_case(name, "size");
}

// Past the end of the comment whose "<!--" is at `lt`: "<!-->" and "<!--->" end at once,
// otherwise "-->" or "--!>" ends it. The end of the text when it never ends.
std::size_t past_comment(std::string_view html, std::size_t lt) {
  // Reads past the end as '\0', so the fixed-offset checks below need no bounds tests. A '\0'
  // never equals '>', '-' or '!'.
  const auto at = [html](std::size_t index) { return index < html.size() ? html[index] : '\0'; };
  const std::size_t body = lt + 4;
  // For example, "<!-->" at offset 0 gives a body of 4, html[4] is '>', and the comment ends at 5.
  if (at(body) == '>') return body + 1;
  if (at(body) == '-' && at(body + 1) == '>') return body + 2;
  // Each "--" is tried in turn, one character apart. In "--->" the first "--" is followed by '-',
  // and the next one starts a character later and is followed by '>', so the comment ends after
  // that '>'.
  for (std::size_t dash = html.find("--", body); dash != std::string_view::npos; dash = html.find("--", dash + 1)) {
    if (at(dash + 2) == '>') return dash + 3;
    if (at(dash + 2) == '!' && at(dash + 3) == '>') return dash + 4;
  }
  return html.size();
}

}  // namespace

std::size_t leading_doctype_end(std::string_view html) {
  std::size_t i = 0;
  // Any number of comments may come before the doctype; each pass skips white space and then one
  // comment.
  for (;;) {
    while (i < html.size() && is_tag_space(html[i])) ++i;
    const std::string_view rest = html.substr(i);
    if (rest.starts_with("<!--")) {
      i = past_comment(html, i);
      continue;
    }
    // Anything else before the doctype, even text, means the document has no leading doctype. The
    // nine characters are compared in any case.
    if (rest.size() < 9 || !equals_ignoring_ascii_case(rest.substr(0, 9), "<!doctype")) return 0;
    const std::size_t gt = rest.find('>');
    // A doctype that the document ends inside counts as absent, so the result is 0.
    return gt == std::string_view::npos ? 0 : i + gt + 1;
  }
}

std::size_t HtmlTagScanner::find(std::string_view needle, std::size_t from) const {
  const std::size_t found = html_.find(needle, from);
  return found == std::string_view::npos ? html_.size() : found;
}

std::size_t HtmlTagScanner::past_next_gt(std::size_t from) const {
  const std::size_t gt = find(">", from);
  // When no '>' remains, the result is the end of the document rather than one past it, so
  // positions stay within the text.
  return gt == html_.size() ? gt : gt + 1;
}

std::size_t HtmlTagScanner::past_markup_declaration(std::size_t lt, bool cdata_allowed) const {
  const std::size_t start = lt + 2;
  // Only "<!--" opens a comment here. "<!-" without the second dash falls through to the
  // bogus-comment case.
  if (at(start) == '-' && at(start + 1) == '-') return past_comment(html_, lt);
  // The comparison is case-sensitive. Only inside SVG or MathML content does "<![CDATA[" run to
  // "]]>"; elsewhere it is a bogus comment ending at '>'.
  if (cdata_allowed && html_.substr(start).starts_with("[CDATA[")) {
    const std::size_t end = find("]]>", start + 7);
    return end == html_.size() ? end : end + 3;
  }
  // A doctype or a bogus comment: both end at the next '>'.
  return past_next_gt(start);
}

bool HtmlTagScanner::is_end_tag_for(std::size_t lt, std::string_view name) const {
  if (at(lt) != '<' || at(lt + 1) != '/') return false;
  const std::size_t name_start = lt + 2;
  // Uses >= so that a name reaching the very end of the text, with no delimiter after it, is not
  // an end tag; for example "</style" at the end.
  if (name_start + name.size() >= html_.size()) return false;  // the delimiter must follow
  return equals_ignoring_ascii_case(html_.substr(name_start, name.size()), name) &&
         ends_name(html_[name_start + name.size()]);
}

std::optional<ScannedTag> HtmlTagScanner::read_tag(std::size_t lt, std::size_t name_start, bool is_end) {
  ScannedTag tag;
  tag.is_end = is_end;
  tag.offset = lt;
  std::size_t i = name_start;
  while (has(i) && !ends_name(html_[i])) ++i;
  tag.name = html_.substr(name_start, i - name_start);

  // The attribute states of the tokenizer, reduced to what decides where the tag ends and
  // whether it is self-closing. Quoted values may hold '>' and '/'.
  while (has(i)) {
    const char c = html_[i];
    if (is_tag_space(c)) {
      ++i;
      continue;
    }
    if (c == '>') {
      pos_ = i + 1;
      return tag;
    }
    // A '/' that is not directly before '>' is stepped over like white space. So "<br / >" is not
    // self-closing, while "<br/>" is.
    if (c == '/') {
      if (at(i + 1) == '>') {
        tag.self_closing = true;
        pos_ = i + 2;
        return tag;
      }
      ++i;
      continue;
    }
    // An attribute name: its first character may be '=', then up to white space, '/', '>' or '='.
    const std::size_t attribute_start = i++;
    while (has(i) && !ends_name(html_[i]) && html_[i] != '=') ++i;
    if (is_font_attribute(html_.substr(attribute_start, i - attribute_start))) tag.has_font_attribute = true;
    while (has(i) && is_tag_space(html_[i])) ++i;
    // An attribute with no '=' after it has no value; the loop goes on with whatever follows.
    if (at(i) != '=') continue;
    ++i;
    while (has(i) && is_tag_space(html_[i])) ++i;
    // A quoted value runs to the same quote character, so '>' and '/' inside it do not end the
    // tag. Without a closing quote, the document ends inside the tag.
    if (at(i) == '"' || at(i) == '\'') {
      const std::size_t close = html_.find(html_[i], i + 1);
      if (close == std::string_view::npos) break;
      i = close + 1;
    } else {
      while (has(i) && !is_tag_space(html_[i]) && html_[i] != '>') ++i;
    }
  }
  // The document ended inside the tag: the tokenizer emits nothing for it.
  pos_ = html_.size();
  return std::nullopt;
}

std::optional<ScannedTag> HtmlTagScanner::next(bool cdata_allowed) {
  while (pos_ < html_.size()) {
    // memchr jumps straight to the next '<', so the text between tags is never examined character
    // by character.
    const void* found = std::memchr(html_.data() + pos_, '<', html_.size() - pos_);
    if (found == nullptr) {
      pos_ = html_.size();
      return std::nullopt;
    }
    const std::size_t lt = static_cast<std::size_t>(static_cast<const char*>(found) - html_.data());
    const char c = at(lt + 1);
    // The character after '<' chooses the path: '!' a markup declaration, '/' an end tag, a letter
    // a start tag, '?' a bogus comment, anything else text.
    if (c == '!') {
      pos_ = past_markup_declaration(lt, cdata_allowed);
    } else if (c == '/') {
      const char first = at(lt + 2);
      if (is_alpha(first)) return read_tag(lt, lt + 2, true);
      if (first == '>') {
        pos_ = lt + 3;  // "</>" is dropped
      } else if (!has(lt + 2)) {
        // A "</" at the very end of the document starts nothing more.
        pos_ = html_.size();
      } else {
        pos_ = past_next_gt(lt + 2);  // a bogus comment
      }
    } else if (is_alpha(c)) {
      return read_tag(lt, lt + 1, false);
    } else if (c == '?') {
      pos_ = past_next_gt(lt + 1);  // a bogus comment
    } else {
      // For example, in "a < b" or "<3" scanning resumes just after the '<'.
      pos_ = lt + 1;  // a '<' that starts no markup is text
    }
  }
  return std::nullopt;
}

// next() leaves pos_ just past the start tag. This moves pos_ to the '<' of the element's end tag,
// so the following next() returns that tag.
void HtmlTagScanner::skip_text(TextContent content, std::string_view element_name) {
  switch (content) {
    case TextContent::PlainText:
      pos_ = html_.size();
      return;
    case TextContent::ScriptData:
      skip_script_data();
      return;
    case TextContent::RawText:
      // The first "</" followed by the element's name and a delimiter ends the text; other tags
      // inside, even "<p>", are never read. Without one, the rest of the document is text.
      for (std::size_t lt = find("</", pos_); lt < html_.size(); lt = find("</", lt + 1)) {
        if (is_end_tag_for(lt, element_name)) {
          pos_ = lt;
          return;
        }
      }
      pos_ = html_.size();
      return;
  }
}

// The script data states of the tokenizer: "<!--" escapes the text, and inside an escaped section
// "<script" starts a doubly escaped one in which "</script>" does not end the element.
void HtmlTagScanner::skip_script_data() {
  // The Dash states count the dashes seen in a row, so that "-->" returns to Data. The Double
  // states do the same inside the doubly escaped section.
  enum class State { Data, Escaped, EscapedDash, EscapedDashDash, Double, DoubleDash, DoubleDashDash };
  constexpr std::string_view kScript = "script";
  State state = State::Data;
  std::size_t i = pos_;
  const auto letters_from = [this](std::size_t start) {
    std::size_t end = start;
    while (has(end) && is_alpha(html_[end])) ++end;
    return end;
  };
  while (i < html_.size()) {
    const char c = html_[i];
    switch (state) {
      case State::Data:
        if (c == '<') {
          if (is_end_tag_for(i, kScript)) {
            pos_ = i;
            return;
          }
          // "<!--" goes straight to EscapedDashDash, so "<!-->" ends the escape at once.
          if (at(i + 1) == '!' && at(i + 2) == '-' && at(i + 3) == '-') {
            state = State::EscapedDashDash;
            i += 4;
            continue;
          }
        }
        ++i;
        continue;
      case State::Escaped:
      case State::EscapedDash:
      case State::EscapedDashDash:
        if (c == '-') {
          // A third dash stays in EscapedDashDash, so "--->" also leaves the escape.
          state = state == State::Escaped ? State::EscapedDash : State::EscapedDashDash;
          ++i;
        } else if (c == '>' && state == State::EscapedDashDash) {
          state = State::Data;
          ++i;
        } else if (c == '<') {
          // Any '<' resets the dash count, so "--<" followed by ">" does not end the escape.
          state = State::Escaped;
          if (at(i + 1) == '/') {
            if (is_end_tag_for(i, kScript)) {
              pos_ = i;
              return;
            }
            ++i;
          } else if (is_alpha(at(i + 1))) {
            const std::size_t end = letters_from(i + 1);
            // For example, "<script>" in an escaped section: the letters stop at '>', which ends
            // the name, so the doubly escaped state starts after it. "<scripts" does not match.
            if (equals_ignoring_ascii_case(html_.substr(i + 1, end - i - 1), kScript) && has(end) &&
                ends_name(html_[end])) {
              state = State::Double;
              i = end + 1;
            } else {
              i = end;
            }
          } else {
            ++i;
          }
        } else {
          state = State::Escaped;
          ++i;
        }
        continue;
      case State::Double:
      case State::DoubleDash:
      case State::DoubleDashDash:
        if (c == '-') {
          state = state == State::Double ? State::DoubleDash : State::DoubleDashDash;
          ++i;
        } else if (c == '>' && state == State::DoubleDashDash) {
          state = State::Data;
          ++i;
        } else if (c == '<' && at(i + 1) == '/') {
          // Only "</script" plus a delimiter returns to the singly escaped state. There, the next
          // "</script>" ends the element.
          const std::size_t end = letters_from(i + 2);
          if (equals_ignoring_ascii_case(html_.substr(i + 2, end - i - 2), kScript) && has(end) &&
              ends_name(html_[end])) {
            state = State::Escaped;
            i = end + 1;
          } else {
            state = State::Double;
            i = end;
          }
        } else {
          state = State::Double;
          ++i;
        }
        continue;
    }
  }
  // A script that never ends runs to the end of the document, so next() then returns nothing.
  pos_ = html_.size();
}

}  // namespace zelqor::crawler
