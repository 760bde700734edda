// The command dispatcher: the only road from the page into the back end.
//
// The page calls a command by its exact name with one JSON object of camelCase argument
// keys. The table of command_table.cpp holds every one of the 85 names with where it runs
// (sync: on the window's thread inside the dispatch call; async: as a task on the worker
// pool; outside: as a task on the pool kept for work that waits on the world outside the
// process), its handler and, for the local-store commands, the one-holder lock it holds.
//
// Every handler is a task (`common/task.hpp`). A body that asks a node is itself a task and
// awaits its requests (`co_await serialized_wallet_rpc(...)`): while a request waits in the
// scheduler's queue the call holds no thread, so the number of calls in flight is bounded by
// memory, not by threads. Other bodies are plain functions, run to their end at once.
// Handlers are generated from the command body's typed signature by `command_handler`, so
// reading and refusing arguments happens here, once, for every command:
//
//   missing key        invalid args `<key>` for command `<command>`: command <command> missing required key <key>
//   ill-typed value    invalid args `<key>` for command `<command>`: invalid type: <found>, expected <expected>
//   out of range       invalid args `<key>` for command `<command>`: invalid value: <found>, expected <expected>
//
// A command whose body is not part of this build answers "<name> is not available in this
// build."; nothing pretends to succeed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "common/json.hpp"
#include "common/result.hpp"
#include "common/secret.hpp"
#include "common/task.hpp"
#include "wallet_app/command_args.hpp"
#include "wallet_app/commands_wallet/gui_settings.hpp"
#include "wallet_app/views.hpp"
#include "wallet_app/wallet_state.hpp"

namespace qv {

class WorkerPool;

// What only the window shell can do for a command (it owns the display connection).
struct ShellServices {
  // Empties the desktop clipboard (CLIPBOARD and PRIMARY). Runs on the window's thread.
  std::function<void()> clear_clipboard;
};

// What a command body may declare besides its arguments: the shared state and the shell.
struct CommandContext {
  WalletState& state;
  ShellServices& shell;
  // Reads and checks a call's arguments, then answers null without running the body (the
  // fuzz target of argument decoding runs every command's reading this way).
  bool arguments_only = false;
  // The session generation the call was asked in (the dispatcher sets it for every call);
  // a body's `CallSession` carries it. Absent: the call acts on whatever wallet is active.
  std::optional<std::uint64_t> asked_in_session = std::nullopt;
};

// One call's answer: the compact JSON text of the result (kept in the wiping type all the way
// to the web view, since some answers carry keys), or the rejection text.
using CommandAnswer = Result<SecretString>;

// Reads the arguments from the payload, runs the body and encodes its answer. The payload
// may be changed: secret arguments are moved out of it so that no copy stays behind. The
// context and the payload must outlive the task.
using CommandHandler = Task<CommandAnswer> (*)(CommandContext& context, Json& payload, std::string_view command);

// Where a command runs: `sync` on the window's thread inside the dispatch call; `async` on
// the worker pool (files, keys, settings: work that ends by itself soon); `outside` on the
// pool kept for calls that wait on something outside the process (a node, a name lookup, a
// dialog, a download), so that however many of those wait, the others still find a thread.
enum class CommandMode { sync, async, outside };

// The one-holder lock of the state that a call holds for its whole run, chosen from the
// state and the call's arguments; null when the call needs none.
using CommandLock = OneHolderLock* (*)(WalletState& state, const Json& payload);

struct CommandEntry {
  std::string_view name;
  CommandMode mode;
  CommandHandler handler;
  // Async commands whose body takes a one-holder lock name it here: the dispatcher asks for
  // the lock first and gives the call a pool thread only once the lock is handed to it, so a
  // waiting call occupies no thread. The body's own `hold()` then finds the lock held for it.
  CommandLock lock = nullptr;
};

// The 85 commands, in the order of their subsystems.
std::span<const CommandEntry> command_table();

// The entry of `name` (compared byte for byte), or null.
const CommandEntry* find_command(std::string_view name);

// "Command <name> not found", the name cut to its first 100 characters.
std::string command_not_found_text(std::string_view name);

// "invalid args `<key>` for command `<command>`: <reason>".
std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason);

// --- Generating a handler from a typed body --------------------------------------------------

// A compile-time argument key, usable as a template argument: command_handler<&body, "walletKey">.
template <std::size_t N>
struct ArgumentKey {
  constexpr ArgumentKey(const char (&text)[N]) {  // NOLINT: implicit by design
    for (std::size_t i = 0; i < N; ++i) chars[i] = text[i];
  }
  constexpr std::string_view view() const { return std::string_view(chars, N - 1); }
  char chars[N];
};

