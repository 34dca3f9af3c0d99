#include "crawler/html_document.hpp"

#include <cstdlib>
#include <vector>

namespace zelqor::crawler {
namespace {

// Gumbo is given these explicitly so that flatten_for_destruction can allocate and free vector
// storage exactly as Gumbo itself does.
void* allocate(void*, size_t size) { return std::malloc(size); }
void deallocate(void*, void* memory) { std::free(memory); }

GumboVector* children_of(GumboNode* node) {
  switch (node->type) {
    case GUMBO_NODE_DOCUMENT:
      return &node->v.document.children;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE:
      return &node->v.element.children;
    default:
      return nullptr;
  }
}

// Makes every node a direct child of the document and empties every other children list (its
// storage stays, for Gumbo to free), so gumbo_destroy_output recurses one level only.
void flatten_for_destruction(GumboNode* document) {
  std::vector<GumboNode*> all_nodes;
  std::vector<GumboNode*> pending{document};
  while (!pending.empty()) {
    GumboNode* node = pending.back();
    pending.pop_back();
    if (GumboVector* children = children_of(node)) {
      for (unsigned i = 0; i < children->length; ++i) {
        auto* child = static_cast<GumboNode*>(children->data[i]);
        all_nodes.push_back(child);
        pending.push_back(child);
      }
      children->length = 0;
    }
  }
  if (all_nodes.empty()) return;
  GumboVector& top = document->v.document.children;
  deallocate(nullptr, top.data);
  top.data = static_cast<void**>(allocate(nullptr, all_nodes.size() * sizeof(void*)));
  for (std::size_t i = 0; i < all_nodes.size(); ++i) top.data[i] = all_nodes[i];
  top.length = static_cast<unsigned>(all_nodes.size());
  top.capacity = static_cast<unsigned>(all_nodes.size());
}

}  // namespace

HtmlDocument::HtmlDocument(std::string_view html) : options_(kGumboDefaultOptions) {
  options_.allocator = &allocate;
  options_.deallocator = &deallocate;
  options_.max_errors = 0;
  output_ = gumbo_parse_with_options(&options_, html.data(), html.size());
}

HtmlDocument::~HtmlDocument() {
  flatten_for_destruction(output_->document);
  gumbo_destroy_output(&options_, output_);
}

}  // namespace zelqor::crawler
