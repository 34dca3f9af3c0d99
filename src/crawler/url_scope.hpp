#pragma once

// What belongs to the audited site, and the one text each crawlable URL is known by. A site is
// its host name without leading "www." labels: the bare and www forms are one site, whatever the
// scheme or port, while every other subdomain is a site of its own.

#include <optional>
#include <string>
#include <string_view>

#include "url/url.hpp"

namespace zelqor::crawler {

// The URL with path "/" and neither query nor fragment; scheme, credentials, host and port kept.
// A URL with an opaque path (such as mailto:) keeps that path, since it has no "/" to take.
url::Url site_root_url(const url::Url& url);

// `text` parsed as an absolute URL, else as a reference against `base`; none when neither parses.
// robots.txt and sitemaps resolve their relative URLs against the site root this way.
std::optional<url::Url> absolute_or_relative_url(std::string_view text, const url::Url& base);

// An owned copy of the URL's serialisation, for storing and comparing URLs as text.
std::string url_to_string(const url::Url& url);

// The host without every leading "www.", ASCII lower-cased; none when the URL has no host.
std::optional<std::string> site_host_key(const url::Url& url);

// True when both URLs have a host and their site host keys are equal byte for byte.
bool same_site(const url::Url& a, const url::Url& b);

// True when the path, ASCII lower-cased, ends with the extension of a file the crawl never fetches
// (images, media, fonts, documents, archives, data, code).
bool has_skipped_extension(std::string_view path);

// The crawl form of a link: the candidate moved onto the root's scheme, host and port, without
// query and fragment, path and credentials as written. None for schemes other than http and
// https, for other sites, and for paths that end in a file extension the crawl never fetches.
std::optional<url::Url> normalize_crawl_url(url::Url candidate, const url::Url& site_root);

}  // namespace zelqor::crawler
