/*
 * Tests reading HTTP/1.1 requests for the bridge. scan_request_head finds where a head ends in a
 * growing buffer, parse_request_head turns the head into a method, target, version and fields, and
 * body_framing and keeps_connection read the framing and persistence rules from a parsed head.
 * ChunkedBody decodes a chunked body fed in pieces of any size. The head parser refuses folded
 * lines, stray line ends, control bytes and non-origin targets, and both scanners report size
 * limits and malformed input as separate states. A helper feeds a wire text in fixed steps so that
 * every split point is tried and any bytes after the body are kept.
 */
#include "bridge/http_request.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "bridge/chunked_body.hpp"

namespace zelqor::bridge {
namespace {

TEST(RequestHead, ParsesWellFormedHeads) {
  const auto head = parse_request_head(
      "POST /ipc/get_run?x=1 HTTP/1.1\r\nHost: 127.0.0.1:8080\r\nx-zelqor-token:  abc \r\nOrigin:\r\nX-Utf8: \xC3\xA9");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->method, "POST");
  EXPECT_EQ(head->target, "/ipc/get_run?x=1");
  EXPECT_EQ(head->path(), "/ipc/get_run");
  EXPECT_EQ(head->minor_version, 1);
  EXPECT_EQ(head->header("X-Zelqor-Token"), "abc");
  EXPECT_EQ(head->header("origin"), "");  // present and empty, unlike an absent field
  EXPECT_EQ(head->header("Referer"), std::nullopt);
  EXPECT_EQ(head->header("X-Utf8"), "\xC3\xA9");
  EXPECT_EQ(parse_request_head("GET / HTTP/1.0")->minor_version, 0);

