#include "crawler/html_nesting.hpp"

#include <gumbo.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

#include "crawler/html_tag_scanner.hpp"

namespace zelqor::crawler {
namespace {

enum class Namespace : unsigned char { Html, Svg, MathMl };

// Sets of elements the tree-construction rules look for in the stack of open elements.
enum Category : unsigned {
  kSpecial,            // "special" elements: an end tag for another element does not close them
  kSpecialExceptAdp,   // special, without address, div and p: a new list item stops at them
  kDefaultScope,       // boundaries of "in scope"
  kHtmlScope,          // ... the same without SVG and MathML (how this parser closes applet, marquee, object)
  kButtonScope,        // ... of "in button scope"
  kListItemScope,      // ... of "in list item scope"
  kTableScope,         // ... of "in table scope"
  kHtmlElement,        // every element in the HTML namespace
  kModeElement,        // the elements that decide the insertion mode
  kHeading,            // h1 to h6
  kCell,               // td, th
  kTableSection,       // tbody, thead, tfoot
  kDefinition,         // dd, dt
  kTableContext,       // where "clear the stack back to a table context" stops
  kSectionContext,     // ... "to a table body context"
  kRowContext,         // ... "to a table row context"
  kCategoryCount
};

using Categories = unsigned;

constexpr Categories bit(Category category) { return 1U << category; }

constexpr bool is_one_of(GumboTag tag, std::initializer_list<GumboTag> tags) {
  for (GumboTag candidate : tags) {
    if (tag == candidate) return true;
  }
  return false;
}

constexpr bool is_heading(GumboTag tag) {
  return is_one_of(tag, {GUMBO_TAG_H1, GUMBO_TAG_H2, GUMBO_TAG_H3, GUMBO_TAG_H4, GUMBO_TAG_H5, GUMBO_TAG_H6});
}

// The HTML elements that are "special" for this parser (its list predates main being one).
constexpr bool is_special_html(GumboTag tag) {
  return is_heading(tag) ||
         is_one_of(tag, {GUMBO_TAG_ADDRESS,  GUMBO_TAG_APPLET,   GUMBO_TAG_AREA,     GUMBO_TAG_ARTICLE,
                         GUMBO_TAG_ASIDE,    GUMBO_TAG_BASE,     GUMBO_TAG_BASEFONT, GUMBO_TAG_BGSOUND,
                         GUMBO_TAG_BLOCKQUOTE, GUMBO_TAG_BODY,   GUMBO_TAG_BR,       GUMBO_TAG_BUTTON,
                         GUMBO_TAG_CAPTION,  GUMBO_TAG_CENTER,   GUMBO_TAG_COL,      GUMBO_TAG_COLGROUP,
                         GUMBO_TAG_MENUITEM, GUMBO_TAG_DD,       GUMBO_TAG_DETAILS,  GUMBO_TAG_DIR,
                         GUMBO_TAG_DIV,      GUMBO_TAG_DL,       GUMBO_TAG_DT,       GUMBO_TAG_EMBED,
                         GUMBO_TAG_FIELDSET, GUMBO_TAG_FIGCAPTION, GUMBO_TAG_FIGURE, GUMBO_TAG_FOOTER,
                         GUMBO_TAG_FORM,     GUMBO_TAG_FRAME,    GUMBO_TAG_FRAMESET, GUMBO_TAG_HEAD,
                         GUMBO_TAG_HEADER,   GUMBO_TAG_HGROUP,   GUMBO_TAG_HR,       GUMBO_TAG_HTML,
                         GUMBO_TAG_IFRAME,   GUMBO_TAG_IMG,      GUMBO_TAG_INPUT,    GUMBO_TAG_ISINDEX,
                         GUMBO_TAG_LI,       GUMBO_TAG_LINK,     GUMBO_TAG_LISTING,  GUMBO_TAG_MARQUEE,
                         GUMBO_TAG_MENU,     GUMBO_TAG_META,     GUMBO_TAG_NAV,      GUMBO_TAG_NOEMBED,
                         GUMBO_TAG_NOFRAMES, GUMBO_TAG_NOSCRIPT, GUMBO_TAG_OBJECT,   GUMBO_TAG_OL,
                         GUMBO_TAG_P,        GUMBO_TAG_PARAM,    GUMBO_TAG_PLAINTEXT, GUMBO_TAG_PRE,
                         GUMBO_TAG_SCRIPT,   GUMBO_TAG_SECTION,  GUMBO_TAG_SELECT,   GUMBO_TAG_SOURCE,
                         GUMBO_TAG_STYLE,    GUMBO_TAG_SUMMARY,  GUMBO_TAG_TABLE,    GUMBO_TAG_TBODY,
                         GUMBO_TAG_TD,       GUMBO_TAG_TEMPLATE, GUMBO_TAG_TEXTAREA, GUMBO_TAG_TFOOT,
                         GUMBO_TAG_TH,       GUMBO_TAG_THEAD,    GUMBO_TAG_TITLE,    GUMBO_TAG_TR,
                         GUMBO_TAG_TRACK,    GUMBO_TAG_UL,       GUMBO_TAG_WBR,      GUMBO_TAG_XMP});
}

// MathML text integration points and SVG HTML integration points: HTML start tags inside them
// are HTML again, and they bound every scope.
constexpr bool is_integration_point(GumboTag tag, Namespace ns) {
  if (ns == Namespace::MathMl) {
    return is_one_of(tag, {GUMBO_TAG_MI, GUMBO_TAG_MO, GUMBO_TAG_MN, GUMBO_TAG_MS, GUMBO_TAG_MTEXT,
                           GUMBO_TAG_ANNOTATION_XML});
  }
  return ns == Namespace::Svg && is_one_of(tag, {GUMBO_TAG_FOREIGNOBJECT, GUMBO_TAG_DESC, GUMBO_TAG_TITLE});
}

constexpr Categories categories_of(GumboTag tag, Namespace ns) {
  if (ns != Namespace::Html) {
    if (!is_integration_point(tag, ns)) return 0;
    return bit(kSpecial) | bit(kSpecialExceptAdp) | bit(kDefaultScope) | bit(kButtonScope) | bit(kListItemScope);
  }
  Categories found = bit(kHtmlElement);
  if (is_special_html(tag)) {
    found |= bit(kSpecial);
    if (!is_one_of(tag, {GUMBO_TAG_ADDRESS, GUMBO_TAG_DIV, GUMBO_TAG_P})) found |= bit(kSpecialExceptAdp);
  }
  if (is_one_of(tag, {GUMBO_TAG_APPLET, GUMBO_TAG_CAPTION, GUMBO_TAG_HTML, GUMBO_TAG_TABLE, GUMBO_TAG_TD,
                      GUMBO_TAG_TH, GUMBO_TAG_MARQUEE, GUMBO_TAG_OBJECT, GUMBO_TAG_TEMPLATE})) {
    found |= bit(kDefaultScope) | bit(kHtmlScope) | bit(kButtonScope) | bit(kListItemScope);
  }
  if (tag == GUMBO_TAG_BUTTON) found |= bit(kButtonScope);
  if (tag == GUMBO_TAG_OL || tag == GUMBO_TAG_UL) found |= bit(kListItemScope);
  if (is_one_of(tag, {GUMBO_TAG_HTML, GUMBO_TAG_TABLE, GUMBO_TAG_TEMPLATE})) found |= bit(kTableScope);
  if (is_one_of(tag, {GUMBO_TAG_TD, GUMBO_TAG_TH, GUMBO_TAG_TR, GUMBO_TAG_TBODY, GUMBO_TAG_THEAD, GUMBO_TAG_TFOOT,
                      GUMBO_TAG_CAPTION, GUMBO_TAG_COLGROUP, GUMBO_TAG_TABLE, GUMBO_TAG_SELECT, GUMBO_TAG_TEMPLATE})) {
    found |= bit(kModeElement);
  }
  if (is_heading(tag)) found |= bit(kHeading);
  if (tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH) found |= bit(kCell);
  if (is_one_of(tag, {GUMBO_TAG_TBODY, GUMBO_TAG_THEAD, GUMBO_TAG_TFOOT})) {
    found |= bit(kTableSection) | bit(kSectionContext);
  }
  if (tag == GUMBO_TAG_DD || tag == GUMBO_TAG_DT) found |= bit(kDefinition);
  if (tag == GUMBO_TAG_TABLE || tag == GUMBO_TAG_TEMPLATE) found |= bit(kTableContext);
  if (tag == GUMBO_TAG_TEMPLATE) found |= bit(kSectionContext) | bit(kRowContext);
  if (tag == GUMBO_TAG_TR) found |= bit(kRowContext);
  return found;
}

// Start tags that close an open <p> first.
constexpr bool closes_paragraph(GumboTag tag) {
  return is_heading(tag) ||
         is_one_of(tag, {GUMBO_TAG_ADDRESS, GUMBO_TAG_ARTICLE, GUMBO_TAG_ASIDE, GUMBO_TAG_BLOCKQUOTE,
                         GUMBO_TAG_CENTER, GUMBO_TAG_DETAILS, GUMBO_TAG_DIR, GUMBO_TAG_DIV, GUMBO_TAG_DL,
                         GUMBO_TAG_FIELDSET, GUMBO_TAG_FIGCAPTION, GUMBO_TAG_FIGURE, GUMBO_TAG_FOOTER,
                         GUMBO_TAG_HEADER, GUMBO_TAG_HGROUP, GUMBO_TAG_MAIN, GUMBO_TAG_MENU, GUMBO_TAG_NAV,
                         GUMBO_TAG_OL, GUMBO_TAG_P, GUMBO_TAG_SECTION, GUMBO_TAG_SUMMARY, GUMBO_TAG_UL,
                         GUMBO_TAG_PRE, GUMBO_TAG_LISTING, GUMBO_TAG_FORM, GUMBO_TAG_PLAINTEXT, GUMBO_TAG_HR,
                         GUMBO_TAG_XMP, GUMBO_TAG_LI, GUMBO_TAG_DD, GUMBO_TAG_DT});
}

// End tags that close their element whenever it is in scope, whatever is open inside it.
constexpr bool is_block_end(GumboTag tag) {
  return is_one_of(tag, {GUMBO_TAG_ADDRESS, GUMBO_TAG_ARTICLE, GUMBO_TAG_ASIDE, GUMBO_TAG_BLOCKQUOTE,
                         GUMBO_TAG_BUTTON, GUMBO_TAG_CENTER, GUMBO_TAG_DETAILS, GUMBO_TAG_DIR, GUMBO_TAG_DIV,
                         GUMBO_TAG_DL, GUMBO_TAG_FIELDSET, GUMBO_TAG_FIGCAPTION, GUMBO_TAG_FIGURE,
                         GUMBO_TAG_FOOTER, GUMBO_TAG_HEADER, GUMBO_TAG_HGROUP, GUMBO_TAG_LISTING, GUMBO_TAG_MAIN,
                         GUMBO_TAG_MENU, GUMBO_TAG_NAV, GUMBO_TAG_OL, GUMBO_TAG_PRE, GUMBO_TAG_SECTION,
                         GUMBO_TAG_SUMMARY, GUMBO_TAG_UL, GUMBO_TAG_DD, GUMBO_TAG_DT});
}

// Elements that never stay open, and start tags the body ignores.
constexpr bool opens_nothing(GumboTag tag) {
  return is_one_of(tag, {GUMBO_TAG_AREA,    GUMBO_TAG_BASE,     GUMBO_TAG_BASEFONT, GUMBO_TAG_BGSOUND,
                         GUMBO_TAG_BR,      GUMBO_TAG_EMBED,    GUMBO_TAG_IMG,      GUMBO_TAG_IMAGE,
                         GUMBO_TAG_INPUT,   GUMBO_TAG_KEYGEN,   GUMBO_TAG_LINK,     GUMBO_TAG_META,
                         GUMBO_TAG_PARAM,   GUMBO_TAG_SOURCE,   GUMBO_TAG_TRACK,    GUMBO_TAG_WBR,
                         GUMBO_TAG_MENUITEM, GUMBO_TAG_ISINDEX, GUMBO_TAG_HTML,     GUMBO_TAG_HEAD,
                         GUMBO_TAG_BODY,    GUMBO_TAG_FRAMESET, GUMBO_TAG_FRAME,    GUMBO_TAG_CAPTION,
                         GUMBO_TAG_COL,     GUMBO_TAG_COLGROUP, GUMBO_TAG_TBODY,    GUMBO_TAG_TD,
                         GUMBO_TAG_TFOOT,   GUMBO_TAG_TH,       GUMBO_TAG_THEAD,    GUMBO_TAG_TR});
}

// What the pass asks of every HTML tag it reads, answered once per tag when the program is built.
struct TagTraits {
  Categories categories = 0;  // categories_of the HTML element
  bool heading = false;
  bool closes_paragraph = false;
  bool block_end = false;
  bool opens_nothing = false;
};

constexpr std::size_t kTagCount = static_cast<std::size_t>(GUMBO_TAG_LAST) + 1;

constexpr std::array<TagTraits, kTagCount> kTagTraits = [] {
  std::array<TagTraits, kTagCount> traits{};
  for (std::size_t index = 0; index < kTagCount; ++index) {
    const auto tag = static_cast<GumboTag>(index);
    traits[index] = {categories_of(tag, Namespace::Html), is_heading(tag), closes_paragraph(tag), is_block_end(tag),
                     opens_nothing(tag)};
  }
  return traits;
}();

const TagTraits& traits_of(GumboTag tag) { return kTagTraits[static_cast<std::size_t>(tag)]; }

// HTML start tags that end SVG or MathML content (a <font> only with color, face or size).
bool leaves_foreign_content(GumboTag tag, bool has_font_attribute) {
  if (tag == GUMBO_TAG_FONT) return has_font_attribute;
  return is_heading(tag) ||
         is_one_of(tag, {GUMBO_TAG_B,       GUMBO_TAG_BIG,     GUMBO_TAG_BLOCKQUOTE, GUMBO_TAG_BODY,
                         GUMBO_TAG_BR,      GUMBO_TAG_CENTER,  GUMBO_TAG_CODE,       GUMBO_TAG_DD,
                         GUMBO_TAG_DIV,     GUMBO_TAG_DL,      GUMBO_TAG_DT,         GUMBO_TAG_EM,
                         GUMBO_TAG_EMBED,   GUMBO_TAG_HEAD,    GUMBO_TAG_HR,         GUMBO_TAG_I,
                         GUMBO_TAG_IMG,     GUMBO_TAG_LI,      GUMBO_TAG_LISTING,    GUMBO_TAG_MENU,
                         GUMBO_TAG_META,    GUMBO_TAG_NOBR,    GUMBO_TAG_OL,         GUMBO_TAG_P,
                         GUMBO_TAG_PRE,     GUMBO_TAG_RUBY,    GUMBO_TAG_S,          GUMBO_TAG_SMALL,
                         GUMBO_TAG_SPAN,    GUMBO_TAG_STRONG,  GUMBO_TAG_STRIKE,     GUMBO_TAG_SUB,
                         GUMBO_TAG_SUP,     GUMBO_TAG_TABLE,   GUMBO_TAG_TT,         GUMBO_TAG_U,
                         GUMBO_TAG_UL,      GUMBO_TAG_VAR});
}

// How the text of an HTML element is read, when it is not markup.
std::optional<TextContent> text_content_of(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_SCRIPT:
      return TextContent::ScriptData;
    case GUMBO_TAG_PLAINTEXT:
      return TextContent::PlainText;
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_XMP:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_NOEMBED:
    case GUMBO_TAG_NOFRAMES:
    case GUMBO_TAG_TITLE:
    case GUMBO_TAG_TEXTAREA:
      return TextContent::RawText;
    default:
      return std::nullopt;
  }
}

// The model of the parser's stack of open elements. html and body are implied at the bottom and
// never pushed. Each entry knows, for every category, the topmost element of that category at or
// below it, and each tag keeps the positions where it is open, so that every scope question is
// answered without walking the stack: the pass stays linear in the document's length.
class NestingModel {
 public:
  NestingModel(std::string_view html, std::size_t limit, bool quirks)
      : html_(html), scanner_(html), limit_(limit), quirks_(quirks) {}

