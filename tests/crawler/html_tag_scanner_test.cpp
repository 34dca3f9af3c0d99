/*
 * Tests the tag scanner by driving it over a string and rendering each tag it reports as a short
 * token, so each case is a plain string comparison. After an opening script, style, textarea or
 * plaintext tag, the helper tells the scanner to step over that element's text in the matching
 * mode; markup inside that text then never reaches the output. Separate tests cover CDATA handling
 * in and out of foreign content, the offset and font-attribute flag a tag carries, and where a
 * leading doctype ends.
 */
#include "crawler/html_tag_scanner.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace zelqor::crawler {
namespace {

// Every tag the scanner finds, as "<name>", "<name/>" or "</name>" separated by blanks; the
// text of script, style and textarea elements is stepped over as the parser would.
std::string tags_of(std::string_view html, bool cdata_allowed = false) {
  // The scanner reads the given view in place, so the string the view points into must outlive it.
  HtmlTagScanner scanner(html);
  std::string out;
  // next yields an empty result once no further tag can be found; a tag the input ends inside is
  // never reported.
  while (auto tag = scanner.next(cdata_allowed)) {
    if (!out.empty()) out += ' ';
    out += tag->is_end ? "</" : "<";
    out += tag->name;
    out += tag->self_closing ? "/>" : ">";
    // Only start tags open text content; an end tag such as </script> must not make the scanner
    // skip the text that follows it.
    if (tag->is_end) continue;
    // skip_text has to come right after the start tag and before the next call to next, or the
    // element's text would be scanned as markup; the textarea and script cases depend on this
    // order.
    if (tag->name == "script") scanner.skip_text(TextContent::ScriptData, tag->name);
    if (tag->name == "style" || tag->name == "textarea") scanner.skip_text(TextContent::RawText, tag->name);
    if (tag->name == "plaintext") scanner.skip_text(TextContent::PlainText, tag->name);
  }
  return out;
}

struct ScanCase {
  const char* what;
  std::string_view html;
  std::string_view tags;
};

TEST(HtmlTagScanner, FindsTagsWhereTheTokenizerDoes) {
  const ScanCase cases[] = {
      {"quoted values hold '>' and '/>'", R"(<a href='x>y' title="/>">t</a>)", "<a> </a>"},
      {"an unquoted value keeps its '/'", "<a href=/>x", "<a>"},
      {"self-closing tags", "<br/><img src=x />", "<br/> <img/>"},
      {"comments, also their abrupt ends", "<!--> <b> <!---> <i> <!-- a -- b --> <u> <!-- x --!> <s>",
       "<b> <i> <u> <s>"},
      {"a comment that never ends", "<p><!-- <div>", "<p>"},
      {"doctype and bogus comments end at the first '>'", "<!DOCTYPE html><?php echo '<x>'?></ ><p>", "<p>"},
      {"a '<' that starts nothing is text", "</>x<3 <p>", "<p>"},
      {"a tag the document ends inside is dropped", "<p><div class='x", "<p>"},
      {"raw text ends only at its own end tag", "<style>p>a{}</style2></style ><i>", "<style> </style> <i>"},
      {"textarea holds markup as text", "<textarea><b></textarea><u>", "<textarea> </textarea> <u>"},
      {"an escaped <script> in a script does not end at </script>",
       "<script><!--<script></script><div></script><i>", "<script> </script> <i>"},
      {"an escaped section alone still ends at </script>", "<script><!--</script><b>", "<script> </script> <b>"},
      {"--> leaves a doubly escaped section", "<script><!--<script>--></script><b>", "<script> </script> <b>"},
      {"plaintext is text to the end", "<plaintext></plaintext><b>", "<plaintext>"},
  };
  for (const ScanCase& test : cases) {
    EXPECT_EQ(tags_of(test.html), test.tags) << test.what;
  }
}

TEST(HtmlTagScanner, CdataIsASectionOnlyInForeignContent) {
  // With CDATA allowed, everything up to "]]>" is one section and its "<div>" stays hidden;
  // without it, "<![" opens a bogus comment that ends at the first '>', so the "<div>" after it is
  // found.
  constexpr std::string_view html = "<![CDATA[ > <div> ]]><p>";
  EXPECT_EQ(tags_of(html, /*cdata_allowed=*/true), "<p>");
  EXPECT_EQ(tags_of(html, /*cdata_allowed=*/false), "<div> <p>");
}

TEST(HtmlTagScanner, ReportsWhereTagsStartAndTheAttributesThatEndForeignContent) {
  // The first tag's '<' sits after "ab", at offset 2. The flag is set for Color, matched whatever
  // its case, and stays unset for class.
  HtmlTagScanner scanner("ab<font Color=red>x<font class=c>");
  const auto first = scanner.next(false);
  const auto second = scanner.next(false);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->offset, 2u);
  EXPECT_TRUE(first->has_font_attribute);
  EXPECT_FALSE(second->has_font_attribute);
  EXPECT_FALSE(scanner.next(false));
}

TEST(LeadingDoctypeEnd, OnlyADoctypeThatOpensTheDocumentCounts) {
  // Whitespace and a comment may come before the doctype; 28 is the offset just past its '>' (2
  // blanks, a 10-byte comment, a blank and 15 bytes of doctype).
  EXPECT_EQ(leading_doctype_end("  <!-- c --> <!DOCTYPE html><p>"), 28u);
  EXPECT_EQ(leading_doctype_end("<!doctype html public \"x\">"), 26u);
  EXPECT_EQ(leading_doctype_end("<p><!DOCTYPE html>"), 0u);
  EXPECT_EQ(leading_doctype_end("x<!DOCTYPE html>"), 0u);
  // A doctype with no closing '>' does not count, so the result is 0.
  EXPECT_EQ(leading_doctype_end("<!DOCTYPE html"), 0u);
}

}  // namespace
}  // namespace zelqor::crawler
