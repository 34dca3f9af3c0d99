#pragma once

// An HTML document parsed by Gumbo, owned. Gumbo frees its tree recursively, which a deeply
// nested hostile page would turn into a stack overflow; this wrapper flattens the tree first so
// that freeing it never goes deeper than one level.

#include <gumbo.h>

#include <string_view>

namespace zelqor::crawler {

class HtmlDocument {
 public:
  // Full-document parsing, so html, head and body always exist; parse errors are not recorded.
  explicit HtmlDocument(std::string_view html);
  ~HtmlDocument();
  HtmlDocument(const HtmlDocument&) = delete;
  HtmlDocument& operator=(const HtmlDocument&) = delete;

  [[nodiscard]] const GumboNode* document() const { return output_->document; }

 private:
  GumboOptions options_;
  GumboOutput* output_;
};

}  // namespace zelqor::crawler