  std::size_t run() {
    while (auto tag = scanner_.next(in_foreign_content())) {
      const GumboTag id = gumbo_tagn_enum(tag->name.data(), static_cast<unsigned>(tag->name.size()));
      if (tag->is_end) {
        end_tag(id);
      } else if (!start_tag(*tag, id)) {
        return tag->offset;
      }
    }
    return html_.size();
  }

 private:
  enum class Mode { Body, Template, Table, TableSection, Row, Cell, Caption, ColumnGroup, Select, SelectInTable };
  enum class Step { Done, Reprocess, BodyRules, TableRules, LimitReached };

  struct Entry {
    GumboTag tag;
    Namespace ns;
    Categories categories;
    std::array<int, kCategoryCount> below;
    // A template's content takes the mode its first start tag calls for (Template until then);
    // a select opened in a table's structure is "in select in table".
    Mode content_mode = Mode::Template;
    std::uint64_t serial = 0;  // tells apart elements that were open at the same position
  };

  static constexpr int kNone = -1;
  static constexpr std::size_t kImpliedLevels = 2;  // html and body

  // ---- the stack

  [[nodiscard]] int top() const { return static_cast<int>(stack_.size()) - 1; }
  [[nodiscard]] int below(Category category) const { return stack_.empty() ? kNone : stack_.back().below[category]; }
  [[nodiscard]] bool top_is(GumboTag tag) const {
    return !stack_.empty() && stack_.back().tag == tag && stack_.back().ns == Namespace::Html;
  }
  // SVG and MathML elements share one list per tag: their end tags match either.
  static std::size_t slot(GumboTag tag, Namespace ns) {
    return static_cast<std::size_t>(tag) * 2 + (ns == Namespace::Html ? 0 : 1);
  }
  // Where the topmost HTML element with this tag is open.
  [[nodiscard]] int topmost(GumboTag tag) const {
    const std::vector<int>& open = positions_[slot(tag, Namespace::Html)];
    return open.empty() ? kNone : open.back();
  }
  // Where the topmost SVG or MathML element with this tag is open.
  [[nodiscard]] int topmost_foreign(GumboTag tag) const {
    const std::vector<int>& open = positions_[slot(tag, Namespace::Svg)];
    return open.empty() ? kNone : open.back();
  }
  // Whether the element at `index` is in the scope that `boundary` delimits: no boundary element
  // above it (the element may itself be one).
  [[nodiscard]] bool in_scope(int index, Category boundary) const {
    return index != kNone && below(boundary) <= index;
  }

