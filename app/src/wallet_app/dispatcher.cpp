#include "wallet_app/dispatcher.hpp"

#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "common/text.hpp"
#include "platform/worker_pool.hpp"
#include "common/wiping_json.hpp"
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

Task<CommandAnswer> run_command_task(const CommandEntry& entry, CommandContext& context, Json& payload) {
  try {
    auto answer = co_await entry.handler(context, payload, entry.name);
    co_return answer;
  } catch (const std::exception& error) {
    co_return fail(std::string(entry.name) + " failed: " + error.what());
  } catch (...) {
    co_return fail(std::string(entry.name) + " failed.");
  }
}

CommandAnswer run_command(const CommandEntry& entry, CommandContext& context, Json& payload) {
  try {
    return wait_for_task(run_command_task(entry, context, payload));
  } catch (const std::exception& error) {
    return fail(std::string(entry.name) + " failed: " + error.what());
  }
}

// One call from its dispatch to its answer. The payload's strings are wiped when it goes.
struct Dispatcher::Call {
  Call(const CommandEntry& called, CommandContext context_of_call, WipingJson arguments, AnswerHandle answer_handle)
      : entry(called), context(context_of_call), payload(std::move(arguments)), answer(std::move(answer_handle)) {}
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;
  // A call dropped before it could end (its pool stopped) is still answered.
  ~Call() {
    if (!answer) return;
    try {
      finish(fail(std::string(entry.name) + " failed: the wallet is closing."));
    } catch (...) {
      // No memory left for the text: the call goes unanswered rather than end the process.
    }
  }

  // Answers once; the lock is passed on first.
  void finish(CommandAnswer result) {
    holding = OneHolderLock::Holding();
    payload.wipe();
    if (!answer) return;
    AnswerHandle handle = std::move(answer);
    answer = nullptr;
    try {
      handle(std::move(result));
    } catch (...) {
      // The answer's road is the caller's; nothing is left to tell.
    }
  }

  const CommandEntry& entry;
  CommandContext context;
  WipingJson payload;  // wiped when the call ends, and when it goes
  AnswerHandle answer;
  TaskContext task_context;
  OneHolderLock::Holding holding;
};

namespace {

std::string could_not_run_text(std::string_view name, const std::exception* error) {
  std::string text = std::string(name) + " failed: ";
  text += error != nullptr ? error->what() : "it could not be started.";
  return text;
}

// Where a call's task goes on after a wait.
std::function<void(std::function<void()>)> resumption_on(WorkerPool& pool) {
  return [&pool](std::function<void()> resumption) { pool.submit(std::move(resumption)); };
}

}  // namespace

std::uint64_t Dispatcher::session_generation() const { return context_.state.scheduler.session_generation.load(); }

void Dispatcher::start(const std::shared_ptr<Call>& call) {
  try {
    call->holding.work_on_this_thread();
    start_task(run_command_task(call->entry, call->context, call->payload.get()), call->task_context,
               [call](std::optional<CommandAnswer> value, std::exception_ptr) {
                 call->finish(value ? std::move(*value) : CommandAnswer(fail(could_not_run_text(call->entry.name, nullptr))));
               });
  } catch (const std::exception& error) {
    call->finish(fail(could_not_run_text(call->entry.name, &error)));
  } catch (...) {
    call->finish(fail(could_not_run_text(call->entry.name, nullptr)));
  }
}

WorkerPool& Dispatcher::pool_for(const CommandEntry& entry) {
  return entry.mode == CommandMode::outside ? outside_pool_ : pool_;
}

void Dispatcher::submit(const std::shared_ptr<Call>& call) {
  try {
    pool_for(call->entry).submit([this, call] { start(call); });
  } catch (const std::exception& error) {
    call->finish(fail(could_not_run_text(call->entry.name, &error)));
  } catch (...) {
    call->finish(fail(could_not_run_text(call->entry.name, nullptr)));
  }
}

bool Dispatcher::dispatch_command(std::string_view name, Json payload, AnswerHandle answer,
                                  std::optional<std::uint64_t> asked_in_session) {
  WipingJson arguments(std::move(payload));
  const CommandEntry* entry = find_command(name);
  if (entry == nullptr) return false;
  if (entry->mode == CommandMode::sync) {
    auto call = std::make_shared<Call>(*entry, context_, std::move(arguments), std::move(answer));
    call->task_context.session_generation = asked_in_session.value_or(session_generation());
    call->context.asked_in_session = call->task_context.session_generation;
    // A sync body that must wait (a dialog) goes on on the outside pool, never here.
    call->task_context.resume = resumption_on(outside_pool_);
    start(call);
    return true;
  }
  run_async(*entry, arguments.release(), std::move(answer), asked_in_session);
  return true;
}

void Dispatcher::run_async(const CommandEntry& entry, Json payload, AnswerHandle answer,
                           std::optional<std::uint64_t> asked_in_session) {
  WipingJson arguments(std::move(payload));
  std::shared_ptr<Call> call;
  try {
    call = std::make_shared<Call>(entry, context_, std::move(arguments), std::move(answer));
  } catch (const std::exception& error) {
    if (answer) answer(fail(could_not_run_text(entry.name, &error)));
    return;
  }
  call->task_context.session_generation = asked_in_session.value_or(session_generation());
  call->context.asked_in_session = call->task_context.session_generation;
  call->task_context.resume = resumption_on(pool_for(entry));
  OneHolderLock* lock = nullptr;
  try {
    lock = entry.lock == nullptr ? nullptr : entry.lock(context_.state, call->payload.get());
  } catch (const std::exception& error) {
    call->finish(fail(could_not_run_text(entry.name, &error)));
    return;
  }
  if (lock == nullptr) {
    submit(call);
    return;
  }
  // Waits in the lock's queue, not on a thread. A call the pool drops (it is stopping) drops
  // its holding with it, which hands the lock on. The continuation answers its own failures:
  // nothing escapes into the lock's hand-over.
  lock->acquire([this, call](OneHolderLock::Holding handed) noexcept {
    call->holding = std::move(handed);
    submit(call);
  });
}

}  // namespace qv
