/*
 * Parses JSON text into a flat, pre-order array of nodes that ValueRef reads by index. All
 * strings, keys and float literals are copied into one shared text buffer. nlohmann's SAX parser
 * drives DocumentBuilder through a CountingIterator, so each node records the byte offset where
 * its token ends, and parse_document keeps the line starts to turn those offsets into line and
 * column. check_syntax runs the same builder without a document. Document::from_json builds the
 * same layout from an nlohmann value, using an explicit stack instead of recursion.
 */
#include "base/json_document.hpp"

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

namespace zelqor::json {

// ---- ValueRef ----

Kind ValueRef::kind() const {
  return document_->nodes_[index_].kind;
}
bool ValueRef::boolean() const {
  // Like is_negative(), the integer readers and size(), this reads the field without checking the
  // kind; only string() and number_text() return empty for another kind.
  return document_->nodes_[index_].boolean;
}
bool ValueRef::is_negative() const {
  return document_->nodes_[index_].negative;
}
std::uint64_t ValueRef::unsigned_value() const {
  return document_->nodes_[index_].unsigned_value;
}
std::int64_t ValueRef::signed_value() const {
  return document_->nodes_[index_].signed_value;
}

// Integers are converted by sign: a negative one from signed_value, any other from unsigned_value,
// so values above the int64 range still read. Past 2^53 the double may not hold them exactly.
double ValueRef::number() const {
  const auto& node = document_->nodes_[index_];
  if (node.kind == Kind::Float) return node.float_value;
  return node.negative ? static_cast<double>(node.signed_value)
                       : static_cast<double>(node.unsigned_value);
}

// Gives the literal as written in the source, such as 1.50 where the double holds 1.5. It is empty
// for integers, whose digits are not stored.
std::string_view ValueRef::number_text() const {
  const auto& node = document_->nodes_[index_];
  if (node.kind != Kind::Float) return {};
  return std::string_view(document_->text_).substr(node.text_begin, node.text_size);
}

std::string_view ValueRef::string() const {
  const auto& node = document_->nodes_[index_];
  if (node.kind != Kind::String) return {};
  return std::string_view(document_->text_).substr(node.text_begin, node.text_size);
}

// Counts direct children only; child_count grows only for arrays and objects.
std::size_t ValueRef::size() const {
  return document_->nodes_[index_].child_count;
}

// Children are the nodes right after this one. The iterator hops between them by each node's next
// index, which for a container points past its whole subtree. Example: [[1,2],3] gives node 0 for
// the outer list, 1 for the inner list (next 4), 2 and 3 for its items, and 4 for the 3; the outer
// list's children are 1 and 4.
ValueRef::Children ValueRef::children() const {
  return {document_, index_ + 1, document_->nodes_[index_].child_count};
}

// A linear scan in document order, so with duplicate keys the first member wins; a value that is
// not an object has no members.
std::optional<ValueRef> ValueRef::find(std::string_view key) const {
  if (kind() != Kind::Object) return std::nullopt;
  for (ValueRef member : children()) {
    if (member.key() == key) return member;
  }
  return std::nullopt;
}

// Set only for members of an object; other nodes keep their default key fields.
std::string_view ValueRef::key() const {
  const auto& node = document_->nodes_[index_];
  return std::string_view(document_->text_).substr(node.key_begin, node.key_size);
}

// The position where the value's token ends (for a container, its closing bracket). It is none for
// documents from from_json, which have no line starts.
std::optional<TextPosition> ValueRef::position() const {
  return document_->position_of(document_->nodes_[index_].end_offset);
}

std::optional<TextPosition> ValueRef::key_position() const {
  return document_->position_of(document_->nodes_[index_].key_end_offset);
}

ValueRef::Iterator ValueRef::Children::begin() const {
  return {document, first, count};
}
ValueRef::Iterator ValueRef::Children::end() const {
  return {document, 0, 0};
}

ValueRef ValueRef::Iterator::operator*() const {
  return ValueRef(document_, index_);
}

ValueRef::Iterator& ValueRef::Iterator::operator++() {
  // Follows next rather than index_ + 1, so a child container's subtree is skipped; remaining
  // counts down the children still to visit.
  index_ = document_->nodes_[index_].next;
  --remaining_;
  return *this;
}

namespace {

// The position of the last byte read before `offset`, from the offsets at which lines start.
TextPosition position_at(const std::vector<std::size_t>& line_starts, std::size_t offset) {
  if (offset == 0) return {1, 0};
  const auto after = std::upper_bound(line_starts.begin(), line_starts.end(), offset - 1);
  return {static_cast<std::size_t>(after - line_starts.begin()), offset - *(after - 1)};
}

std::vector<std::size_t> line_starts_of(std::string_view text) {
  std::vector<std::size_t> starts{0};
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') starts.push_back(i + 1);
  }
  return starts;
}

}  // namespace

