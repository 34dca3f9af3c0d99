#pragma once

// A JSON text read strictly into a flat, immutable tree. Parsing runs on nlohmann-json's SAX
// interface and never recurses: containers nested more than kMaxDepth levels are refused, so a
// hostile text cannot exhaust the stack, here or in any later walk. Object keys are kept in order
// and duplicates are kept too; whether a duplicate is an error is the typed reader's decision.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/json_error.hpp"
#include "base/result.hpp"

namespace zelqor::json {

// Arrays and objects may nest this many levels; one more is refused.
inline constexpr std::size_t kMaxDepth = 127;

class Document;
Result<Document, ReadError> parse_document(std::string_view text);

// One value inside a Document. Cheap to copy; valid while its Document lives and stays in place.
class ValueRef {
 public:
  class Iterator;
  struct Children {
    const Document* document;
    std::size_t first;
    std::size_t count;
    [[nodiscard]] Iterator begin() const;
    [[nodiscard]] Iterator end() const;
  };

  [[nodiscard]] Kind kind() const;
  [[nodiscard]] bool boolean() const;
  // Integer values: a negative one is held as signed, any other as unsigned.
  [[nodiscard]] bool is_negative() const;
  [[nodiscard]] std::uint64_t unsigned_value() const;
  [[nodiscard]] std::int64_t signed_value() const;
  // Integer or Float, as the nearest double.
  [[nodiscard]] double number() const;
  // A Float's text as written in the source; empty when the document was not parsed from text.
  [[nodiscard]] std::string_view number_text() const;
  [[nodiscard]] std::string_view string() const;
  // Number of elements of an array or members of an object.
  [[nodiscard]] std::size_t size() const;
  // The elements of an array or the member values of an object, in document order.
  [[nodiscard]] Children children() const;
  // The value of an object's first member with this key, if any.
  [[nodiscard]] std::optional<ValueRef> find(std::string_view key) const;
  // The key of an object member; empty for any other value.
  [[nodiscard]] std::string_view key() const;
  // Where the value ends in the source text (absent when not parsed from text).
  [[nodiscard]] std::optional<TextPosition> position() const;
  // Where a member's key ends in the source text.
  [[nodiscard]] std::optional<TextPosition> key_position() const;

  // Errors located at this value or at its key.
  [[nodiscard]] ReadError error(std::string message) const {
    return ReadError(std::move(message), position());
  }
  [[nodiscard]] ReadError key_error(std::string message) const {
    return ReadError(std::move(message), key_position());
  }

 private:
  friend class Document;
  ValueRef(const Document* document, std::size_t index) : document_(document), index_(index) {}

  const Document* document_;
  std::size_t index_;
};

class ValueRef::Iterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = ValueRef;
  using difference_type = std::ptrdiff_t;
  using pointer = void;
  using reference = ValueRef;

  Iterator() = default;
  Iterator(const Document* document, std::size_t index, std::size_t remaining)
      : document_(document), index_(index), remaining_(remaining) {}

  ValueRef operator*() const;
  Iterator& operator++();
  Iterator operator++(int) {
    Iterator before = *this;
    ++*this;
    return before;
  }
  friend bool operator==(const Iterator& a, const Iterator& b) {
    return a.remaining_ == b.remaining_;
  }

 private:
  const Document* document_ = nullptr;
  std::size_t index_ = 0;
  std::size_t remaining_ = 0;
};

class Document {
 public:
  // The top-level value.
  [[nodiscard]] ValueRef root() const { return ValueRef(this, 0); }

  // Copies an nlohmann value (for instance one taken from a larger, already parsed message). The
  // copy has no positions; nesting deeper than kMaxDepth is refused.
  static Result<Document, ReadError> from_json(const nlohmann::json& value);

 private:
  friend class ValueRef;
  friend class ValueRef::Iterator;
  friend class DocumentBuilder;
  friend Result<Document, ReadError> parse_document(std::string_view text);

  static constexpr std::size_t kNoOffset = static_cast<std::size_t>(-1);

  struct Node {
    Kind kind = Kind::Null;
    bool boolean = false;
    bool negative = false;
    std::uint64_t unsigned_value = 0;
    std::int64_t signed_value = 0;
    double float_value = 0.0;
    std::size_t text_begin = 0;  // string value or float source text, in text_
    std::size_t text_size = 0;
    std::size_t key_begin = 0;  // member key, in text_
    std::size_t key_size = 0;
    std::size_t child_count = 0;
    std::size_t next = 0;  // index just past this value's subtree: its next sibling
    std::size_t end_offset = kNoOffset;
    std::size_t key_end_offset = kNoOffset;
  };

  [[nodiscard]] std::optional<TextPosition> position_of(std::size_t offset) const;

  std::vector<Node> nodes_;
  std::string text_;                      // every string, key and float text, back to back
  std::vector<std::size_t> line_starts_;  // byte offsets of line starts in the source text
};

// Parses one JSON text: white space may surround the value, anything else after it is refused
// with "trailing characters". Errors carry the position where reading stopped.
Result<Document, ReadError> parse_document(std::string_view text);

// Checks that a text is one JSON document by the same rules, without keeping anything.
Status<ReadError> check_syntax(std::string_view text);

}  // namespace zelqor::json
