/*
 * Generates HTML pages from one seeded Mersenne Twister: page wraps a fixed head, navigation and
 * footer around article sections appended until the page nears the requested size, and corpus
 * draws each page's requested size uniformly between the bounds. Every word, table and quote
 * choice comes from the same generator in call order, so a seed with the same sequence of calls
 * gives the same pages.
 */
#pragma once

// A deterministic corpus of realistic HTML pages for the crawler benchmarks: a head with metadata,
// inline scripts and styles, JSON-LD, navigation, an article with headings, paragraphs, lists,
// tables and images, and a footer full of links. Sizes spread between the bounds given.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace zelqor::bench {

class PageWriter {
 public:
  explicit PageWriter(std::uint32_t seed) : random_(seed) {}

  std::string page(std::size_t target_bytes) {
    std::string html;
    // The extra 4,096 bytes leave room for the footer, which is appended after the sections stop.
    html.reserve(target_bytes + 4096);
    add(html, {"<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n",
               "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"});
    add(html, {"<title>", sentence(6), "</title>\n<meta name=\"description\" content=\"", sentence(20), "\">\n"});
    add(html, {"<meta property=\"og:title\" content=\"", sentence(5), "\">\n"});
    add(html, {"<link rel=\"canonical\" href=\"https://shop.example.com/", word(), "/\">\n",
               "<link rel=\"alternate\" hreflang=\"de\" href=\"https://shop.example.com/de/\">\n",
               "<link rel=\"stylesheet\" href=\"/assets/site.css\">\n<style>\n"});
    for (int i = 0; i < 40; ++i) add(html, {".", word(), "-", word(), "{margin:0 auto;padding:4px 8px;color:#333}\n"});
    add(html, {"</style>\n<script>\n"});
    for (int i = 0; i < 30; ++i) {
      add(html, {"window.dataLayer=window.dataLayer||[];dataLayer.push({event:'", word(), "'});\n"});
    }
    add(html, {"</script>\n<script type=\"application/ld+json\">{\"@context\":\"https://schema.org\",",
               "\"@type\":\"Organization\",\"@id\":\"https://shop.example.com/#org\",\"name\":\"", sentence(3),
               "\",\"sameAs\":[\"https://social.example/shop\",\"https://video.example/shop\"]}</script>\n",
               "</head>\n<body>\n<header><nav><ul>\n"});
    for (int i = 0; i < 40; ++i) {
      add(html, {"<li><a href=\"/", word(), "/", word(), "\">", sentence(2), "</a></li>\n"});
    }
    // After this heading, sections are added while more than 3,000 bytes remain: for a target of
    // 30,000, until the page passes 27,000; the last section and the footer then bring it to
    // roughly, not exactly, the requested size.
    add(html, {"</ul></nav></header>\n<main><article>\n<h1>", sentence(7), "</h1>\n"});
    while (html.size() + 3000 < target_bytes) section(html);
    add(html, {"</article></main>\n<footer><div class=\"links\">\n"});
    for (int i = 0; i < 30; ++i) {
      add(html, {"<a href=\"https://partner", std::to_string(i), ".example.org/", word(), "\" rel=\"nofollow\">",
                 sentence(2), "</a>\n"});
    }
    add(html, {"</div><p>&copy; 2026 ", sentence(4), "</p></footer>\n</body>\n</html>\n"});
    return html;
  }

  // Each size is drawn from min_bytes to max_bytes inclusive, and pages come in order from the
  // shared generator, so page i depends on every page before it.
  std::vector<std::string> corpus(std::size_t pages, std::size_t min_bytes, std::size_t max_bytes) {
    std::uniform_int_distribution<std::size_t> size(min_bytes, max_bytes);
    std::vector<std::string> out;
    for (std::size_t i = 0; i < pages; ++i) out.push_back(page(size(random_)));
    return out;
  }

 private:
  // The views may point into temporaries such as sentence()'s result; those live until the end of
  // the calling statement, after the append.
  static void add(std::string& html, std::initializer_list<std::string_view> parts) {
    for (std::string_view part : parts) html.append(part);
  }

  void section(std::string& html) {
    add(html, {"<section>\n<h2>", sentence(5), "</h2>\n"});
    for (int i = 0; i < 3; ++i) {
      add(html, {"<p>", sentence(25), " <a href=\"/", word(), "\">", sentence(3), "</a> ", sentence(20), " <strong>",
                 sentence(3), "</strong>.</p>\n"});
    }
    add(html, {"<h3>", sentence(4), "</h3>\n<ul>"});
    for (int i = 0; i < 5; ++i) add(html, {"<li>", sentence(8), "</li>"});
    add(html, {"</ul>\n<img src=\"/img/", word(), ".jpg\" alt=\"", sentence(4), "\" width=\"640\" height=\"480\">\n"});
    // About one section in four gets a table and one in five a blockquote.
    if (pick(4) == 0) {
      add(html, {"<table><tr><th>", word(), "</th><th>", word(), "</th></tr>"});
      for (int i = 0; i < 6; ++i) add(html, {"<tr><td>", word(), "</td><td>", std::to_string(pick(1000)), "</td></tr>"});
      add(html, {"</table>\n"});
    }
    if (pick(5) == 0) add(html, {"<blockquote>", sentence(15), " <cite>", sentence(2), "</cite></blockquote>\n"});
    add(html, {"</section>\n"});
  }

  // Returns a uniform value from 0 to bound - 1; bound must be at least 1.
  std::size_t pick(std::size_t bound) { return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random_); }

  // Some words hold non-ASCII UTF-8 letters, so pages carry multibyte text.
  std::string_view word() {
    static constexpr std::string_view kWords[] = {
        "garden", "service", "quality", "delivery", "kitchen", "repair", "local", "premium", "design", "install",
        "modern", "classic", "family", "company", "project", "custom", "price", "offer", "review", "guide",
        "winter", "summer", "outdoor", "indoor", "material", "wood", "steel", "stone", "craft", "studio",
        "natürlich", "qualité", "café", "support", "contact", "about", "team", "history", "years", "trusted"};
    return kWords[pick(std::size(kWords))];
  }

  std::string sentence(int words) {
    std::string out(word());
    // Only an ASCII lower-case first byte is raised: "garden" becomes "Garden".
    if (out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - ('a' - 'A'));
    for (int i = 1; i < words; ++i) {
      out.push_back(' ');
      out.append(word());
    }
    return out;
  }

  // The algorithm of std::uniform_int_distribution differs between standard libraries, so the same
  // seed gives the same pages only within one library.
  std::mt19937 random_;
};

}  // namespace zelqor::bench
