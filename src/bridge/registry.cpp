/*
 * Fills and reads a name-keyed std::map whose transparent comparator lets find take a string_view
 * without allocating; names() copies the keys in map order.
 */
#include "bridge/registry.hpp"

#include <stdexcept>

namespace zelqor::bridge {

void CommandRegistry::add(std::string name, RunsOn runs_on, CommandHandler handler) {
  // On a duplicate name, try_emplace keeps the first entry and the throw below names it.
  const auto [it, inserted] = entries_.try_emplace(std::move(name), CommandEntry{runs_on, std::move(handler)});
  if (!inserted) throw std::logic_error("command registered twice: " + it->first);
}

const CommandEntry* CommandRegistry::find(std::string_view name) const {
  const auto found = entries_.find(name);
  return found == entries_.end() ? nullptr : &found->second;
}

std::vector<std::string> CommandRegistry::names() const {
  std::vector<std::string> names;
  names.reserve(entries_.size());
  for (const auto& [name, entry] : entries_) names.push_back(name);
  return names;
}

}  // namespace zelqor::bridge
