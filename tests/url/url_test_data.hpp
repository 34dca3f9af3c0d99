#pragma once

// Shared helpers of the URL tests: reading the conformance data files and reading a URL the way
// the browser's URL object shows it (protocol with its ':', search with its '?', and so on).

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "url/url.hpp"

namespace zelqor::url::testing {

// The shared folder beside the source tree: ZELQ_SHARED_DIR, or <ZELQ_SOURCE_DIR>/../shared
// where only the source folder reaches the test's environment.
inline std::string shared_dir() {
  if (const char* shared = std::getenv("ZELQ_SHARED_DIR")) {
    return shared;
  }
  if (const char* source = std::getenv("ZELQ_SOURCE_DIR")) {
    return std::string(source) + "/../shared";
  }
  ADD_FAILURE() << "neither ZELQ_SHARED_DIR nor ZELQ_SOURCE_DIR is set";
  return {};
}

// Reads one file of the shared URL conformance data; an unreadable file fails the test.
inline nlohmann::json load_url_test_data(std::string_view file_name) {
  const std::string path = shared_dir() + "/testdata/url/" + std::string(file_name);
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    ADD_FAILURE() << "cannot read " << path;
    return nlohmann::json::array();
  }
  std::stringstream text;
  text << file.rdbuf();
  return nlohmann::json::parse(text.str());
}

// The value of a URL object attribute ("href", "protocol", "host", ...).
inline std::string attribute(const Url& url, std::string_view name) {
  if (name == "href") return url.href();
  if (name == "origin") return url.origin();
  if (name == "protocol") return std::string(url.scheme()) + ":";
  if (name == "username") return std::string(url.username());
  if (name == "password") return std::string(url.password());
  if (name == "hostname") return std::string(url.host());
  if (name == "host") {
    std::string host(url.host());
    if (url.port()) host += ":" + std::to_string(*url.port());
    return host;
  }
  if (name == "port") return url.port() ? std::to_string(*url.port()) : std::string();
  if (name == "pathname") return std::string(url.path());
  if (name == "search") {
    const auto query = url.query();
    return query && !query->empty() ? "?" + std::string(*query) : std::string();
  }
  if (name == "hash") {
    const auto fragment = url.fragment();
    return fragment && !fragment->empty() ? "#" + std::string(*fragment) : std::string();
  }
  ADD_FAILURE() << "unknown attribute " << name;
  return {};
}

}  // namespace zelqor::url::testing