  // False when the element would open deeper than the limit.
  bool push(GumboTag tag, Namespace ns) {
    if (stack_.size() + kImpliedLevels + 1 > limit_) return false;
    const Categories categories = ns == Namespace::Html ? traits_of(tag).categories : categories_of(tag, ns);
    Entry entry{tag, ns, categories, {}, Mode::Template, ++pushes_};
    const int index = static_cast<int>(stack_.size());
    for (unsigned category = 0; category < kCategoryCount; ++category) {
      const bool member = (entry.categories & (1U << category)) != 0;
      entry.below[category] = member ? index : (stack_.empty() ? kNone : stack_.back().below[category]);
    }
    stack_.push_back(entry);
    positions_[slot(tag, ns)].push_back(index);
    return true;
  }

  void pop() {
    positions_[slot(stack_.back().tag, stack_.back().ns)].pop_back();
    stack_.pop_back();
  }
  // Pops the element at `index` and everything above it.
  void pop_to(int index) {
    while (index != kNone && top() >= index) pop();
  }
  // Takes the element at `index` out of the stack, leaving the ones above it open.
  void remove_at(int index) {
    std::vector<Entry> above(stack_.begin() + index + 1, stack_.end());
    pop_to(index);
    for (const Entry& entry : above) {
      push(entry.tag, entry.ns);
      stack_.back().content_mode = entry.content_mode;
      stack_.back().serial = entry.serial;
    }
  }
  // Pops everything above the topmost element of `context`.
  void clear_to(Category context) {
    const int keep = below(context);
    while (top() > keep) pop();
  }