std::optional<TextPosition> Document::position_of(std::size_t offset) const {
  // kNoOffset marks a node with no recorded position. Having no line starts means the document was
  // not read from text.
  if (offset == kNoOffset || line_starts_.empty()) return std::nullopt;
  return position_at(line_starts_, offset);
}

// ---- Building ----

namespace {

// Iterates over the text for the parser and records how far it has read, so that every SAX event
// can be given the position where its token ends.
class CountingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  // cursor points at the builder's cursor_, which every copy of the iterator updates as it
  // advances.
  CountingIterator(const char* at, const char** cursor) : at_(at), cursor_(cursor) {}

  reference operator*() const { return *at_; }
  CountingIterator& operator++() {
    *cursor_ = ++at_;
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator before = *this;
    ++*this;
    return before;
  }
  friend bool operator==(const CountingIterator& a, const CountingIterator& b) {
    // Only the position is compared; the shared cursor plays no part in reaching the end.
    return a.at_ == b.at_;
  }

 private:
  const char* at_;
  const char** cursor_;
};

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// The part of a parser message that names the problem, without any input text: nlohmann's
// messages read "... while parsing <context> - <problem>" and, for lexer errors, go on with
// "; last read: '<token>'", which is dropped.
std::string syntax_problem(std::string_view what) {
  constexpr std::string_view kSeparator = " - ";
  constexpr std::string_view kLastRead = "; last read: '";
  // Example: "... while parsing value - invalid literal; last read: 'x'" yields "invalid literal".
  // A message with no separator yields "syntax error".
  const auto separator = what.find(kSeparator);
  std::string_view problem = separator == std::string_view::npos
                                 ? std::string_view("syntax error")
                                 : what.substr(separator + kSeparator.size());
  const auto last_read = problem.find(kLastRead);
  if (last_read != std::string_view::npos) problem = problem.substr(0, last_read);
  return std::string(problem);
}

}  // namespace

// Receives the parser's SAX events. With a document it appends one node per value in document
// order (pre-order, so a container's subtree is the run of nodes after it); without one it only
// tracks the depth, for check_syntax.
class DocumentBuilder {
 public:
  DocumentBuilder(std::string_view text, Document* document)
      : text_(text), cursor_(text.data()), document_(document) {}

  using number_integer_t = std::int64_t;
  using number_unsigned_t = std::uint64_t;
  using number_float_t = double;
  using string_t = std::string;
  using binary_t = nlohmann::json::binary_t;

