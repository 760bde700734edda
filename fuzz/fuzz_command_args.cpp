// Feeds arbitrary message text to the bridge's message parser and the argument reading of
// every command. Besides memory safety it checks that the parser reads exactly what the
// general JSON reader reads (same document, key order included) and that its nesting cap
// holds; commands never run, only their arguments are read and checked.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/json.hpp"
#include "wallet_app/bridge_message.hpp"
#include "wallet_app/dispatcher.hpp"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

std::size_t depth_of(const qv::Json& value) {
  std::size_t deepest = 0;
  if (value.is_structured()) {
    for (const qv::Json& item : value) deepest = std::max(deepest, depth_of(item));
    return deepest + 1;
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const auto capped = qv::parse_json_capped(text, qv::kMaximumArgumentDepth + 1);
  // The general reader takes a NUL byte for the end of its input, so only texts without one
  // are compared.
  if (size <= 4096 && text.find('\0') == std::string_view::npos) {
    const qv::Json reference = qv::Json::parse(text.begin(), text.end(), nullptr, false);
    if (capped) {
      check(!reference.is_discarded() && reference.dump() == capped->dump());
      check(depth_of(*capped) <= qv::kMaximumArgumentDepth + 1);
    } else if (!reference.is_discarded()) {
      check(depth_of(reference) > qv::kMaximumArgumentDepth + 1);
    }
  }

  auto call = qv::parse_bridge_message(text);
  if (!call) return 0;
  static qv::WalletState state;
  static qv::ShellServices shell;
  for (const qv::CommandEntry& entry : qv::command_table()) {
    qv::Json payload = call->payload;
    qv::CommandContext context{state, shell, true};
    const auto answer = qv::run_command(entry, context, payload);
    check(answer.has_value() ? answer->view() == "null" : !answer.error().empty());
    qv::wipe_json_strings(payload);
  }
  return 0;
}