  std::string fields_at_the_limit = "GET / HTTP/1.1";
  // Exactly kMaxHeaderFields fields parse; one more is refused in the next test.
  for (std::size_t i = 0; i < kMaxHeaderFields; ++i) fields_at_the_limit += "\r\nX-" + std::to_string(i) + ": 1";
  const auto many = parse_request_head(fields_at_the_limit);
  ASSERT_TRUE(many);
  EXPECT_EQ(many->headers.size(), kMaxHeaderFields);
}

TEST(RequestHead, ItsEndIsJudgedTheSameHoweverItsBytesAreCut) {
  constexpr std::size_t kLimit = 64;
  std::string at_limit = "GET / HTTP/1.1\r\nX-Pad: ";
  // at_limit is exactly kLimit bytes of head, so the cases below show the four bytes of the blank
  // line are not counted against the limit while any further head byte is.
  at_limit.resize(kLimit, 'p');
  using State = HeadScan::State;
  const struct {
    const char* what;
    std::string input;
    std::size_t scanned;  // looked at before without an end
    State state;
  } cases[] = {
      {"exactly the limit", at_limit + "\r\n\r\nNEXT", 0, State::Complete},
      {"one byte over", at_limit + "p\r\n\r\n", 0, State::TooLarge},
      {"exactly the limit, three bytes of the blank line so far", at_limit + "\r\n\r", 0, State::NeedMore},
      {"exactly the limit, one byte of the blank line so far", at_limit + "\r", 0, State::NeedMore},
      {"over the limit by the blank line's length, no end", at_limit + "pppp", 0, State::TooLarge},
      {"an end that began in the bytes looked at before", "GET / HTTP/1.1\r\n\r\n", 15, State::Complete},
      {"a bare line feed end that began before", "GET / HTTP/1.1\n\n", 15, State::Malformed},
      {"a bare line feed end before a proper one", "GET / HTTP/1.1\n\n\r\n\r\n", 0, State::Malformed},
  };
  for (const auto& c : cases) {
    // With scanned 15 on an 18-byte head, the terminator starts at offset 14, before the resume
    // point, and must still be found; a bare \n\n beginning there is reported Malformed rather
    // than missed. scan.end is where the blank line starts.
    const HeadScan scan = scan_request_head(c.input, c.scanned, kLimit);
    EXPECT_EQ(scan.state, c.state) << c.what;
    if (c.state == State::Complete) {
      EXPECT_EQ(c.input.substr(scan.end, 4), "\r\n\r\n") << c.what;
    }
  }
}

TEST(RequestHead, RefusesWhatServersReadDifferently) {
  std::string many_fields = "GET / HTTP/1.1";
  // i runs up to kMaxHeaderFields inclusive, one field more than allowed.
  for (std::size_t i = 0; i <= kMaxHeaderFields; ++i) many_fields += "\r\nX-" + std::to_string(i) + ": 1";
  const struct {
    const char* what;
    std::string head;
  } cases[] = {
      {"folded line", "GET / HTTP/1.1\r\nX-A: 1\r\n continued"},
      {"blank before the colon", "GET / HTTP/1.1\r\nHost : a"},
      {"no colon", "GET / HTTP/1.1\r\nHost"},
      {"bare line feed inside", "GET / HTTP/1.1\r\nX-A: 1\nHost: evil"},
      {"bare carriage return inside", "GET / HTTP/1.1\r\nX-A: 1\rHost: evil"},
      {"control byte in a value", "GET / HTTP/1.1\r\nX-A: a\x01z"},
      {"absolute target", "GET http://evil.test/ HTTP/1.1"},
      {"asterisk target", "OPTIONS * HTTP/1.1"},
      {"blank in the target", "GET /a b HTTP/1.1"},
      {"HTTP/2", "GET / HTTP/2.0"},
      {"no version", "GET /"},
      {"empty method", " / HTTP/1.1"},
      {"too many fields", many_fields},
  };
  // Only an origin-form target, HTTP/1.x, and single-line fields with no space before the colon
  // parse; any other form gives nullopt, including a bare CR or LF that could make one field read
  // as two.
  for (const auto& c : cases) EXPECT_EQ(parse_request_head(c.head), std::nullopt) << c.what;
}

TEST(RequestHead, BodyFramingAndConnection) {
  using Kind = BodyFraming::Kind;
  const struct {
    std::string fields;
    // Content-Length must be plain decimal digits within range and appear once; Transfer-Encoding
    // is accepted only as chunked alone, in any case, and never together with Content-Length. A
    // zero length means no body, the same as no field.
    std::optional<Kind> kind;  // none: refused
    std::uint64_t length;
  } cases[] = {
      {"", Kind::None, 0},
      {"Content-Length: 0\r\n", Kind::None, 0},
      {"Content-Length: 42\r\n", Kind::Length, 42},
      {"Transfer-Encoding: Chunked\r\n", Kind::Chunked, 0},
      {"Content-Length: +42\r\n", std::nullopt, 0},
      {"Content-Length: 4 2\r\n", std::nullopt, 0},
      {"Content-Length: 99999999999999999999\r\n", std::nullopt, 0},
      {"Content-Length: 1\r\nContent-Length: 1\r\n", std::nullopt, 0},
      {"Transfer-Encoding: gzip, chunked\r\n", std::nullopt, 0},
      {"Content-Length: 1\r\nTransfer-Encoding: chunked\r\n", std::nullopt, 0},
  };
  for (const auto& c : cases) {
    std::string text = "POST /ipc/x HTTP/1.1\r\n" + c.fields;
    text.resize(text.size() - 2);  // the parser gets the head without its last line end
    const auto head = parse_request_head(text);
    ASSERT_TRUE(head) << c.fields;
    const auto framing = body_framing(*head);
    EXPECT_EQ(framing.has_value(), c.kind.has_value()) << c.fields;
    if (framing && c.kind) {
      EXPECT_EQ(framing->kind, *c.kind) << c.fields;
      EXPECT_EQ(framing->length, c.length) << c.fields;
    }
  }
  // HTTP/1.1 keeps the connection unless a Connection field lists the token close, matched without
  // case across comma lists and repeated fields; closed is a different token. HTTP/1.0 closes even
  // with keep-alive.
  EXPECT_TRUE(keeps_connection(*parse_request_head("GET / HTTP/1.1")));
  EXPECT_FALSE(keeps_connection(*parse_request_head("GET / HTTP/1.1\r\nConnection: Close")));
  EXPECT_FALSE(keeps_connection(*parse_request_head("GET / HTTP/1.1\r\nConnection: keep-alive,  close")));
  EXPECT_FALSE(keeps_connection(*parse_request_head("GET / HTTP/1.1\r\nConnection: TE\r\nConnection: close")));
  EXPECT_TRUE(keeps_connection(*parse_request_head("GET / HTTP/1.1\r\nConnection: keep-alive, closed")));
  EXPECT_FALSE(keeps_connection(*parse_request_head("GET / HTTP/1.0\r\nConnection: keep-alive")));
}

// Feeds `wire` in pieces of `step` bytes; returns the final state, the body and what was left.
struct Fed {
  ChunkedBody::State state;
  std::string body;
  std::string rest;
};
// rest is what is left of the piece after feed plus the part of wire not yet fed; the tests expect
// it to hold exactly the bytes after the body.
Fed feed_in_pieces(std::string_view wire, std::size_t step, std::size_t limit = 1024) {
  ChunkedBody decoder(limit);
  Fed fed{ChunkedBody::State::NeedMore, "", ""};
  // Feeding stops at the first state other than NeedMore.
  for (std::size_t at = 0; at < wire.size() && fed.state == ChunkedBody::State::NeedMore; at += step) {
    std::string_view piece = wire.substr(at, step);
    fed.state = decoder.feed(piece, fed.body);
    if (fed.state != ChunkedBody::State::NeedMore) {
      fed.rest = std::string(piece) + std::string(wire.substr(std::min(at + step, wire.size())));
    }
  }
  return fed;
}

TEST(ChunkedBody, ReadsTheSameBodyHoweverTheBytesArrive) {
  // Every step from 1 byte to the whole wire is tried, cutting inside size lines, the extension,
  // the data, the CRLFs and the trailer; 1A is hex for the 26 bytes of the second chunk.
  const std::string wire = "5;ext=1\r\nhello\r\n1A\r\n, chunked and split apart!\r\n0\r\nX-Trailer: t\r\n\r\nNEXT";
  for (std::size_t step = 1; step <= wire.size(); ++step) {
    const Fed fed = feed_in_pieces(wire, step);
    ASSERT_EQ(fed.state, ChunkedBody::State::Done) << step;
    EXPECT_EQ(fed.body, "hello, chunked and split apart!") << step;
    EXPECT_EQ(fed.rest, "NEXT") << step;  // the next request's bytes stay for it
  }
}

TEST(ChunkedBody, StopsAtTheLimitAndAtMalformedFraming) {
  using State = ChunkedBody::State;
  std::string endless_trailer;
  // Forty lines of 507 bytes each, over 20,000 bytes in all, with no blank line to end the
  // trailer.
  for (int i = 0; i < 40; ++i) endless_trailer += "X-T: " + std::string(500, 't') + "\r\n";
  // Trailer lines of `bytes` in all, line ends included.
  const auto trailer_of = [](std::size_t bytes) {
    std::string trailer;
    while (bytes > 0) {
      const std::size_t line = std::min<std::size_t>(bytes, 1000);
      // "X-T: " and the CRLF take 7 bytes, so line - 7 filler bytes make each line exactly line
      // bytes long.
      trailer += "X-T: " + std::string(line - 7, 't') + "\r\n";
      bytes -= line;
    }
    return trailer;
  };
  const struct {
    const char* what;
    std::string wire;
    State state;
  } cases[] = {
      {"exactly the limit", "8\r\n12345678\r\n0\r\n\r\n", State::Done},
      {"one chunk past the limit, refused before its data", "9\r\n", State::TooLarge},
      {"chunks adding up past the limit", "5\r\n12345\r\n4\r\n1234\r\n", State::TooLarge},
      {"size past 64 bits", "10000000000000000\r\n", State::Malformed},
      {"not hex", "g\r\n", State::Malformed},
      {"empty size", "\r\n", State::Malformed},
      {"bare line feed", "5\nhello\r\n", State::Malformed},
      {"data not followed by CRLF", "5\r\nhelloXX0\r\n\r\n", State::Malformed},
      {"endless size line", std::string(2000, '0'), State::Malformed},
      {"size line of 1 KiB with its line end", "0;" + std::string(1020, 'e') + "\r\n\r\n", State::Done},
      {"size line one byte longer", "0;" + std::string(1021, 'e') + "\r\n\r\n", State::Malformed},
      {"endless trailer", "0\r\n" + endless_trailer, State::TooLarge},
      {"trailer of 16 KiB", "0\r\n" + trailer_of(16 * 1024) + "\r\n", State::Done},
      {"trailer one byte longer", "0\r\n" + trailer_of(16 * 1024 + 1) + "\r\n", State::TooLarge},
  };
  for (const auto& c : cases) EXPECT_EQ(feed_in_pieces(c.wire, 7, 8).state, c.state) << c.what;
}

}  // namespace
}  // namespace zelqor::bridge