  bool null() { return add_scalar(Kind::Null, end_offset()); }
  bool boolean(bool value) {
    if (!add_scalar(Kind::Boolean, end_offset())) return false;
    if (document_) document_->nodes_.back().boolean = value;
    return true;
  }
  bool number_integer(std::int64_t value) {
    // Non-negative integers take the unsigned route. An Integer node is marked negative only when
    // below zero, and its value is then in signed_value.
    if (value >= 0) return number_unsigned(static_cast<std::uint64_t>(value));
    if (!add_scalar(Kind::Integer, number_end_offset())) return false;
    if (document_) {
      auto& node = document_->nodes_.back();
      node.negative = true;
      node.signed_value = value;
    }
    return true;
  }
  bool number_unsigned(std::uint64_t value) {
    if (!add_scalar(Kind::Integer, number_end_offset())) return false;
    if (document_) document_->nodes_.back().unsigned_value = value;
    return true;
  }
  bool number_float(double value, const std::string& source) {
    // Keeps the number's source text next to the double, for number_text().
    if (!add_scalar(Kind::Float, number_end_offset())) return false;
    if (document_) {
      auto& node = document_->nodes_.back();
      node.float_value = value;
      std::tie(node.text_begin, node.text_size) = store_text(source);
    }
    return true;
  }
  bool string(std::string& value) {
    if (!add_scalar(Kind::String, end_offset())) return false;
    if (document_) {
      auto& node = document_->nodes_.back();
      std::tie(node.text_begin, node.text_size) = store_text(value);
    }
    return true;
  }
  bool binary(binary_t&) { return false; }  // not produced when reading JSON text

