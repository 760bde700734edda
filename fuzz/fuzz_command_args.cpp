// Feeds arbitrary message text to the bridge's message parser and the argument reading of
// every command. Besides memory safety it checks that the parser reads exactly what the
// general JSON reader reads (same document, number kinds, key order and repeated keys
// included) and that its nesting cap holds; commands never run, only their arguments are
// read and checked.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/json.hpp"
#include "fuzz_check.hpp"
#include "support/json_oracle.hpp"
#include "wallet_app/bridge_message.hpp"
#include "wallet_app/dispatcher.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const auto capped = qv::parse_json_capped(text, qv::kMaximumArgumentDepth + 1);
  // The general reader takes a NUL byte for the end of its input and skips a byte-order mark
  // before it (the bridge script writes neither), so only texts without them are compared.
  if (size <= 4096 && text.find('\0') == std::string_view::npos && !text.starts_with("\xEF\xBB\xBF")) {
    const auto reference = qv::testing::general_reader(text);
    if (capped) {
      qv::fuzzing::check(reference && qv::testing::same_json_exactly(*reference, *capped));
      qv::fuzzing::check(qv::testing::json_depth(*capped) <= qv::kMaximumArgumentDepth + 1);
    } else if (reference) {
      qv::fuzzing::check(qv::testing::json_depth(*reference) > qv::kMaximumArgumentDepth + 1);
    }
  }

  auto call = qv::parse_bridge_message(text);
  if (!call) return 0;
  static qv::WalletState state;
  static qv::ShellServices shell;
  for (const qv::CommandEntry& entry : qv::command_table()) {
    qv::WipingJson payload(qv::Json(*call->payload));
    qv::CommandContext context{state, shell, true};
    const auto answer = qv::run_command(entry, context, *payload);
    qv::fuzzing::check(answer.has_value() ? answer->view() == "null" : !answer.error().empty());
  }
  return 0;
}
