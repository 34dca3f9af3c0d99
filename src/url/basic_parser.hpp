#pragma once

// The URL state machine. It parses a whole URL text into a record, or, started in a given state,
// changes one part of an existing record (the way the API setters work).

#include <string_view>

#include "url/url.hpp"
#include "url/url_record.hpp"

namespace zelqor::url {

enum class ParserState {
  SchemeStart,
  Scheme,
  NoScheme,
  SpecialRelativeOrAuthority,
  PathOrAuthority,
  Relative,
  RelativeSlash,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  Authority,
  Host,
  Hostname,
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment,
};

enum class ParseStatus {
  Completed,  // parsed; with a state override, the part was set
  Refused,    // a setter's input was ignored; the record is unchanged
  Failed,     // the input is no valid URL; a setter may have changed the record partly
};

struct ParseOutcome {
  ParseStatus status = ParseStatus::Completed;
  ParseError error{ParseError::Code::EmptyHost};  // meaningful only when Failed
};

// Parses a complete URL text into `url` (which must be empty), against `base` when given.
// Leading and trailing C0 controls and spaces are ignored, as are tabs and newlines anywhere.
ParseOutcome parse_url(std::string_view input, const UrlRecordView* base, UrlRecord& url);

// Runs the state machine from `state_override` over `input` to change a part of `url`.
// Tabs and newlines in `input` are ignored.
ParseOutcome parse_url_part(std::string_view input, UrlRecord& url, ParserState state_override);

}  // namespace zelqor::url