  // ---- where tokens go

  [[nodiscard]] bool in_foreign_content() const { return !stack_.empty() && stack_.back().ns != Namespace::Html; }

  [[nodiscard]] bool start_tag_uses_foreign_rules(GumboTag tag) const {
    if (!in_foreign_content()) return false;
    const Entry& current = stack_.back();
    if (is_integration_point(current.tag, current.ns)) {
      // Inside annotation-xml only <svg> is HTML's to handle; the text points take every other
      // start tag but mglyph and malignmark.
      if (current.tag == GUMBO_TAG_ANNOTATION_XML) return tag != GUMBO_TAG_SVG;
      return current.ns == Namespace::MathMl && (tag == GUMBO_TAG_MGLYPH || tag == GUMBO_TAG_MALIGNMARK);
    }
    return true;
  }

  [[nodiscard]] Mode mode() const {
    const int index = below(kModeElement);
    if (index == kNone) return Mode::Body;
    switch (stack_[static_cast<std::size_t>(index)].tag) {
      case GUMBO_TAG_TD:
      case GUMBO_TAG_TH:
        return Mode::Cell;
      case GUMBO_TAG_TR:
        return Mode::Row;
      case GUMBO_TAG_TBODY:
      case GUMBO_TAG_THEAD:
      case GUMBO_TAG_TFOOT:
        return Mode::TableSection;
      case GUMBO_TAG_CAPTION:
        return Mode::Caption;
      case GUMBO_TAG_COLGROUP:
        return Mode::ColumnGroup;
      case GUMBO_TAG_TABLE:
        return Mode::Table;
      default:  // select, template
        return stack_[static_cast<std::size_t>(index)].content_mode;
    }
  }

