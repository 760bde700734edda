#include "wallet_app/dispatcher.hpp"

#include <exception>
#include <memory>

#include "common/text.hpp"
#include "platform/worker_pool.hpp"
#include "wallet_app/bridge_message.hpp"

namespace qv {

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command).append("`: ").append(reason);
  return text;
}

std::string command_not_found_text(std::string_view name) {
  return "Command " + excerpt_for_message(name) + " not found";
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
  if (entry == nullptr) {
    wipe_json_strings(payload);
    return false;
  }
  if (entry->mode == CommandMode::sync) {
    CommandAnswer result = run_command(*entry, context_, payload);
    wipe_json_strings(payload);
    answer(std::move(result));
    return true;
  }
  run_async(*entry, std::move(payload), std::move(answer));
  return true;
}

void Dispatcher::run_async(const CommandEntry& entry, Json payload, AnswerHandle answer) {
  OneHolderLock* lock = entry.lock == nullptr ? nullptr : entry.lock(context_.state, payload);
  if (lock == nullptr) {
    pool_.submit([&entry, context = context_, payload = std::move(payload), answer = std::move(answer)]() mutable {
      CommandAnswer result = run_command(entry, context, payload);
      wipe_json_strings(payload);
      answer(std::move(result));
    });
    return;
  }
  // Waits in the lock's queue, not on a thread. A call the pool drops (it is stopping) drops
  // its holding with it, which hands the lock on.
  lock->acquire([pool = &pool_, &entry, context = context_, payload = std::move(payload),
                 answer = std::move(answer)](OneHolderLock::Holding handed) mutable {
    auto holding = std::make_shared<OneHolderLock::Holding>(std::move(handed));
    pool->submit([holding, &entry, context, payload = std::move(payload), answer = std::move(answer)]() mutable {
      holding->work_on_this_thread();
      CommandAnswer result = run_command(entry, context, payload);
      *holding = OneHolderLock::Holding();
      wipe_json_strings(payload);
      answer(std::move(result));
    });
  });
}

void Dispatcher::run_in_background(std::function<void()> task) { pool_.submit(std::move(task)); }

}  // namespace qv
