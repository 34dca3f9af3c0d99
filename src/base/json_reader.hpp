#pragma once

// Typed, strict reading of JSON records. A reader is a small value that turns one JSON value into
// one C++ value or a ReadError; records, lists, optionals and enumerations are built from the
// scalar readers below, declaratively:
//
//   const auto kPoint = json::record<Point>("struct Point",
//       json::field("x", &Point::x, json::i64),
//       json::optional_field("label", &Point::label, json::string));
//   Result<Point, json::ReadError> point = json::read_text(text, kPoint);
//
// Rules shared by every reader: integers must be JSON integers (no fraction, no exponent) within
// the range of their type; texts are JSON strings and booleans are true or false. A record reads a
// JSON object (keys in any order, unknown keys skipped, a field given twice refused) or a JSON
// array of all its fields in order. Reading walks only as deep as the reader's own structure, so
// its depth never depends on the input.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/json_document.hpp"
#include "base/json_error.hpp"
#include "base/result.hpp"

namespace zelqor::json {

template <typename R>
concept ValueReader = requires(const R& reader, ValueRef value) {
  typename R::value_type;
  { reader.read(value) } -> std::same_as<ReadResult<typename R::value_type>>;
};

// ---- Scalars ----

struct BooleanReader {
  using value_type = bool;
  [[nodiscard]] ReadResult<bool> read(ValueRef value) const;
};

struct StringReader {
  using value_type = std::string;
  [[nodiscard]] ReadResult<std::string> read(ValueRef value) const;
};

// An unsigned integer type read from a JSON integer within its range; `name` is its expectation
// ("u32").
template <typename T>
struct UnsignedReader {
  using value_type = T;
  std::string_view name;

  [[nodiscard]] ReadResult<T> read(ValueRef value) const {
    if (value.kind() != Kind::Integer) return value.error(invalid_type_message(value.kind(), name));
    if (value.is_negative() || value.unsigned_value() > std::numeric_limits<T>::max()) {
      return value.error(invalid_value_message(Kind::Integer, name));
    }
    return static_cast<T>(value.unsigned_value());
  }
};

template <typename T>
struct SignedReader {
  using value_type = T;
  std::string_view name;

  [[nodiscard]] ReadResult<T> read(ValueRef value) const {
    if (value.kind() != Kind::Integer) return value.error(invalid_type_message(value.kind(), name));
    if (value.is_negative()) {
      if (value.signed_value() < std::numeric_limits<T>::min()) {
        return value.error(invalid_value_message(Kind::Integer, name));
      }
      return static_cast<T>(value.signed_value());
    }
    if (value.unsigned_value() > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
      return value.error(invalid_value_message(Kind::Integer, name));
    }
    return static_cast<T>(value.unsigned_value());
  }
};

// Any JSON number, integer or not, as the nearest 32-bit float. A number beyond the float range
// becomes an infinity: callers that store floats check finiteness themselves.
struct Float32Reader {
  using value_type = float;
  [[nodiscard]] ReadResult<float> read(ValueRef value) const;
};

struct Float64Reader {
  using value_type = double;
  [[nodiscard]] ReadResult<double> read(ValueRef value) const;
};

inline constexpr BooleanReader boolean{};
inline constexpr StringReader string{};
inline constexpr UnsignedReader<std::uint8_t> u8{"u8"};
inline constexpr UnsignedReader<std::uint16_t> u16{"u16"};
inline constexpr UnsignedReader<std::uint32_t> u32{"u32"};
inline constexpr UnsignedReader<std::uint64_t> u64{"u64"};
inline constexpr SignedReader<std::int32_t> i32{"i32"};
inline constexpr SignedReader<std::int64_t> i64{"i64"};
inline constexpr Float32Reader f32{};
inline constexpr Float64Reader f64{};

// ---- Optional values and lists ----

// null reads as absent; any other value by the inner reader.
template <ValueReader R>
struct OptionalReader {
  using value_type = std::optional<typename R::value_type>;
  R inner;

