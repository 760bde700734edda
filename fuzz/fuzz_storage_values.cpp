// The storage value builder on arbitrary form texts (value type, storage key, field key,
// value, previous hash and fee, one per line). Besides memory safety it checks what the node
// relies on: every value write the builder accepts is taken by the payload writer, and the
// record the payload decodes to holds exactly the values of the nested record and of the
// flat keys (a 128-bit value never cut, a signed one never changed in sign).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.hpp"
#include "standalone_tools/transaction_creator.hpp"
#include "wallet_app/commands_transactions/storage/storage_value_builder.hpp"
#include "wallet_app/transaction_decode/transaction_decode.hpp"

namespace {

using qv::fuzzing::check;

const std::string kWriter = "00112233445566778899aabbccddeeff00112233.vqzt";

// Numbers and texts alike as the text of their value: 7, "7" and "-7" compare as written.
std::string value_text(const qv::Json& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (lines.size() < 5) {
    const std::size_t end = input.find('\n', start);
    if (end == std::string_view::npos) break;
    lines.push_back(input.substr(start, end - start));
    start = end + 1;
  }
  lines.push_back(input.substr(std::min(start, input.size())));
  lines.resize(6);
  const qv::StorageValueFields fields{lines[0], lines[1], lines[2], lines[3], lines[4], lines[5]};

  auto json = qv::storage_value_json_unsigned(fields, kWriter, static_cast<std::uint32_t>(size * 7919));
  if (!json) {
    check(!json.error().empty());
    return 0;
  }
  (*json)["signature"] = std::string(1332, '0');
  auto bytes = qv::create_transaction_bytes(*json);
  check(static_cast<bool>(bytes));
  auto decoded = qv::decode_transaction_json(*bytes);
  check(decoded && decoded->is_object() && !decoded->empty());
  const qv::Json& record = decoded->begin().value();
  const qv::Json& nested = (*json)[decoded->begin().key()];
  check(nested.is_object() && nested.size() == record.size());
  for (auto it = record.begin(); it != record.end(); ++it) {
    check(nested.contains(it.key()) && value_text(nested[it.key()]) == value_text(it.value()));
    const std::string flat_key = it.key() == "time" ? "timestamp" : it.key();
    check(json->contains(flat_key) && value_text((*json)[flat_key]) == value_text(it.value()));
  }
  return 0;
}
