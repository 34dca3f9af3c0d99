#pragma once

// The result columns of one SELECT, named once: the statement's text is made from the list and its
// reader finds each column's index by name, so the two cannot drift apart when a column is added,
// removed or moved. A column's name is its expression, or the alias after " AS " when it has one.
// An index asked for a name the list lacks, or a name listed twice, does not compile.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace zelqor::db {

template <std::size_t N>
class ColumnList {
 public:
  consteval explicit ColumnList(const std::array<std::string_view, N>& expressions) : expressions_(expressions) {
    for (std::size_t i = 0; i < N; ++i) {
      for (std::size_t j = i + 1; j < N; ++j) {
        if (name_of(expressions_[i]) == name_of(expressions_[j])) throw "a column name is listed twice";
      }
    }
  }

  // The position of the column called `name` in the result row.
  consteval int operator[](std::string_view name) const {
    for (std::size_t i = 0; i < N; ++i) {
      if (name_of(expressions_[i]) == name) return static_cast<int>(i);
    }
    throw "no such column in the list";
  }

  // "a, b, c": the list to follow SELECT.
  std::string select_list() const {
    std::string text;
    for (const std::string_view expression : expressions_) {
      if (!text.empty()) text += ", ";
      text += expression;
    }
    return text;
  }

 private:
  static constexpr std::string_view name_of(std::string_view expression) {
    constexpr std::string_view kAlias = " AS ";
    const std::size_t alias = expression.rfind(kAlias);
    return alias == std::string_view::npos ? expression : expression.substr(alias + kAlias.size());
  }

  std::array<std::string_view, N> expressions_;
};

}  // namespace zelqor::db