namespace dispatch_detail {

template <typename T>
inline constexpr bool is_injected_v = std::is_same_v<T, WalletState&> || std::is_same_v<T, ShellServices&> ||
                                      std::is_same_v<T, CommandContext&> || std::is_same_v<T, CallSession>;

template <typename T>
T injected(CommandContext& context) {
  if constexpr (std::is_same_v<T, WalletState&>) {
    return context.state;
  } else if constexpr (std::is_same_v<T, CallSession>) {
    return CallSession(context.state, context.asked_in_session);
  } else if constexpr (std::is_same_v<T, ShellServices&>) {
    return context.shell;
  } else {
    return context;
  }
}

template <typename T>
struct is_optional : std::false_type {};
template <typename T>
struct is_optional<std::optional<T>> : std::true_type {};

// Decodes one value; SecretString takes the text out of the payload and wipes it there.
template <typename T>
Result<T> decode_value(Json& value) {
  if constexpr (std::is_same_v<T, SecretString>) {
    if (!value.is_string()) return fail(invalid_type_reason(value, "a string"));
    return SecretString(std::move(value.get_ref<std::string&>()));
  } else if constexpr (std::is_same_v<T, std::string_view>) {
    // Views into the payload, which outlives the body's call.
    if (!value.is_string()) return fail(invalid_type_reason(value, "a string"));
    return std::string_view(value.get_ref<const std::string&>());
  } else if constexpr (std::is_same_v<T, GuiSettingsView>) {
    return gui_settings_view_from_json(value);
  } else {
    return ArgumentDecoder<T>::decode(value);
  }
}

// One argument by key: optional types take absence and null as none.
template <typename T>
Result<T> read_argument(Json& payload, std::string_view key, std::string_view command) {
  Json* value = nullptr;
  if (payload.is_object()) {
    const auto found = payload.find(key);
    if (found != payload.end()) value = &*found;
  }
  if constexpr (is_optional<T>::value) {
    if (value == nullptr || value->is_null()) return T{};
    auto decoded = decode_value<typename T::value_type>(*value);
    if (!decoded) return fail(invalid_args_text(key, command, decoded.error()));
    return T(std::move(*decoded));
  } else {
    if (value == nullptr) {
      return fail(invalid_args_text(key, command,
                                    "command " + std::string(command) + " missing required key " + std::string(key)));
    }
    auto decoded = decode_value<T>(*value);
    if (!decoded) return fail(invalid_args_text(key, command, decoded.error()));
    return decoded;
  }
}

template <typename T>
using stored_t = std::remove_cvref_t<T>;

template <typename Answer>
CommandAnswer encode_answer(Answer&& answer) {
  if (!answer) return fail(std::move(answer.error()));
  if constexpr (std::is_void_v<typename std::remove_cvref_t<Answer>::value_type>) {
    return SecretString(std::string_view("null"));
  } else {
    return encode_command_answer(*answer);
  }
}

template <typename Signature>
struct Body;

template <typename R, typename... Params>
struct Body<R (*)(Params...)> {
  // The position among the keys of each parameter (injected ones take none).
  static constexpr std::array<std::size_t, sizeof...(Params)> key_positions() {
    constexpr std::array<bool, sizeof...(Params)> injected = {is_injected_v<Params>...};
    std::array<std::size_t, sizeof...(Params)> positions{};
    std::size_t next = 0;
    for (std::size_t i = 0; i < sizeof...(Params); ++i) {
      positions[i] = next;
      if (!injected[i]) ++next;
    }
    return positions;
  }
  static constexpr std::size_t key_count() { return (std::size_t{0} + ... + (is_injected_v<Params> ? 0 : 1)); }

