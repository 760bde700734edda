// The page's call message as the window receives it: JSON text {"command": ..., "payload": {...}},
// read as the shell reads it, then the arguments decoded by handlers generated the way the
// command table generates them, one parameter of every argument type. A call is refused with
// the "invalid args `<key>` ..." text or decoded to exactly the values the payload held (an
// index segment, never refused, as 0 when it names none), and a secret argument leaves no
// copy of its text in the payload.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "wallet_app/commands_network_cache/local_store_commands.hpp"
#include "wallet_app/dispatcher.hpp"
#include "fuzz_check.hpp"

namespace {

using qv::fuzzing::check;

std::optional<qv::Json> decoded;

qv::Status plain_arguments(std::string text, std::optional<std::string> maybe_text, std::uint8_t small,
                           std::uint16_t medium, std::uint32_t large, bool flag, std::vector<std::string> list,
                           qv::WalletState&) {
  decoded = qv::Json{{"text", text}, {"maybeText", maybe_text ? qv::Json(*maybe_text) : qv::Json(nullptr)},
                     {"small", small}, {"medium", medium}, {"large", large}, {"flag", flag}, {"list", list}};
  return {};
}

qv::Status secret_arguments(qv::SecretString key, std::optional<qv::SecretString> maybe_key) {
  decoded = qv::Json{{"walletKey", std::string(key.view())},
                     {"maybeKey", maybe_key ? qv::Json(std::string(maybe_key->view())) : qv::Json(nullptr)}};
  return {};
}

qv::Result<std::string> settings_argument(qv::GuiSettingsView settings) { return settings.ipfs_gateway; }

qv::Status segment_argument(std::optional<qv::TransactionIndexSegment> segment) {
  decoded = qv::Json{{"segment", segment ? qv::Json(segment->number) : qv::Json(nullptr)}};
  return {};
}

constexpr qv::CommandHandler kPlain =
    qv::command_handler<&plain_arguments, "text", "maybeText", "small", "medium", "large", "flag", "list">();
constexpr qv::CommandHandler kSecret = qv::command_handler<&secret_arguments, "walletKey", "maybeKey">();
constexpr qv::CommandHandler kSettings = qv::command_handler<&settings_argument, "settings">();
constexpr qv::CommandHandler kSegment = qv::command_handler<&segment_argument, "segment">();

// The decoded value of `key` must be what the payload held (absent and null read as null).
void check_same(const qv::Json& original, const char* key) {
  const auto found = original.is_object() ? original.find(key) : original.end();
  const qv::Json expected = found == original.end() ? qv::Json(nullptr) : *found;
  check((*decoded)[key] == expected);
}

void check_refusal(const qv::CommandAnswer& answer, std::string_view command) {
  check(answer.error().rfind("invalid args `", 0) == 0);
  check(answer.error().find("` for command `" + std::string(command) + "`: ") != std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const qv::Json call = qv::Json::parse(data, data + size, nullptr, false);
  qv::Json payload = qv::Json::object();
  if (call.is_object() && call.contains("payload")) payload = call["payload"];

  static qv::WalletState state;
  static qv::ShellServices shell{[] {}};
  qv::CommandContext context{state, shell};

  {
    qv::Json arguments = payload;
    decoded.reset();
    const qv::CommandAnswer answer = qv::wait_for_task(kPlain(context, arguments, "fuzz_plain"));
    if (answer) {
      check(*answer == "null" && decoded.has_value());
      for (const char* key : {"text", "maybeText", "small", "medium", "large", "flag", "list"}) check_same(payload, key);
    } else {
      check_refusal(answer, "fuzz_plain");
    }
  }
  {
    qv::Json arguments = payload;
    decoded.reset();
    const qv::CommandAnswer answer = qv::wait_for_task(kSecret(context, arguments, "fuzz_secret"));
    if (answer) {
      check_same(payload, "walletKey");
      check_same(payload, "maybeKey");
      // The texts were moved out: what stays in the payload is no longer the key.
      const std::string key = payload["walletKey"].get<std::string>();
      if (!key.empty()) check(arguments["walletKey"] != payload["walletKey"]);
    } else {
      check_refusal(answer, "fuzz_secret");
    }
  }
  {
    qv::Json arguments = payload;
    const qv::CommandAnswer answer = qv::wait_for_task(kSettings(context, arguments, "fuzz_settings"));
    if (!answer) check_refusal(answer, "fuzz_settings");
  }
  {
    // An index segment takes every value: a whole number from 1 to 999999 as it is, any other
    // as 0 (which the index commands refuse themselves); absent and null as none.
    qv::Json arguments = payload;
    decoded.reset();
    const qv::CommandAnswer answer = qv::wait_for_task(kSegment(context, arguments, "fuzz_segment"));
    check(answer.has_value() && decoded.has_value());
    const auto found = payload.is_object() ? payload.find("segment") : payload.end();
    qv::Json expected = nullptr;
    if (found != payload.end() && !found->is_null()) {
      const bool names_one = found->is_number_integer() && *found >= 1 && *found <= 999999;
      expected = names_one ? *found : qv::Json(0);
    }
    check((*decoded)["segment"] == expected);
  }
  return 0;
}
