// Feeds arbitrary JSON text to the binary transaction writer. Besides memory safety it checks
// the promises the node request writer relies on: nothing throws, a refusal carries a message,
// and an accepted transaction is written with its own type byte at exactly its kind's length
// (every field of every kind has a fixed width, and the writer refuses any other width).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string_view>

#include "standalone_tools/transaction_creator.hpp"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

const std::map<std::uint8_t, std::size_t> kPayloadLength = {
    {2, 750},   {3, 725},   {4, 922},   {5, 861},   {6, 1471},  {7, 1492},  {8, 781},   {9, 733},
    {10, 728},  {11, 724},  {12, 723},  {100, 701}, {101, 784}, {102, 784}, {103, 785}, {104, 787},
    {105, 791}, {106, 799}, {107, 995}, {108, 784}, {109, 785}, {110, 787}, {111, 791}, {112, 799},
    {113, 783}, {200, 733}, {201, 734}, {202, 866}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const qv::Json transaction = qv::Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (transaction.is_discarded()) return 0;

  const auto payload = qv::create_transaction_bytes(transaction);
  if (!payload) {
    check(!payload.error().empty());
    return 0;
  }
  const auto type = qv::read_transaction_type(transaction);
  check(type.has_value());
  const auto length = kPayloadLength.find(*type);
  check(length != kPayloadLength.end());
  check(payload->size() == length->second);
  check((*payload)[0] == *type);
  return 0;
}
