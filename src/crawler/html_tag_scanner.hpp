#pragma once

// The tags of an HTML document as an HTML parser's tokenizer finds them, in one linear pass and
// without building anything: comments, doctypes, CDATA sections, attribute values and the text of
// script, style, textarea and the like are stepped over the way the HTML Standard's tokenizer
// steps over them, so that markup inside them is never taken for a tag.

#include <cstddef>
#include <optional>
#include <string_view>

namespace zelqor::crawler {

struct ScannedTag {
  bool is_end = false;
  std::string_view name;  // as written; the tokenizer's name ends at white space, '/' or '>'
  bool self_closing = false;
  // An attribute named color, face or size: a <font> carrying one leaves SVG and MathML content.
  bool has_font_attribute = false;
  std::size_t offset = 0;  // where the tag's '<' is
};

// What the text of an element that is not parsed as markup runs to.
enum class TextContent {
  RawText,     // style, xmp, iframe, noembed, noframes, title, textarea: to its end tag
  ScriptData,  // script: to its end tag, outside the escaped <!-- <script> --> sections
  PlainText,   // plaintext: to the end of the document
};

// The end of the doctype that opens the document (after white space and comments), or 0 when it
// does not open with one. Only such a doctype decides the document's quirks mode.
std::size_t leading_doctype_end(std::string_view html);

class HtmlTagScanner {
 public:
  explicit HtmlTagScanner(std::string_view html) : html_(html) {}

  // The next tag, or none at the end of the document. A tag that the document ends inside is
  // dropped, as the tokenizer drops it. `cdata_allowed`: the current element is SVG or MathML,
  // where <![CDATA[ opens a section instead of a bogus comment.
  std::optional<ScannedTag> next(bool cdata_allowed);

  // Called right after the start tag of an element whose text is not markup: moves past that
  // text, so that next() returns the element's end tag (or nothing when the document ends first).
  void skip_text(TextContent content, std::string_view element_name);

 private:
  [[nodiscard]] char at(std::size_t index) const { return index < html_.size() ? html_[index] : '\0'; }
  [[nodiscard]] bool has(std::size_t index) const { return index < html_.size(); }
  // Where the text after `from` first holds `needle`, or the end of the document.
  [[nodiscard]] std::size_t find(std::string_view needle, std::size_t from) const;
  // Past the next '>' at or after `from`, or the end of the document.
  [[nodiscard]] std::size_t past_next_gt(std::size_t from) const;
  // Past the end of the markup declaration whose "<!" is at `lt`.
  [[nodiscard]] std::size_t past_markup_declaration(std::size_t lt, bool cdata_allowed) const;
  // Reads the tag whose name starts at `name_start`; none when the document ends inside it.
  std::optional<ScannedTag> read_tag(std::size_t lt, std::size_t name_start, bool is_end);
  // True when an end tag for `name` starts at `lt`: "</", the name in any case, then white
  // space, '/' or '>'.
  [[nodiscard]] bool is_end_tag_for(std::size_t lt, std::string_view name) const;
  void skip_script_data();

  std::string_view html_;
  std::size_t pos_ = 0;
};

}  // namespace zelqor::crawler
