#pragma once

// How much of an HTML document may be handed to the HTML parser. The parser's work for each tag
// grows with the number of elements open at that point, so a page that nests hundreds of
// thousands of elements keeps it busy for many minutes. Browsers stop nesting at 512 levels;
// we stop reading the document where an element would open deeper than that.
//
// The depth is followed in one linear pass: the tags come from HtmlTagScanner, and a model of the
// parser's stack of open elements applies the tree-construction rules that close elements (end
// tags within their scope, a <p> closed by a block, a list item by the next one, table cells, rows
// and sections by the table's structure, SVG and MathML content by an HTML tag). Where the rules
// are too involved to follow (the adoption of misnested formatting elements, reopened formatting
// elements) the model keeps elements open rather than closing them, so that it errs towards a
// deeper count. The parser itself is still guarded by a memory and time budget (HtmlDocument).

#include <cstddef>
#include <string_view>

namespace zelqor::crawler {

inline constexpr std::size_t kNestingLimit = 512;

// The length of the longest prefix of `html` in which no start tag opens an element more than
// `limit` levels deep (counting html and body): the offset of the first tag that would, or the
// whole length. `quirks`: the document is in quirks mode, where a table does not close an open
// paragraph (the parser decides it from the leading doctype, see leading_doctype_end).
std::size_t nesting_bounded_length(std::string_view html, std::size_t limit, bool quirks);

}  // namespace zelqor::crawler
