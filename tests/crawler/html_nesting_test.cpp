#include "crawler/html_nesting.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "crawler/html_document.hpp"

namespace zelqor::crawler {
namespace {

std::string repeated(std::string_view unit, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += unit;
  return out;
}

// Markup that real pages are full of: end tags left out where the parser closes the element
// itself, end tags that close what is open inside them, foreign content, and markup in places
// where it is only text. None of it nests, however often it repeats.
TEST(NestingBoundedLength, OrdinaryMarkupIsReadWhole) {
  const std::string_view units[] = {
      "<p>text",
      "<ul><li>one<li>two</ul>",
      "<dl><dt>term<dd>definition<dt>term</dl>",
      "<table><tr><td>cell<td>cell<tr><th>head</table>",
      "<table><tbody><tr><td><table><td>inner</table></td></tr></tbody></table>",
      "<select><option>a<option>b<optgroup><option>c</select>",
      "<h2>heading<h3>heading",
      "<a href=1>one<a href=2>two",
      "<div><span><b>bold</div>",
      "<p><span>text<div>block</div>",
      "<svg><g><path d='M0'/><circle/></g></svg>",
      "<svg><foreignObject><div>text</div></foreignObject></svg>",
      "<div><!-- <div> --></div>",
      "<div title='<div>'></div>",
      "<div><script>document.write('<div>')</script></div>",
      "<textarea><div></textarea>",
      "<form><input></form>",
      "<button><p>label</button>",
      "<template><tr><td>row</template>",
      "<x-widget>custom</x-widget>",
  };
  for (std::string_view unit : units) {
    const std::string html = "<body>" + repeated(unit, 500);
    EXPECT_EQ(nesting_bounded_length(html, 16, /*quirks=*/true), html.size()) << unit;
  }
}

struct DeepCase {
  const char* what;
  std::string prefix;
  std::string unit;
  int whole_units;            // units that fit below the limit
  std::size_t within_unit;    // where in the next unit the tag that goes too deep starts
};

// With a limit of 10 levels, html and body leave 8 for the document's elements.
TEST(NestingBoundedLength, StopsAtTheTagThatWouldOpenPastTheLimit) {
  const DeepCase cases[] = {
      {"blocks", "", "<div>", 8, 0},
      {"inline elements", "", "<span>", 8, 0},
      {"formatting elements", "", "<b>", 8, 0},
      {"unknown elements", "", "<x-widget>", 8, 0},
      {"lists in list items", "", "<ul><li>", 4, 0},
      {"tables in cells, with the implied body and row", "", "<table><td>", 2, 0},
      {"SVG groups", "<svg>", "<g>", 7, 0},
      {"SVG left for HTML each time", "", "<svg><g><div>", 7, 5},
      {"end tags that are script text", "", "<div><script><!--<script></script></div></script>", 7, 5},
      {"end tags in comments", "", "<div><!-- </div> -->", 8, 0},
      {"end tags in attribute values", "", "<div title='</div>'>", 8, 0},
      {"block end tags that would cross a table", "", "<div><table><td></div>", 1, 12},
      {"content before a table's first cell, which the cell closes", "", "<table><div><td>", 2, 0},
      {"content left open by a form's end tag", "", "<form><div></form>", 7, 6},
  };
  for (const DeepCase& test : cases) {
    const std::string html = test.prefix + repeated(test.unit, 100);
    const std::size_t expected = test.prefix.size() + test.whole_units * test.unit.size() + test.within_unit;
    EXPECT_EQ(nesting_bounded_length(html, 10, /*quirks=*/true), expected) << test.what;
  }
}

// Outside quirks mode a table closes an open paragraph, so the paragraph's end tag no longer
// closes the noscript opened after the table; each unit then leaves one element open.
TEST(NestingBoundedLength, QuirksModeDecidesWhetherATableClosesAParagraph) {
  const std::string html = repeated("<p><table></table><noscript></p>", 100);
  EXPECT_EQ(nesting_bounded_length(html, 10, /*quirks=*/true), html.size());
  EXPECT_EQ(nesting_bounded_length(html, 10, /*quirks=*/false), 8 * std::string_view("<p><table></table><noscript></p>").size());
}

// The depth of the element tree the parser builds, html being 1.
int tree_depth(const GumboNode* document) {
  int deepest = 0;
  std::vector<std::pair<const GumboNode*, int>> pending{{document, 0}};
  while (!pending.empty()) {
    auto [node, depth] = pending.back();
    pending.pop_back();
    const GumboVector* children = nullptr;
    if (node->type == GUMBO_NODE_DOCUMENT) {
      children = &node->v.document.children;
    } else if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
      children = &node->v.element.children;
      deepest = std::max(deepest, ++depth);
    }
    for (unsigned i = 0; children != nullptr && i < children->length; ++i) {
      pending.emplace_back(static_cast<const GumboNode*>(children->data[i]), depth);
    }
  }
  return deepest;
}

// The smallest limit under which the pass reads the whole document.
int counted_depth(const std::string& html) {
  int low = 1;
  int high = 100'000;
  while (low < high) {
    const int middle = (low + high) / 2;
    if (nesting_bounded_length(html, static_cast<std::size_t>(middle), false) == html.size()) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return low;
}

// The pass must never count fewer levels than the parser builds, or a page could nest past the
// limit unseen. Random documents of ordinary tags, misnested on purpose, are checked against the
// parser itself. The tree may be a little deeper than the parser's stack of open elements ever
// was: a childless void element adds a level, and so does a form the parser has taken off its
// stack while its content stays inside it in the tree.
TEST(NestingBoundedLength, NeverCountsFewerLevelsThanTheParserBuilds) {
  const std::vector<std::string> vocabulary = {
      "<div>", "</div>", "<span>", "</span>", "<p>", "</p>", "<li>", "</li>", "<ul>", "</ul>", "<ol>", "</ol>",
      "<table>", "</table>", "<tr>", "</tr>", "<td>", "</td>", "<th>", "</th>", "<tbody>", "</tbody>",
      "<caption>", "</caption>", "<colgroup>", "<col>", "<select>", "</select>", "<option>", "<optgroup>",
      "</option>", "<h1>", "</h1>", "<h2>", "</h2>", "<dd>", "<dt>", "<dl>", "</dl>", "<svg><g><path/></g></svg>",
      "<math><mi>x</mi></math>", "<title>t</title>", "<script>s</script>", "<textarea>x</textarea>", "<x>",
      "</x>", "<y>", "</y>", "<object>", "</object>", "<br>", "<img>", "<hr>", "<main>", "</main>", "<section>",
      "</section>", "<pre>", "</pre>", "x", "<!--c-->", "<button>", "</button>", "<form>", "</form>", "<input>",
      "<center>", "</center>", "<nav>", "</nav>", "<article>", "</article>", "<label>", "</label>", "<fieldset>",
      "</fieldset>", "<style>p{}</style>", "<noscript>", "</noscript>", "<iframe></iframe>"};
  constexpr int kTreeLevelsOffTheStack = 2;
  ParseBudget unbounded;
  unbounded.nesting_levels = std::numeric_limits<std::size_t>::max();
  for (unsigned seed = 0; seed < 200; ++seed) {
    std::mt19937 random(seed);
    std::string html = "<!DOCTYPE html><body>";
    for (int i = 0; i < 300; ++i) html += vocabulary[random() % vocabulary.size()];
    const HtmlDocument document(html, unbounded);
    ASSERT_NE(document.document(), nullptr) << html;
    EXPECT_LE(tree_depth(document.document()), counted_depth(html) + kTreeLevelsOffTheStack) << html;
  }
}

}  // namespace
}  // namespace zelqor::crawler
