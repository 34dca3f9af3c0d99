// Feeds arbitrary bytes to the URL parser, alone and against a base, and to the setters. Besides
// the sanitizers, it checks that a serialisation parses back to itself.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "url/url.hpp"

namespace {

using zelqor::url::Url;

void check_round_trip(const Url& url) {
  const auto again = Url::parse(url.href());
  if (!again || again->href() != url.href()) {
    std::abort();
  }
}

void exercise_setters(Url url, std::string_view value) {
  url.set_scheme(value);
  url.set_username(value);
  url.set_password(value);
  url.set_host(value);
  url.set_hostname(value);
  url.set_port(value);
  url.set_path(value);
  url.set_query(value);
  url.set_fragment(value);
  check_round_trip(url);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  const auto absolute = Url::parse(input);
  if (absolute) {
    check_round_trip(*absolute);
    (void)absolute->origin();
  }

  static const Url kBase = *Url::parse("https://user:pw@www.example.com:8443/dir/page.html?q=1#f");
  const auto relative = Url::parse(input, &kBase);
  if (relative) {
    check_round_trip(*relative);
    exercise_setters(*relative, input);
  }
  static const Url kOpaqueBase = *Url::parse("mailto:someone@example.com");
  if (const auto against_opaque = Url::parse(input, &kOpaqueBase)) {
    check_round_trip(*against_opaque);
  }
  return 0;
}