  bool start_object(std::size_t) { return open(Kind::Object); }
  bool start_array(std::size_t) { return open(Kind::Array); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(std::string& value) {
    if (document_) {
      // The key is held until the member's value arrives, because add_node writes it into that
      // value's node.
      pending_key_ = store_text(value);
      pending_key_end_ = end_offset();
    }
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
    if (error_) return false;  // our own refusal already stopped the parser
    const std::size_t offset = end_offset();
    // Once the root value is complete, any further input is reported as trailing, whatever the
    // parser calls it.
    if (root_done_) {
      fail("trailing characters", offset);
    } else if (error.id == 406) {
      fail("number out of range", offset);
    } else {
      std::string problem = syntax_problem(error.what());
      // End of input is named by what was open: nothing read yet, a root value with no container
      // open, or the innermost open container.
      if (problem.starts_with("unexpected end of input")) {
        if (!anything_read_) {
          problem = "expected value";
        } else if (open_kinds_.empty()) {
          problem = "EOF while parsing a value";
        } else {
          problem = open_kinds_.back() == Kind::Object ? "EOF while parsing an object"
                                                       : "EOF while parsing a list";
        }
      }
      fail(std::move(problem), offset);
    }
    return false;
  }

  [[nodiscard]] const std::optional<std::pair<std::string, std::size_t>>& error() const {
    return error_;
  }

  [[nodiscard]] CountingIterator begin() { return {text_.data(), &cursor_}; }
  [[nodiscard]] CountingIterator end() { return {text_.data() + text_.size(), &cursor_}; }

 private:
  // The number of bytes the parser has read so far, counted from the start of the text.
  std::size_t end_offset() const { return static_cast<std::size_t>(cursor_ - text_.data()); }

  // The parser reads one character past a number before it reports it, except at the end of the
  // text; a number always ends in a digit, and in a valid text no digit follows it.
  std::size_t number_end_offset() const {
    const std::size_t offset = end_offset();
    // Example: in "[12]" the parser reports 12 after reading the ], so the cursor is 4; text[3] is
    // not a digit, so the end is 3. For the text "12" it reports at the end: cursor 2, after a
    // digit, so the end is 2.
    return offset > 0 && is_digit(text_[offset - 1]) ? offset : offset - 1;
  }

  // Returns offsets rather than views, since later appends may move the buffer.
  std::pair<std::size_t, std::size_t> store_text(std::string_view value) {
    const std::size_t begin = document_->text_.size();
    document_->text_.append(value);
    return {begin, value.size()};
  }

  bool add_scalar(Kind kind, std::size_t offset) {
    add_node(kind, offset);
    // A scalar with no container open is the whole root, so anything after it is trailing.
    if (open_kinds_.empty()) root_done_ = true;
    return true;
  }

  // Appends the node and counts it as a child of the innermost open container. next starts as the
  // following index, which is right for a scalar and is replaced when a container closes.
  void add_node(Kind kind, std::size_t offset) {
    anything_read_ = true;
    if (!document_) return;
    auto& nodes = document_->nodes_;
    if (!open_nodes_.empty()) ++nodes[open_nodes_.back()].child_count;
    Document::Node node;
    node.kind = kind;
    node.next = nodes.size() + 1;
    node.end_offset = offset;
    // Only members of an object take the pending key; array elements keep the default key fields.
    if (!open_kinds_.empty() && open_kinds_.back() == Kind::Object) {
      std::tie(node.key_begin, node.key_size) = pending_key_;
      node.key_end_offset = pending_key_end_;
    }
    nodes.push_back(node);
  }

  bool open(Kind kind) {
    // The depth is checked before the container is added, so at most kMaxDepth containers are ever
    // open. Returning false stops the parser.
    if (open_kinds_.size() == kMaxDepth) {
      fail("recursion limit exceeded", end_offset());
      return false;
    }
    add_node(kind, end_offset());  // the end is set again when the container closes
    open_kinds_.push_back(kind);
    // open_nodes_ is kept only when building, in step with open_kinds_.
    if (document_) open_nodes_.push_back(document_->nodes_.size() - 1);
    return true;
  }

  bool close() {
    open_kinds_.pop_back();
    if (open_kinds_.empty()) root_done_ = true;
    if (document_) {
      // Points next past the last node of the subtree and moves the end offset to the closing
      // bracket.
      auto& node = document_->nodes_[open_nodes_.back()];
      open_nodes_.pop_back();
      node.next = document_->nodes_.size();
      node.end_offset = end_offset();
    }
    return true;
  }

  void fail(std::string message, std::size_t offset) { error_.emplace(std::move(message), offset); }

  std::string_view text_;
  const char* cursor_;
  Document* document_;
  std::vector<Kind> open_kinds_;
  std::vector<std::size_t> open_nodes_;
  std::pair<std::size_t, std::size_t> pending_key_{0, 0};
  std::size_t pending_key_end_ = 0;
  bool anything_read_ = false;
  bool root_done_ = false;
  std::optional<std::pair<std::string, std::size_t>> error_;
};

namespace {

// Runs the parser; the document, when given, receives the nodes.
Status<ReadError> run_parser(std::string_view text, Document* document) {
  // Only white space may stand around the value; the parser would skip a byte order mark.
  if (text.starts_with("\xEF\xBB\xBF")) return ReadError("expected value", TextPosition{1, 1});
  // The builder is both the handler and the source of the iterators, so it sees every byte the
  // parser reads.
  DocumentBuilder builder(text, document);
  // strict makes the parser require that the value end the input, which is where trailing
  // characters are caught. Comments are refused.
  const bool parsed = nlohmann::json::sax_parse(builder.begin(), builder.end(), &builder,
                                                nlohmann::json::input_format_t::json,
                                                /*strict=*/true, /*ignore_comments=*/false);
  if (parsed && !builder.error()) return {};
  // The parser stopped without a message from the builder, so a generic error at the end of the
  // text is reported.
  if (!builder.error()) {
    return ReadError("syntax error", position_at(line_starts_of(text), text.size()));
  }
  const auto& [message, offset] = *builder.error();
  return ReadError(message, position_at(line_starts_of(text), offset));
}

}  // namespace

Result<Document, ReadError> parse_document(std::string_view text) {
  Document document;
  // Nodes are built straight into the document, which is dropped on failure.
  auto status = run_parser(text, &document);
  if (!status.ok()) return fail(std::move(status).error());
  // Line starts are kept only after a successful parse, for position() and key_position().
  document.line_starts_ = line_starts_of(text);
  return document;
}

Status<ReadError> check_syntax(std::string_view text) {
  // Without a document the parser makes the same checks and gives the same messages, but stores no
  // nodes or text.
  return run_parser(text, nullptr);
}

// Copies in pre-order without recursion, so deep values cannot overflow the call stack. Object
// members come in nlohmann::json's own order, which is sorted by key.
Result<Document, ReadError> Document::from_json(const nlohmann::json& value) {
  // An explicit stack of the containers being copied, each with its next child to visit.
  struct Frame {
    const nlohmann::json* container;
    nlohmann::json::const_iterator next;
    std::size_t node;
  };
  Document document;
  std::vector<Frame> stack;

  // Appends one node for item. A container is also pushed as a frame, and the loop below adds its
  // children. Keys are copied only when the parent is an object.
  auto add = [&](const nlohmann::json& item, std::string_view key) -> Status<ReadError> {
    Node node;
    node.next = document.nodes_.size() + 1;
    if (!stack.empty()) {
      ++document.nodes_[stack.back().node].child_count;
      if (stack.back().container->is_object()) {
        node.key_begin = document.text_.size();
        node.key_size = key.size();
        document.text_.append(key);
      }
    }
    switch (item.type()) {
      case nlohmann::json::value_t::null:
      // discarded, nlohmann's marker for a rejected value, reads as null.
      case nlohmann::json::value_t::discarded: node.kind = Kind::Null; break;
      case nlohmann::json::value_t::boolean:
        node.kind = Kind::Boolean;
        node.boolean = item.get<bool>();
        break;
      case nlohmann::json::value_t::number_integer: {
        node.kind = Kind::Integer;
        const auto number = item.get<std::int64_t>();
        node.negative = number < 0;
        node.signed_value = number;
        // A negative integer keeps 0 in unsigned_value; a non-negative one fills both fields.
        node.unsigned_value = number < 0 ? 0 : static_cast<std::uint64_t>(number);
        break;
      }
      case nlohmann::json::value_t::number_unsigned:
        node.kind = Kind::Integer;
        node.unsigned_value = item.get<std::uint64_t>();
        break;
      case nlohmann::json::value_t::number_float:
        node.kind = Kind::Float;
        node.float_value = item.get<double>();
        break;
      case nlohmann::json::value_t::string: {
        node.kind = Kind::String;
        const auto& text = item.get_ref<const std::string&>();
        node.text_begin = document.text_.size();
        node.text_size = text.size();
        document.text_.append(text);
        break;
      }
      case nlohmann::json::value_t::binary: return ReadError("binary values are not JSON");
      case nlohmann::json::value_t::array:
      case nlohmann::json::value_t::object:
        // The same depth limit as the text parser; the stack holds the open containers.
        if (stack.size() == kMaxDepth) return ReadError("recursion limit exceeded");
        node.kind = item.is_array() ? Kind::Array : Kind::Object;
        // Pushed now, before any of its children, so the container precedes its subtree as in
        // pre-order.
        document.nodes_.push_back(node);
        stack.push_back({&item, item.cbegin(), document.nodes_.size() - 1});
        return {};
    }
    document.nodes_.push_back(node);
    return {};
  };

  ZQ_TRY_STATUS(add(value, {}));
  while (!stack.empty()) {
    Frame& frame = stack.back();
    // All children are done: next now points past the subtree, as close() does for parsed text.
    if (frame.next == frame.container->cend()) {
      document.nodes_[frame.node].next = document.nodes_.size();
      stack.pop_back();
      continue;
    }
    // The frame is advanced before add, because add may push a new frame and move the vector,
    // which leaves the frame reference dangling.
    const auto item = frame.next++;
    const std::string_view key =
        frame.container->is_object() ? std::string_view(item.key()) : std::string_view();
    ZQ_TRY_STATUS(add(*item, key));
  }
  return document;
}

}  // namespace zelqor::json
