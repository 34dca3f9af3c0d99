/*
 * Finds an embedded asset by request path, serving "/" as "/index.html". It inflates the asset's
 * Brotli bytes into a buffer of the recorded size and picks a content type from the path's
 * extension.
 */
#include "bridge/assets.hpp"

#include <brotli/decode.h>

namespace zelqor::bridge {

const EmbeddedAsset* AssetTable::find(std::string_view path) const {
  if (path == "/") path = "/index.html";
  // Linear scan; the first asset with an equal path wins.
  for (const EmbeddedAsset& asset : assets_) {
    if (asset.path == path) return &asset;
  }
  return nullptr;
}

std::optional<std::string> decompress_asset(const EmbeddedAsset& asset) {
  std::string bytes(asset.size, '\0');
  std::size_t decoded_size = bytes.size();
  const BrotliDecoderResult result =
      BrotliDecoderDecompress(asset.compressed_size, asset.compressed, &decoded_size,
                              reinterpret_cast<std::uint8_t*>(bytes.data()));
  // The buffer is exactly the recorded size, so output of any other length yields nullopt.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != asset.size) return std::nullopt;
  return bytes;
}

std::string_view content_type_for(std::string_view path) {
  struct Type {
    std::string_view extension;
    std::string_view content_type;
  };
  static constexpr Type kTypes[] = {
      {".html", "text/html"},      {".js", "text/javascript"}, {".css", "text/css"},
      {".png", "image/png"},       {".svg", "image/svg+xml"},  {".ico", "image/x-icon"},
      {".json", "application/json"}, {".woff2", "font/woff2"}, {".txt", "text/plain"},
  };
  for (const Type& type : kTypes) {
    // Suffixes match case-sensitively: "/LOGO.PNG" gets application/octet-stream.
    if (path.ends_with(type.extension)) return type.content_type;
  }
  return "application/octet-stream";
}

}  // namespace zelqor::bridge
