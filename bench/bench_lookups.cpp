// Reading and ordering the two largest lookup answers: a token list of 10,000 records and a
// loan contract list of 1,000 contracts with 12 payments each, parse and sort together, as
// the commands do them after the reply has arrived.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lookups/list_orderings.hpp"
#include "lookups/loan_contracts.hpp"
#include "lookups/registry_replies.hpp"

namespace {

// Tickers in a scrambled order and mixed case, so the sort has work to do.
std::vector<std::uint8_t> token_list_reply(std::size_t count) {
  std::vector<std::uint8_t> reply;
  reply.reserve(count * qv::kTokenListRecordSize);
  // The fixed seed gives every run the same bytes, and the unsigned arithmetic wraps modulo 2^32
  // by definition.
  std::uint32_t seed = 12345;
  for (std::size_t i = 0; i < count; ++i) {
    seed = seed * 1103515245u + 12345u;
    // Multiplier and increment are both odd, so the low bit flips at each step: the first ticker
    // starts with "tok", the second with "Tok", and so on in turn.
    std::string ticker = (seed & 1 ? "Tok" : "tok") + std::to_string(seed % 100000);
    // Three letters and at most five digits always fit, so this only pads. Records have no
    // separator, so the widths of 15 and 64 bytes must hold exactly.
    ticker.resize(15, ' ');
    std::string origin(64, '0');
    const std::string number = std::to_string(i);
    // Overwrites the last digits and keeps the length at 64: record 42 gets 62 zeros, then "42".
    // Tickers may repeat, origins do not.
    origin.replace(64 - number.size(), number.size(), number);
    reply.insert(reply.end(), ticker.begin(), ticker.end());
    reply.insert(reply.end(), origin.begin(), origin.end());
  }
  return reply;
}

std::string contract_list_reply(std::size_t contracts, std::size_t payments) {
  const std::string hash(64, 'c');
  std::string text;
  for (std::size_t i = 0; i < contracts; ++i) {
    text += "contract_" + hash + ":\n";
    // The start time is the only field that differs between contracts. The offsets climb to 95028
    // at i = 12 and fall back to 2947 at i = 13, so the list does not arrive in time order.
    text += "contract=" + hash + "\nstatus=active\nstart_timestamp=" + std::to_string(1700000000 + (i * 7919) % 100000) +
            "\nlender=0123456789abcdef0123456789abcdef01234567.vqzt\n"
            "borrower=1123456789abcdef0123456789abcdef01234567.vqzt\ncoin_loaned=gold\n"
            "loaned_count_atomic=100000000000\ncollateral=silver\ncollateral_count_atomic=200000000000\n"
            "payment_type=monthly\nnumber_of_payments=12\npayment_value_atomic=9000000000\nmax_late_payments=2\n"
            "max_late_value_atomic=1000000\ntotal_value_paid_atomic=27000000000\npending_value_atomic=0\n"
            "remaining_balance_atomic=81000000000\nremaining_after_pending_atomic=81000000000\n";
    for (std::size_t p = 1; p <= payments; ++p) {
      const std::string n = std::to_string(p);
      text += "payment_" + n + "_txid=" + hash + "\npayment_" + n + "_amount=9000000000\npayment_" + n +
              "_payee=1123456789abcdef0123456789abcdef01234567.vqzt\npayment_" + n + "_date=2024-01-01 00:00:00\n";
    }
  }
  return text;
}

void BM_TokenListParseAndSort(benchmark::State& state) {
  const std::vector<std::uint8_t> reply = token_list_reply(10000);
  for (auto _ : state) {
    // Parsing inside the loop gives each sort a freshly unsorted list; sorting one list again
    // would time already ordered input.
    auto items = qv::parse_token_list_response(reply);
    qv::sort_token_list(*items);
    benchmark::DoNotOptimize(items->data());
  }
}
BENCHMARK(BM_TokenListParseAndSort)->Unit(benchmark::kMillisecond);

void BM_ContractListParseAndSort(benchmark::State& state) {
  const std::string text = contract_list_reply(1000, 12);
  // The span only views the text, which therefore has to outlive the loop.
  const std::span<const std::uint8_t> reply(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  for (auto _ : state) {
    auto contracts = qv::parse_contract_list(reply);
    qv::sort_loan_contracts_newest_first(*contracts);
    benchmark::DoNotOptimize(contracts->data());
  }
}
BENCHMARK(BM_ContractListParseAndSort)->Unit(benchmark::kMillisecond);

}  // namespace