  // ---- start tags; false when the tag would nest too deep

  bool start_tag(const ScannedTag& tag, GumboTag id) {
    if (start_tag_uses_foreign_rules(id)) {
      if (!leaves_foreign_content(id, tag.has_font_attribute)) {
        return tag.self_closing || push(id, stack_.back().ns);
      }
      while (in_foreign_content() && !is_integration_point(stack_.back().tag, stack_.back().ns)) pop();
    }
    for (;;) {
      Step step = Step::BodyRules;
      switch (mode()) {
        case Mode::Select:
        case Mode::SelectInTable: step = select_start(id); break;
        case Mode::Row: step = row_start(id); break;
        case Mode::TableSection: step = section_start(id); break;
        case Mode::Table: step = Step::TableRules; break;
        case Mode::Cell: step = cell_start(id); break;
        case Mode::Caption: step = caption_start(id); break;
        case Mode::ColumnGroup: step = column_group_start(id); break;
        case Mode::Template: step = template_start(id); break;
        case Mode::Body: break;
      }
      if (step == Step::TableRules) step = table_start(id);
      if (step == Step::BodyRules) step = body_start(tag, id);
      if (step == Step::Reprocess) continue;
      return step != Step::LimitReached;
    }
  }

  static bool is_one_of_mode(Mode mode, std::initializer_list<Mode> modes) {
    for (Mode candidate : modes) {
      if (mode == candidate) return true;
    }
    return false;
  }

  static Step pushed(bool ok) { return ok ? Step::Done : Step::LimitReached; }

  Step table_start(GumboTag id) {
    switch (id) {
      case GUMBO_TAG_CAPTION:
      case GUMBO_TAG_COLGROUP:
      case GUMBO_TAG_TBODY:
      case GUMBO_TAG_THEAD:
      case GUMBO_TAG_TFOOT:
        clear_to(kTableContext);
        return pushed(push(id, Namespace::Html));
      case GUMBO_TAG_COL:
        clear_to(kTableContext);
        return pushed(push(GUMBO_TAG_COLGROUP, Namespace::Html));
      case GUMBO_TAG_TD:
      case GUMBO_TAG_TH:
      case GUMBO_TAG_TR:
        clear_to(kTableContext);
        return push(GUMBO_TAG_TBODY, Namespace::Html) ? Step::Reprocess : Step::LimitReached;
      case GUMBO_TAG_TABLE: {
        const int table = topmost(GUMBO_TAG_TABLE);
        if (!in_scope(table, kTableScope)) return Step::Done;
        pop_to(table);
        return Step::Reprocess;
      }
      case GUMBO_TAG_FORM:
        // Inserted and closed at once, but the pointer keeps it (and refuses later forms).
        if (topmost(GUMBO_TAG_TEMPLATE) == kNone && !form_pointer_set_) {
          form_pointer_set_ = true;
          form_pointer_serial_ = 0;
        }
        return Step::Done;
      default:
        return Step::BodyRules;  // foster-parented, otherwise as in the body
    }
  }

  Step section_start(GumboTag id) {
    switch (id) {
      case GUMBO_TAG_TR:
        clear_to(kSectionContext);
        return pushed(push(id, Namespace::Html));
      case GUMBO_TAG_TD:
      case GUMBO_TAG_TH:
        clear_to(kSectionContext);
        return push(GUMBO_TAG_TR, Namespace::Html) ? Step::Reprocess : Step::LimitReached;
      case GUMBO_TAG_CAPTION:
      case GUMBO_TAG_COL:
      case GUMBO_TAG_COLGROUP:
      case GUMBO_TAG_TBODY:
      case GUMBO_TAG_TFOOT:
      case GUMBO_TAG_THEAD:
        if (!in_scope(below(kTableSection), kTableScope)) return Step::Done;
        clear_to(kSectionContext);
        pop();
        return Step::Reprocess;
      default:
        return Step::TableRules;
    }
  }

  Step row_start(GumboTag id) {
    switch (id) {
      case GUMBO_TAG_TD:
      case GUMBO_TAG_TH:
        clear_to(kRowContext);
        return pushed(push(id, Namespace::Html));
      case GUMBO_TAG_CAPTION:
      case GUMBO_TAG_COL:
      case GUMBO_TAG_COLGROUP:
      case GUMBO_TAG_TBODY:
      case GUMBO_TAG_TFOOT:
      case GUMBO_TAG_THEAD:
      case GUMBO_TAG_TR:
        if (!in_scope(topmost(GUMBO_TAG_TR), kTableScope)) return Step::Done;
        clear_to(kRowContext);
        pop();
        return Step::Reprocess;
      default:
        return Step::TableRules;
    }
  }

  static bool is_table_structure(GumboTag id) {
    return is_one_of(id, {GUMBO_TAG_CAPTION, GUMBO_TAG_COL, GUMBO_TAG_COLGROUP, GUMBO_TAG_TBODY, GUMBO_TAG_TD,
                          GUMBO_TAG_TFOOT, GUMBO_TAG_TH, GUMBO_TAG_THEAD, GUMBO_TAG_TR});
  }

  Step cell_start(GumboTag id) {
    if (!is_table_structure(id)) return Step::BodyRules;
    const int cell = below(kCell);
    if (!in_scope(cell, kTableScope)) return Step::Done;
    pop_to(cell);
    return Step::Reprocess;
  }