  // Reads the declared arguments in parameter order (the first failure ends the call),
  // injects the context parameters, then runs the body.
  template <auto Function, std::size_t... I>
  static Task<CommandAnswer> call(CommandContext& context, Json& payload, std::string_view command,
                                  std::span<const std::string_view> keys, std::index_sequence<I...>) {
    constexpr auto positions = key_positions();
    std::tuple<std::optional<stored_t<Params>>...> values;
    std::optional<std::string> refusal;
    const auto read_one = [&]<std::size_t P>(std::integral_constant<std::size_t, P>) {
      using Parameter = std::tuple_element_t<P, std::tuple<Params...>>;
      if constexpr (!is_injected_v<Parameter>) {
        if (refusal) return;
        auto value = read_argument<stored_t<Parameter>>(payload, keys[positions[P]], command);
        if (!value) {
          refusal = std::move(value.error());
        } else {
          std::get<P>(values).emplace(std::move(*value));
        }
      }
    };
    (read_one(std::integral_constant<std::size_t, I>{}), ...);
    (void)read_one;  // a body without parameters reads nothing
    if (refusal) co_return fail(std::move(*refusal));
    if (context.arguments_only) co_return SecretString(std::string_view("null"));
    const auto argument = [&]<std::size_t P>(std::integral_constant<std::size_t, P>) -> decltype(auto) {
      using Parameter = std::tuple_element_t<P, std::tuple<Params...>>;
      if constexpr (is_injected_v<Parameter>) {
        return injected<Parameter>(context);
      } else {
        return std::move(*std::get<P>(values));
      }
    };
    (void)argument;
    if constexpr (is_task_v<R>) {
      auto answer = co_await Function(argument(std::integral_constant<std::size_t, I>{})...);
      co_return encode_answer(std::move(answer));
    } else {
      co_return encode_answer(Function(argument(std::integral_constant<std::size_t, I>{})...));
    }
  }
};

template <auto Function, ArgumentKey... Keys>
Task<CommandAnswer> invoke_body(CommandContext& context, Json& payload, std::string_view command) {
  using Signature = Body<decltype(Function)>;
  static_assert(Signature::key_count() == sizeof...(Keys), "one key per argument parameter, in parameter order");
  static constexpr std::array<std::string_view, sizeof...(Keys)> kKeys = {Keys.view()...};
  return Signature::template call<Function>(context, payload, command, kKeys,
                                            std::make_index_sequence<std::tuple_size_v<decltype(Signature::key_positions())>>{});
}

}  // namespace dispatch_detail

// The handler of a command whose body is `Function`, with one camelCase key per argument
// parameter, in parameter order. Parameters of type WalletState&, CallSession (the state with
// the call's session), ShellServices& or CommandContext& are supplied by the dispatcher and
// take no key. The body returns its
// answer, or a task of it.
template <auto Function, ArgumentKey... Keys>
constexpr CommandHandler command_handler() {
  return &dispatch_detail::invoke_body<Function, Keys...>;
}

// Runs calls: synchronous ones inline, the others as tasks on the pools. `answer` is called
// exactly once for a handled name: from the calling thread (sync), or from a worker thread.
// `dispatch_command` may be called from any thread and never waits: a sync command runs on
// the calling thread, so the window calls it for those from its own thread only; any other
// call is only queued (on a pool, or on its one-holder lock).
//
// A call carries the wallet session generation of the moment it was asked (by default the
// moment it is dispatched): if the active wallet has been set or cleared since, its node
// requests are answered "Wallet RPC request was cancelled by wallet state change." and never
// reach a node, however long the call waited to run, and a body that resolves the active
// wallet's files through its `CallSession` gets that answer instead of the next wallet's.
class Dispatcher {
 public:
  using AnswerHandle = std::function<void(CommandAnswer)>;

  // `outside_pool` runs the calls of `outside` commands and their resumptions after a wait.
  Dispatcher(WalletState& state, ShellServices& shell, WorkerPool& pool, WorkerPool& outside_pool)
      : context_{state, shell}, pool_(pool), outside_pool_(outside_pool) {}
  Dispatcher(WalletState& state, ShellServices& shell, WorkerPool& pool) : Dispatcher(state, shell, pool, pool) {}

  // False for a name outside the table (the answer handle is left untouched; the shell
  // answers "Command <name> not found"), true otherwise. The payload's strings are wiped
  // once the command is over.
  bool dispatch_command(std::string_view name, Json payload, AnswerHandle answer,
                        std::optional<std::uint64_t> asked_in_session = std::nullopt);

  // Runs the call of an async entry (which must outlive it) on its pool: at once, or, when
  // the entry names a lock, once that lock is handed to it; the lock is free again before the
  // answer is sent. A call that cannot be given a thread is answered with the reason. The
  // pools must outlive every holder of the state's one-holder locks.
  void run_async(const CommandEntry& entry, Json payload, AnswerHandle answer,
                 std::optional<std::uint64_t> asked_in_session = std::nullopt);

  // The wallet session generation now: what a call asked at this moment carries.
  std::uint64_t session_generation() const;

 private:
  struct Call;
  // The pool an async entry runs and resumes on.
  WorkerPool& pool_for(const CommandEntry& entry);
  void start(const std::shared_ptr<Call>& call);
  void submit(const std::shared_ptr<Call>& call);

  CommandContext context_;
  WorkerPool& pool_;
  WorkerPool& outside_pool_;
};

// Runs one handler and turns an escaping exception into a rejection.
Task<CommandAnswer> run_command_task(const CommandEntry& entry, CommandContext& context, Json& payload);

// The same, waited for on the calling thread (tests, fuzz targets).
CommandAnswer run_command(const CommandEntry& entry, CommandContext& context, Json& payload);

}  // namespace qv