  [[nodiscard]] ReadResult<value_type> read(ValueRef value) const {
    if (value.kind() == Kind::Null) return value_type{};
    auto read = inner.read(value);
    if (!read.ok()) return fail(std::move(read).error());
    return value_type{std::move(read).value()};
  }
};

template <ValueReader R>
constexpr OptionalReader<R> optional(R inner) {
  return {inner};
}

// A JSON array, every element read by the inner reader.
template <ValueReader R>
struct ListReader {
  using value_type = std::vector<typename R::value_type>;
  R inner;

  [[nodiscard]] ReadResult<value_type> read(ValueRef value) const {
    if (value.kind() != Kind::Array) {
      return value.error(invalid_type_message(value.kind(), "a sequence"));
    }
    value_type items;
    items.reserve(value.size());
    for (ValueRef element : value.children()) {
      auto item = inner.read(element);
      if (!item.ok()) return fail(std::move(item).error());
      items.push_back(std::move(item).value());
    }
    return items;
  }
};

template <ValueReader R>
constexpr ListReader<R> list(R inner) {
  return {inner};
}

// ---- Records ----

// One field of a record: its JSON key, the member it fills and the reader of its value.
template <typename T, typename Member, ValueReader R>
struct Field {
  std::string_view name;
  Member T::*member;
  R reader;
  bool may_be_missing = false;    // in the object form; absent leaves the member as it is
  std::string_view legacy_key{};  // read in place of `name` when only this key is present

  // The same field, also read from `key` when its own key is absent (an older spelling).
  [[nodiscard]] constexpr Field with_legacy_key(std::string_view key) const {
    Field copy = *this;
    copy.legacy_key = key;
    return copy;
  }
};

// A required field.
template <typename T, typename Member, ValueReader R>
constexpr Field<T, Member, R> field(std::string_view name, Member T::*member, R reader) {
  static_assert(std::is_assignable_v<Member&, typename R::value_type>,
                "the reader's value must fit the member");
  return {name, member, reader};
}

// An optional field: a missing key or a JSON null leaves it absent. In the array form its
// element is still required (null for absent).
template <typename T, typename Member, ValueReader R>
constexpr Field<T, std::optional<Member>, OptionalReader<R>> optional_field(
    std::string_view name, std::optional<Member> T::*member, R reader) {
  return {name, member, OptionalReader<R>{reader}, /*may_be_missing=*/true};
}

enum class RecordForms { ObjectOrArray, ObjectOnly };

template <typename T, typename... Fields>
class RecordReader {
 public:
  using value_type = T;
  static constexpr std::size_t kFieldCount = sizeof...(Fields);

  constexpr RecordReader(std::string_view expecting, RecordForms forms, Fields... fields)
      : expecting_(expecting), forms_(forms), fields_(fields...) {}

  // What the record is called in messages, such as "struct Settings".
  [[nodiscard]] constexpr std::string_view expecting() const { return expecting_; }

  // The same record, refusing the array form.
  [[nodiscard]] constexpr RecordReader object_only() const {
    RecordReader copy = *this;
    copy.forms_ = RecordForms::ObjectOnly;
    return copy;
  }

  [[nodiscard]] ReadResult<T> read(ValueRef value) const {
    if (value.kind() == Kind::Object) return read_object(value);
    if (value.kind() == Kind::Array && forms_ == RecordForms::ObjectOrArray) {
      return read_array(value);
    }
    return value.error(invalid_type_message(value.kind(), expecting_));
  }

 private:
  static constexpr std::size_t kNone = kFieldCount;

  ReadResult<T> read_object(ValueRef object) const {
    T record{};
    std::array<bool, kFieldCount> seen{};
    std::array<std::optional<ValueRef>, kFieldCount> legacy{};
    for (ValueRef member : object.children()) {
      const std::string_view key = member.key();
      if (const std::size_t index = find_field(key); index != kNone) {
        if (seen[index]) return member.key_error(duplicate_field_message(key));
        seen[index] = true;
        ZQ_TRY_STATUS(read_field(index, member, record));
      } else if (const std::size_t index = find_legacy(key); index != kNone && !legacy[index]) {
        legacy[index] = member;
      }
      // Any other key is not ours: skipped with its value.
    }
    for (std::size_t index = 0; index < kFieldCount; ++index) {
      if (seen[index]) continue;
      if (legacy[index]) {
        ZQ_TRY_STATUS(read_field(index, *legacy[index], record));
      } else if (!may_be_missing(index)) {
        return object.error(missing_field_message(field_name(index)));
      }
    }
    return record;
  }