  Step caption_start(GumboTag id) {
    if (!is_table_structure(id)) return Step::BodyRules;
    const int caption = topmost(GUMBO_TAG_CAPTION);
    if (!in_scope(caption, kTableScope)) return Step::Done;
    pop_to(caption);
    return Step::Reprocess;
  }

  Step column_group_start(GumboTag id) {
    if (id == GUMBO_TAG_COL || id == GUMBO_TAG_HTML) return Step::Done;
    if (id == GUMBO_TAG_TEMPLATE) return Step::BodyRules;
    if (!top_is(GUMBO_TAG_COLGROUP)) return Step::Done;
    pop();
    return Step::Reprocess;
  }

  // "In select in table": a table's structure tags close the select (an end tag only when its
  // element is open in table scope).
  [[nodiscard]] bool closes_select_in_table(GumboTag id) const {
    return mode() == Mode::SelectInTable &&
           is_one_of(id, {GUMBO_TAG_CAPTION, GUMBO_TAG_TABLE, GUMBO_TAG_TBODY, GUMBO_TAG_TFOOT, GUMBO_TAG_THEAD,
                          GUMBO_TAG_TR, GUMBO_TAG_TD, GUMBO_TAG_TH});
  }

  // A template's content may be any part of a table: its first start tag decides which.
  Step template_start(GumboTag id) {
    Mode& content = stack_[static_cast<std::size_t>(below(kModeElement))].content_mode;
    switch (id) {
      case GUMBO_TAG_CAPTION:
      case GUMBO_TAG_COLGROUP:
      case GUMBO_TAG_TBODY:
      case GUMBO_TAG_TFOOT:
      case GUMBO_TAG_THEAD:
        content = Mode::Table;
        break;
      case GUMBO_TAG_COL:
        content = Mode::ColumnGroup;
        break;
      case GUMBO_TAG_TR:
        content = Mode::TableSection;
        break;
      case GUMBO_TAG_TD:
      case GUMBO_TAG_TH:
        content = Mode::Row;
        break;
      case GUMBO_TAG_SCRIPT:
      case GUMBO_TAG_STYLE:
      case GUMBO_TAG_TEMPLATE:
      case GUMBO_TAG_TITLE:
      case GUMBO_TAG_BASE:
      case GUMBO_TAG_LINK:
      case GUMBO_TAG_META:
      case GUMBO_TAG_NOFRAMES:
        return Step::BodyRules;  // head content leaves the decision to the next tag
      default:
        content = Mode::Body;
        break;
    }
    return Step::Reprocess;
  }

  Step select_start(GumboTag id) {
    const int select = topmost(GUMBO_TAG_SELECT);
    switch (id) {
      case GUMBO_TAG_OPTION:
        if (top_is(GUMBO_TAG_OPTION)) pop();
        return pushed(push(id, Namespace::Html));
      case GUMBO_TAG_OPTGROUP:
        if (top_is(GUMBO_TAG_OPTION)) pop();
        if (top_is(GUMBO_TAG_OPTGROUP)) pop();
        return pushed(push(id, Namespace::Html));
      case GUMBO_TAG_SELECT:
        pop_to(select);
        return Step::Done;
      case GUMBO_TAG_INPUT:
      case GUMBO_TAG_KEYGEN:
      case GUMBO_TAG_TEXTAREA:
        if (select == kNone) return Step::Done;
        pop_to(select);
        return Step::Reprocess;
      case GUMBO_TAG_SCRIPT:
      case GUMBO_TAG_TEMPLATE:
        return Step::BodyRules;
      default:
        if (closes_select_in_table(id)) {
          pop_to(select);
          return Step::Reprocess;
        }
        return Step::Done;
    }
  }

  void close_paragraph() {
    const int paragraph = topmost(GUMBO_TAG_P);
    if (in_scope(paragraph, kButtonScope)) pop_to(paragraph);
  }

  void close_implied(GumboTag except) {
    while (!stack_.empty() && stack_.back().ns == Namespace::Html && stack_.back().tag != except &&
           is_one_of(stack_.back().tag, {GUMBO_TAG_DD, GUMBO_TAG_DT, GUMBO_TAG_LI, GUMBO_TAG_OPTGROUP,
                                         GUMBO_TAG_OPTION, GUMBO_TAG_P, GUMBO_TAG_RB, GUMBO_TAG_RP, GUMBO_TAG_RT,
                                         GUMBO_TAG_RTC})) {
      pop();
    }
  }

