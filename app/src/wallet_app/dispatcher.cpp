#include "wallet_app/dispatcher.hpp"

#include <exception>

#include "platform/worker_pool.hpp"

namespace qv {

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command).append("`: ").append(reason);
  return text;
}

CommandAnswer not_available_in_this_build(CommandContext&, Json&, std::string_view command) {
  return fail(std::string(command) + " is not available in this build.");
}

const CommandEntry* find_command(std::string_view name) {
  for (const CommandEntry& entry : command_table()) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

CommandAnswer run_command(const CommandEntry& entry, CommandContext& context, Json& payload) {
  try {
    return entry.handler(context, payload, entry.name);
  } catch (const std::exception& error) {
    return fail(std::string(entry.name) + " failed: " + error.what());
  } catch (...) {
    return fail(std::string(entry.name) + " failed.");
  }
}

bool Dispatcher::dispatch_command(std::string_view name, Json payload, AnswerHandle answer) {
  const CommandEntry* entry = find_command(name);
  if (entry == nullptr) return false;
  if (entry->mode == CommandMode::sync) {
    answer(run_command(*entry, context_, payload));
    return true;
  }
  pool_.submit([entry, context = context_, payload = std::move(payload), answer = std::move(answer)]() mutable {
    answer(run_command(*entry, context, payload));
  });
  return true;
}

}  // namespace qv