  ReadResult<T> read_array(ValueRef array) const {
    T record{};
    std::size_t index = 0;
    for (ValueRef element : array.children()) {
      if (index == kFieldCount) {
        return array.error(invalid_length_message(array.size(), "fewer elements in array"));
      }
      ZQ_TRY_STATUS(read_field(index, element, record));
      ++index;
    }
    if (index < kFieldCount) {
      std::string expected(expecting_);
      expected +=
          " with " + std::to_string(kFieldCount) + (kFieldCount == 1 ? " element" : " elements");
      return array.error(invalid_length_message(array.size(), expected));
    }
    return record;
  }

  // Calls `visit` with the field at a run-time index.
  template <typename Visit>
  auto visit_field(std::size_t index, Visit&& visit) const {
    using Outcome = decltype(visit(std::get<0>(fields_)));
    Outcome outcome{};
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (void)((I == index ? (outcome = visit(std::get<I>(fields_)), true) : false) || ...);
    }
    (std::index_sequence_for<Fields...>{});
    return outcome;
  }

  std::size_t find_field(std::string_view key) const {
    std::size_t found = kNone;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (void)((std::get<I>(fields_).name == key ? (found = I, true) : false) || ...);
    }
    (std::index_sequence_for<Fields...>{});
    return found;
  }

  std::size_t find_legacy(std::string_view key) const {
    std::size_t found = kNone;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (void)((!std::get<I>(fields_).legacy_key.empty() && std::get<I>(fields_).legacy_key == key
                  ? (found = I, true)
                  : false) ||
             ...);
    }
    (std::index_sequence_for<Fields...>{});
    return found;
  }

  std::string_view field_name(std::size_t index) const {
    return visit_field(index, [](const auto& field) { return field.name; });
  }

  bool may_be_missing(std::size_t index) const {
    return visit_field(index, [](const auto& field) { return field.may_be_missing; });
  }

  Status<ReadError> read_field(std::size_t index, ValueRef value, T& record) const {
    return visit_field(index, [&](const auto& field) -> Status<ReadError> {
      auto read = field.reader.read(value);
      if (!read.ok()) return std::move(read).error();
      record.*field.member = std::move(read).value();
      return {};
    });
  }

  std::string_view expecting_;
  RecordForms forms_;
  std::tuple<Fields...> fields_;
};

// A record read from an object or an array. `expecting` names it in messages ("struct Settings").
template <typename T, typename... Fields>
constexpr RecordReader<T, Fields...> record(std::string_view expecting, Fields... fields) {
  return RecordReader<T, Fields...>(expecting, RecordForms::ObjectOrArray, fields...);
}

// ---- Enumerations ----

// A variant without data: its name alone, or {"Name": null}.
template <typename T>
struct UnitVariant {
  std::string_view name;
  T value;
};

template <typename T>
UnitVariant<T> unit(std::string_view name, T value) {
  return {name, std::move(value)};
}

// A variant with data: {"Name": content}. The content is read by `reader` and turned into the
// enumeration's type by `convert` (by default the type is built from the content itself). The
// reader must be a record, whose expectation names the content when a bare name stands in its
// place.
template <ValueReader R, typename Convert = std::identity>
struct ContentVariant {
  std::string_view name;
  std::string_view expecting;
  R reader;
  Convert convert;
};

template <ValueReader R>
constexpr ContentVariant<R> with_content(std::string_view name, R reader) {
  return {name, reader.expecting(), reader, std::identity{}};
}

template <ValueReader R, typename Convert>
constexpr ContentVariant<R, Convert> with_content(std::string_view name, R reader,
                                                  Convert convert) {
  return {name, reader.expecting(), reader, convert};
}

// An enumeration written as a JSON string naming a variant, or as an object with exactly one key
// that names it and holds its content (null for a unit variant).
template <typename T, typename... Variants>
class VariantReader {
 public:
  using value_type = T;