  Step body_start(const ScannedTag& tag, GumboTag id) {
    const TagTraits& traits = traits_of(id);
    if (traits.opens_nothing) return Step::Done;
    const bool sets_form_pointer = id == GUMBO_TAG_FORM && topmost(GUMBO_TAG_TEMPLATE) == kNone;
    if (sets_form_pointer && form_pointer_set_) return Step::Done;
    if (id == GUMBO_TAG_LI) {
      const int item = topmost(GUMBO_TAG_LI);
      if (item != kNone && below(kSpecialExceptAdp) <= item) pop_to(item);
    } else if (id == GUMBO_TAG_DD || id == GUMBO_TAG_DT) {
      const int item = below(kDefinition);
      if (item != kNone && below(kSpecialExceptAdp) <= item) pop_to(item);
    }
    if (traits.closes_paragraph || (id == GUMBO_TAG_TABLE && !quirks_)) close_paragraph();
    if (traits.heading && !stack_.empty() && (stack_.back().categories & bit(kHeading)) != 0) pop();

    switch (id) {
      case GUMBO_TAG_HR:
        return Step::Done;
      case GUMBO_TAG_BUTTON: {
        const int button = topmost(GUMBO_TAG_BUTTON);
        if (in_scope(button, kDefaultScope)) pop_to(button);
        break;
      }
      case GUMBO_TAG_A:
      case GUMBO_TAG_NOBR: {
        // An open one is closed first when nothing special is open inside it.
        const int open = topmost(id);
        if (open != kNone && below(kSpecial) < open) pop_to(open);
        break;
      }
      case GUMBO_TAG_OPTION:
      case GUMBO_TAG_OPTGROUP:
        if (top_is(GUMBO_TAG_OPTION)) pop();
        break;
      case GUMBO_TAG_RB:
      case GUMBO_TAG_RTC:
      case GUMBO_TAG_RP:
      case GUMBO_TAG_RT:
        if (in_scope(topmost(GUMBO_TAG_RUBY), kDefaultScope)) {
          close_implied(id == GUMBO_TAG_RP || id == GUMBO_TAG_RT ? GUMBO_TAG_RTC : GUMBO_TAG_LAST);
        }
        break;
      case GUMBO_TAG_MATH:
        return tag.self_closing ? Step::Done : pushed(push(id, Namespace::MathMl));
      case GUMBO_TAG_SVG:
        return tag.self_closing ? Step::Done : pushed(push(id, Namespace::Svg));
      default:
        break;
    }
    const Mode opened_in = mode();
    if (!push(id, Namespace::Html)) return Step::LimitReached;
    if (sets_form_pointer) {
      form_pointer_set_ = true;
      form_pointer_serial_ = stack_.back().serial;
    }
    if (id == GUMBO_TAG_SELECT) {
      const bool in_table = is_one_of_mode(opened_in, {Mode::Table, Mode::TableSection, Mode::Row, Mode::Cell,
                                                        Mode::Caption});
      stack_.back().content_mode = in_table ? Mode::SelectInTable : Mode::Select;
    }
    if (const auto content = text_content_of(id)) {
      // The element holds text up to its end tag, which closes it.
      scanner_.skip_text(*content, tag.name);
      if (scanner_.next(false)) pop();
    }
    return Step::Done;
  }

  // ---- end tags

  void end_tag(GumboTag id) {
    if (in_foreign_content()) {
      // SVG and MathML elements close by name, down to the first HTML element.
      const int open = topmost_foreign(id);
      if (open != kNone && open > below(kHtmlElement)) {
        pop_to(open);
        return;
      }
    }
    for (;;) {
      Step step = Step::BodyRules;
      switch (mode()) {
        case Mode::Select:
        case Mode::SelectInTable: step = select_end(id); break;
        case Mode::Row: step = row_end(id); break;
        case Mode::TableSection: step = section_end(id); break;
        case Mode::Table: step = Step::TableRules; break;
        case Mode::Cell: step = cell_end(id); break;
        case Mode::Caption: step = caption_end(id); break;
        case Mode::ColumnGroup: step = column_group_end(id); break;
        case Mode::Template:
        case Mode::Body: break;
      }
      if (step == Step::TableRules) step = table_end(id);
      if (step == Step::BodyRules) body_end(id);
      if (step != Step::Reprocess) return;
    }
  }

  static bool ends_nothing_in_table(GumboTag id) {
    return is_one_of(id, {GUMBO_TAG_BODY, GUMBO_TAG_CAPTION, GUMBO_TAG_COL, GUMBO_TAG_COLGROUP, GUMBO_TAG_HTML,
                          GUMBO_TAG_TBODY, GUMBO_TAG_TD, GUMBO_TAG_TFOOT, GUMBO_TAG_TH, GUMBO_TAG_THEAD,
                          GUMBO_TAG_TR});
  }

  Step table_end(GumboTag id) {
    if (id == GUMBO_TAG_TABLE) {
      const int table = topmost(GUMBO_TAG_TABLE);
      if (in_scope(table, kTableScope)) pop_to(table);
      return Step::Done;
    }
    return ends_nothing_in_table(id) ? Step::Done : Step::BodyRules;
  }

  Step section_end(GumboTag id) {
    if (id == GUMBO_TAG_TBODY || id == GUMBO_TAG_THEAD || id == GUMBO_TAG_TFOOT) {
      if (in_scope(topmost(id), kTableScope)) {
        clear_to(kSectionContext);
        pop();
      }
      return Step::Done;
    }
    if (id == GUMBO_TAG_TABLE) {
      if (!in_scope(below(kTableSection), kTableScope)) return Step::Done;
      clear_to(kSectionContext);
      pop();
      return Step::Reprocess;
    }
    return Step::TableRules;
  }

  Step row_end(GumboTag id) {
    const int row = topmost(GUMBO_TAG_TR);
    if (id == GUMBO_TAG_TR || id == GUMBO_TAG_TABLE || id == GUMBO_TAG_TBODY || id == GUMBO_TAG_THEAD ||
        id == GUMBO_TAG_TFOOT) {
      if (id != GUMBO_TAG_TR && id != GUMBO_TAG_TABLE && !in_scope(topmost(id), kTableScope)) return Step::Done;
      if (!in_scope(row, kTableScope)) return Step::Done;
      clear_to(kRowContext);
      pop();
      return id == GUMBO_TAG_TR ? Step::Done : Step::Reprocess;
    }
    return Step::TableRules;
  }

