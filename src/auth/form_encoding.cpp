/*
 * Encodes values for the identity provider's requests in two percent-encoding styles, and decodes
 * the callback's query into ordered name/value pairs. Both encoders work byte by byte through one
 * escape helper, so a multi-byte UTF-8 character becomes one escape per byte. Decoding keeps
 * duplicates and their order.
 */
#include "auth/form_encoding.hpp"

#include "base/text.hpp"
#include "url/percent_encoding.hpp"

namespace zelqor::auth {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

bool is_ascii_alphanumeric(unsigned char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9');
}

// The high nibble is written first, so 0xE9 becomes "%E9" and '/' (0x2F) becomes "%2F".
void append_escaped(std::string& out, unsigned char byte) {
  out += '%';
  out += kHexDigits[byte >> 4];
  out += kHexDigits[byte & 0x0F];
}

void append_form_component(std::string& out, std::string_view value) {
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    // Unlike percent_encode_unreserved, this keeps '*' and escapes '~' as "%7E".
    if (is_ascii_alphanumeric(byte) || byte == '*' || byte == '-' || byte == '.' || byte == '_') {
      out += c;
    } else if (byte == ' ') {
      out += '+';
    } else {
      append_escaped(out, byte);
    }
  }
}

std::string decode_form_component(std::string_view text) {
  // Plus signs become spaces before percent-decoding, so "a+b%2Bc" reads as "a b+c" and an encoded
  // plus stays a plus.
  std::string plus_as_space(text);
  for (char& c : plus_as_space) {
    if (c == '+') c = ' ';
  }
  return text::decode_utf8_lossy(url::percent_decode(plus_as_space));
}

}  // namespace

std::string percent_encode_unreserved(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (is_ascii_alphanumeric(byte) || byte == '-' || byte == '.' || byte == '_' || byte == '~') {
      out += c;
    } else {
      append_escaped(out, byte);
    }
  }
  return out;
}

std::string form_urlencode(const FormPairs& pairs) {
  std::string out;
  for (const auto& [name, value] : pairs) {
    if (!out.empty()) out += '&';
    append_form_component(out, name);
    out += '=';
    append_form_component(out, value);
  }
  return out;
}

FormPairs parse_form_urlencoded(std::string_view query) {
  FormPairs pairs;
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view piece = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    // "&&" and a leading or trailing '&' give empty pieces, so "a=1&&b" yields ("a","1") and
    // ("b","").
    if (piece.empty()) continue;
    const std::size_t equals = piece.find('=');
    const std::string_view name = piece.substr(0, equals);
    // A piece without '=' has an empty value, and "=x" has an empty name.
    const std::string_view value = equals == std::string_view::npos ? std::string_view() : piece.substr(equals + 1);
    pairs.emplace_back(decode_form_component(name), decode_form_component(value));
  }
  return pairs;
}

std::optional<std::string> first_form_value(const FormPairs& pairs, std::string_view name) {
  for (const auto& [key, value] : pairs) {
    if (key == name) return value;
  }
  return std::nullopt;
}

}  // namespace zelqor::auth
