#include <utility>

#include "main/commands.h"

namespace calvory {

const CommandEntry* find_command(std::string_view name) {
  for (const CommandEntry& entry : command_table()) {
    // Length first, then the bytes: no case folding, no trimming.
    if (entry.name.size() == name.size() && entry.name == name) return &entry;
  }
  return nullptr;
}

bool invoke_handler(fw::Invocation& invocation) {
  const CommandEntry* entry = find_command(invocation.command);
  if (!entry) return false;
  if (!entry->async) {
    entry->run(invocation);
    return true;
  }
  fw::spawn([run = entry->run, call = std::move(invocation)]() mutable { run(call); });
  return true;
}

}  // namespace calvory