  Step cell_end(GumboTag id) {
    if (id == GUMBO_TAG_TD || id == GUMBO_TAG_TH) {
      const int cell = topmost(id);
      if (in_scope(cell, kTableScope)) pop_to(cell);
      return Step::Done;
    }
    if (is_one_of(id, {GUMBO_TAG_BODY, GUMBO_TAG_CAPTION, GUMBO_TAG_COL, GUMBO_TAG_COLGROUP, GUMBO_TAG_HTML})) {
      return Step::Done;
    }
    if (is_one_of(id, {GUMBO_TAG_TABLE, GUMBO_TAG_TBODY, GUMBO_TAG_TFOOT, GUMBO_TAG_THEAD, GUMBO_TAG_TR})) {
      if (!in_scope(topmost(id), kTableScope)) return Step::Done;
      pop_to(below(kCell));
      return Step::Reprocess;
    }
    return Step::BodyRules;
  }

  Step caption_end(GumboTag id) {
    const int caption = topmost(GUMBO_TAG_CAPTION);
    if (id == GUMBO_TAG_CAPTION || id == GUMBO_TAG_TABLE) {
      if (!in_scope(caption, kTableScope)) return Step::Done;
      pop_to(caption);
      return id == GUMBO_TAG_TABLE ? Step::Reprocess : Step::Done;
    }
    return ends_nothing_in_table(id) ? Step::Done : Step::BodyRules;
  }

  Step column_group_end(GumboTag id) {
    if (id == GUMBO_TAG_COL) return Step::Done;
    if (id == GUMBO_TAG_TEMPLATE) return Step::BodyRules;
    if (!top_is(GUMBO_TAG_COLGROUP)) return Step::Done;
    pop();
    return id == GUMBO_TAG_COLGROUP ? Step::Done : Step::Reprocess;
  }

  Step select_end(GumboTag id) {
    switch (id) {
      case GUMBO_TAG_OPTGROUP:
        if (top_is(GUMBO_TAG_OPTION) && stack_.size() >= 2 && stack_[stack_.size() - 2].tag == GUMBO_TAG_OPTGROUP) {
          pop();
        }
        if (top_is(GUMBO_TAG_OPTGROUP)) pop();
        return Step::Done;
      case GUMBO_TAG_OPTION:
        if (top_is(GUMBO_TAG_OPTION)) pop();
        return Step::Done;
      case GUMBO_TAG_SELECT: {
        const int select = topmost(GUMBO_TAG_SELECT);
        if (select != kNone && below(kTableContext) < select) pop_to(select);
        return Step::Done;
      }
      case GUMBO_TAG_TEMPLATE:
        return Step::BodyRules;
      default:
        if (closes_select_in_table(id) && in_scope(topmost(id), kTableScope)) {
          pop_to(topmost(GUMBO_TAG_SELECT));
          return Step::Reprocess;
        }
        return Step::Done;
    }
  }

  void body_end(GumboTag id) {
    if (id == GUMBO_TAG_BODY || id == GUMBO_TAG_HTML || id == GUMBO_TAG_BR) return;
    if (id == GUMBO_TAG_FORM) {
      // The end tag closes the form the pointer holds, when it is still open and in scope: the
      // parser closes the implied end tags, then takes the form out of the stack wherever it is.
      if (!std::exchange(form_pointer_set_, false)) return;
      const int form = topmost(GUMBO_TAG_FORM);
      if (form == kNone || stack_[static_cast<std::size_t>(form)].serial != form_pointer_serial_ ||
          !in_scope(form, kDefaultScope)) {
        return;
      }
      close_implied(GUMBO_TAG_LAST);
      remove_at(form);
      return;
    }
    if (traits_of(id).block_end) {
      const int open = topmost(id);
      if (in_scope(open, kDefaultScope)) pop_to(open);
      return;
    }
    switch (id) {
      case GUMBO_TAG_P: {
        const int paragraph = topmost(GUMBO_TAG_P);
        if (in_scope(paragraph, kButtonScope)) pop_to(paragraph);
        return;
      }
      case GUMBO_TAG_LI: {
        const int item = topmost(GUMBO_TAG_LI);
        if (in_scope(item, kListItemScope)) pop_to(item);
        return;
      }
      case GUMBO_TAG_TEMPLATE:
        pop_to(topmost(GUMBO_TAG_TEMPLATE));
        return;
      case GUMBO_TAG_APPLET:
      case GUMBO_TAG_MARQUEE:
      case GUMBO_TAG_OBJECT: {
        const int open = topmost(id);
        if (in_scope(open, kHtmlScope)) pop_to(open);
        return;
      }
      default:
        break;
    }
    if (traits_of(id).heading) {
      const int heading = below(kHeading);
      if (in_scope(heading, kDefaultScope)) pop_to(heading);
      return;
    }
    // Formatting elements are closed when nothing special is open inside them; where the parser
    // would reparent misnested content instead, the model leaves everything open. Any other end
    // tag closes the topmost element of its name unless a special element is open inside it
    // (every unknown element counts as one name for this parser).
    const int open = topmost(id);
    if (open != kNone && below(kSpecial) <= open) pop_to(open);
  }

  std::string_view html_;
  HtmlTagScanner scanner_;
  std::size_t limit_;
  bool quirks_;
  std::vector<Entry> stack_;
  std::array<std::vector<int>, static_cast<std::size_t>(GUMBO_TAG_LAST) * 2 + 2> positions_;
  // The parser's form element pointer: set by a form start tag, cleared only by a form end tag.
  bool form_pointer_set_ = false;
  std::uint64_t form_pointer_serial_ = 0;
  std::uint64_t pushes_ = 0;
};

}  // namespace

std::size_t nesting_bounded_length(std::string_view html, std::size_t limit, bool quirks) {
  return NestingModel(html, limit, quirks).run();
}

}  // namespace zelqor::crawler
