#pragma once

// The page's files, compiled into the program Brotli-compressed and decompressed per request.
// The build generates the table from frontend/dist (see cmake/ZelqorPageAssets.cmake).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zelqor::bridge {

struct EmbeddedAsset {
  std::string_view path;  // absolute, as requested: "/index.html", "/assets/index-….js"
  const std::uint8_t* compressed;
  std::size_t compressed_size;
  std::size_t size;  // after decompression
};

// Defined by the generated source that the program links; absent from libraries and tests.
std::span<const EmbeddedAsset> embedded_page_assets();

class AssetTable {
 public:
  AssetTable() = default;
  explicit AssetTable(std::span<const EmbeddedAsset> assets) : assets_(assets) {}

  // Exact path lookup; "/" means "/index.html".
  [[nodiscard]] const EmbeddedAsset* find(std::string_view path) const;
  [[nodiscard]] std::size_t size() const { return assets_.size(); }

 private:
  std::span<const EmbeddedAsset> assets_;
};

// The whole file, or nullopt when the stored bytes do not decompress to the recorded size.
std::optional<std::string> decompress_asset(const EmbeddedAsset& asset);

// By extension: text/html, text/javascript, text/css, image/png and the few others a page build
// gives; application/octet-stream otherwise.
std::string_view content_type_for(std::string_view path);

}  // namespace zelqor::bridge