  explicit VariantReader(Variants... alternatives) : variants_(std::move(alternatives)...) {}

  [[nodiscard]] ReadResult<T> read(ValueRef value) const {
    if (value.kind() == Kind::String) return read_bare(value);
    if (value.kind() == Kind::Object) {
      if (value.size() != 1) {
        return value.error(invalid_value_message(Kind::Object, "map with a single key"));
      }
      return read_tagged(*value.children().begin());
    }
    return value.error(invalid_type_message(value.kind(), "string or map"));
  }

 private:
  static constexpr std::size_t kNone = sizeof...(Variants);

  template <typename V>
  static constexpr bool kIsUnit = std::is_same_v<V, UnitVariant<T>>;

  // T from a variant's content: by a constructor where T has one, else as an aggregate (compilers
  // without parenthesised aggregate initialisation, such as clang 14, need the braces).
  template <typename V>
  static T construct(V&& content) {
    if constexpr (std::is_constructible_v<T, V&&>) {
      return T(std::forward<V>(content));
    } else {
      return T{std::forward<V>(content)};
    }
  }

  std::size_t find(std::string_view name) const {
    std::size_t found = kNone;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (void)((std::get<I>(variants_).name == name ? (found = I, true) : false) || ...);
    }
    (std::index_sequence_for<Variants...>{});
    return found;
  }

  std::string unknown(std::string_view name) const {
    std::array<std::string_view, sizeof...(Variants)> names{};
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      ((names[I] = std::get<I>(variants_).name), ...);
    }
    (std::index_sequence_for<Variants...>{});
    return unknown_variant_message(name, variant_list_text(names.data(), names.size()));
  }

  template <typename Visit>
  ReadResult<T> visit_variant(std::size_t index, Visit&& visit) const {
    std::optional<ReadResult<T>> outcome;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (void)((I == index ? (outcome.emplace(visit(std::get<I>(variants_))), true) : false) || ...);
    }
    (std::index_sequence_for<Variants...>{});
    return std::move(*outcome);
  }

  ReadResult<T> read_bare(ValueRef value) const {
    const std::size_t index = find(value.string());
    if (index == kNone) return value.error(unknown(value.string()));
    return visit_variant(index, [&](const auto& variant) -> ReadResult<T> {
      if constexpr (kIsUnit<std::decay_t<decltype(variant)>>) {
        return variant.value;
      } else {
        std::string message = "invalid type: unit variant, expected ";
        message += variant.expecting;
        return value.error(std::move(message));
      }
    });
  }

  ReadResult<T> read_tagged(ValueRef member) const {
    const std::size_t index = find(member.key());
    if (index == kNone) return member.key_error(unknown(member.key()));
    return visit_variant(index, [&](const auto& variant) -> ReadResult<T> {
      if constexpr (kIsUnit<std::decay_t<decltype(variant)>>) {
        if (member.kind() != Kind::Null) {
          return member.error(invalid_type_message(member.kind(), "null"));
        }
        return variant.value;
      } else {
        auto content = variant.reader.read(member);
        if (!content.ok()) return fail(std::move(content).error());
        return construct(variant.convert(std::move(content).value()));
      }
    });
  }

  std::tuple<Variants...> variants_;
};

template <typename T, typename... Variants>
VariantReader<T, Variants...> variants(Variants... alternatives) {
  return VariantReader<T, Variants...>(std::move(alternatives)...);
}

// ---- Entry points ----

// Reads one JSON text (white space around the value allowed, nothing else after it).
template <ValueReader R>
ReadResult<typename R::value_type> read_text(std::string_view text, const R& reader) {
  auto document = parse_document(text);
  if (!document.ok()) return fail(std::move(document).error());
  return reader.read(document->root());
}

// Reads a value that arrived already parsed; errors then carry no position.
template <ValueReader R>
ReadResult<typename R::value_type> read_json(const nlohmann::json& value, const R& reader) {
  auto document = Document::from_json(value);
  if (!document.ok()) return fail(std::move(document).error());
  return reader.read(document->root());
}

}  // namespace zelqor::json
