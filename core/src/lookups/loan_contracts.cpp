/*
 * Turns a node's key=value loan text into LoanContractView records. Both reply readers get checked
 * text first, then walk its trimmed lines and collect fields with put_field. The list reader hands
 * each finished block's map to loan_contract_view, while the single reader returns the map itself
 * for the caller to read or convert. The first error found is the one answered: once it is set,
 * the remaining steps do nothing and no partial result leaves.
 */
#include "lookups/loan_contracts.hpp"

#include <optional>

#include "common/decimal.hpp"
#include "common/text.hpp"
#include "common/utf8.hpp"
#include "lookups/node_reply.hpp"

namespace qv {

namespace {

constexpr std::string_view kHeaderStart = "contract_";
// The required keys and a dozen payments of four keys each: room enough to fill a block
// without rehashing in the usual case.
constexpr std::size_t kUsualContractKeys = 72;

constexpr std::string_view kNotUtf8 = "Loan contract response was not valid UTF-8.";

// The view points into the reply's own bytes, so the reply must outlive everything cut from it;
// only the stored fields are copies.
std::string_view as_text(std::span<const std::uint8_t> reply) {
  return std::string_view(reinterpret_cast<const char*>(reply.data()), reply.size());
}

// The list reply as checked text: the node's error first, then the UTF-8 test.
Result<std::string_view> contract_list_text(std::span<const std::uint8_t> reply) {
  // A Status tests true when there is no error, so this branch runs when the node answered one.
  if (auto error = parse_error_response(reply); !error) return fail(error.error());
  if (!is_valid_utf8(reply)) return fail(std::string(kNotUtf8));
  return as_text(reply);
}

// The single-contract reply as checked text: the UTF-8 test comes first, so an error reply
// that is not UTF-8 is refused as such rather than quoted with its bytes replaced.
Result<std::string_view> single_contract_text(std::span<const std::uint8_t> reply) {
  if (!is_valid_utf8(reply)) return fail(std::string(kNotUtf8));
  if (auto error = parse_error_response(reply); !error) return fail(error.error());
  return as_text(reply);
}

// Calls `visit` with every line of `text`, trimmed.
template <typename Visit>
void for_each_trimmed_line(std::string_view text, Visit&& visit) {
  // The last piece is visited even without a final line feed, and a text that ends in one gives an
  // extra empty line: "a\n" visits "a" and then "". That does no harm, as an empty line is no
  // header and holds no "=".
  while (true) {
    const std::size_t end = text.find('\n');
    visit(trim_white_space(text.substr(0, end)));
    if (end == std::string_view::npos) return;
    text.remove_prefix(end + 1);
  }
}

// One character beyond the prefix is enough, and the colon itself can be it: "contract_:" has 10
// characters and passes, "contract_" has 9 and fails.
bool is_block_header(std::string_view line) {
  return line.size() >= kHeaderStart.size() + 1 && line.starts_with(kHeaderStart) && line.ends_with(':');
}

void put_field(ContractFields& fields, std::string_view line) {
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return;
  // Only the first "=" cuts, so "a = b=c" stores "b=c" under "a".
  fields.insert_or_assign(std::string(trim_white_space(line.substr(0, equals))),
                          std::string(trim_white_space(line.substr(equals + 1))));
}

std::string optional_field(const ContractFields& fields, const std::string& key) {
  const auto found = fields.find(key);
  return found == fields.end() ? std::string() : found->second;
}

}  // namespace

std::optional<std::uint64_t> parse_contract_number(std::string_view text) {
  auto value = parse_decimal<std::uint64_t>(text);
  if (!value) return std::nullopt;
  return *value;
}

Result<std::string> required_contract_field(const ContractFields& fields, std::string_view key) {
  const auto found = fields.find(std::string(key));
  if (found == fields.end()) return fail("Loan contract response is missing " + std::string(key) + ".");
  return found->second;
}

Result<std::uint64_t> parse_contract_u64(const ContractFields& fields, std::string_view key) {
  auto text = required_contract_field(fields, key);
  if (!text) return fail(text.error());
  auto value = parse_contract_number(*text);
  if (!value) return fail("Loan contract response has invalid " + std::string(key) + ".");
  return *value;
}

Result<LoanContractView> loan_contract_view(ContractFields fields) {
  LoanContractView view;
  // Payments must be numbered from 1 without a gap: with payment_1_txid and payment_3_txid
  // present, the loop stops at 2 and the third is not listed. A missing amount, payee or date
  // gives an empty text, not an error.
  for (std::uint64_t n = 1;; ++n) {
    const std::string prefix = "payment_" + std::to_string(n) + "_";
    const auto txid = fields.find(prefix + "txid");
    if (txid == fields.end()) break;
    // Moving the txid out is possible because the map was taken by value; nothing below reads the
    // payment keys again.
    view.payments.push_back(LoanPaymentHistoryView{std::move(txid->second), optional_field(fields, prefix + "amount"),
                                                   optional_field(fields, prefix + "payee"),
                                                   optional_field(fields, prefix + "date")});
  }

  // The required keys in their checking order; the first failure is the answer.
  std::optional<std::string> error;
  // These helpers do nothing once an error is set, so the order of the calls below decides which
  // key the message names.
  auto text = [&](std::string_view key, std::string& out) {
    if (error) return;
    auto value = required_contract_field(fields, key);
    if (!value) error = value.error();
    else out = std::move(*value);
  };
  auto number = [&](std::string_view key) -> std::uint64_t {
    if (error) return 0;
    auto value = parse_contract_u64(fields, key);
    if (!value) error = value.error();
    return value.value_or(0);
  };
  // The value passes through a number and back, so "+007" is stored as "7".
  auto amount = [&](std::string_view key, std::string& out) {
    const std::uint64_t value = number(key);
    if (!error) out = std::to_string(value);
  };

  text("contract", view.contract);
  text("status", view.status);
  // The record's fields are narrower than the node's numbers; the low bits are kept.
  view.start_timestamp = static_cast<std::uint32_t>(number("start_timestamp"));
  text("lender", view.lender);
  text("borrower", view.borrower);
  text("coin_loaned", view.loan_asset);
  amount("loaned_count_atomic", view.loan_amount);
  text("collateral", view.collateral);
  amount("collateral_count_atomic", view.collateral_amount);
  text("payment_type", view.payment_period);
  view.payment_number = static_cast<std::uint8_t>(number("number_of_payments"));
  amount("payment_value_atomic", view.payment_amount);
  view.grace_period = static_cast<std::uint8_t>(number("max_late_payments"));
  amount("max_late_value_atomic", view.max_late_value);
  amount("total_value_paid_atomic", view.confirmed_paid);
  amount("pending_value_atomic", view.pending_paid);
  amount("remaining_balance_atomic", view.remaining_balance);
  amount("remaining_after_pending_atomic", view.remaining_after_pending);
  if (error) return fail(std::move(*error));
  return view;
}

Result<std::vector<LoanContractView>> parse_contract_list(std::span<const std::uint8_t> reply) {
  auto text = contract_list_text(reply);
  if (!text) return fail(text.error());

  std::vector<LoanContractView> contracts;
  // Stays empty until the first header, so lines before it are ignored and a text without headers
  // gives an empty list, not an error.
  std::optional<ContractFields> open;
  std::optional<std::string> error;
  auto close_block = [&] {
    if (!open || error) return;
    auto view = loan_contract_view(std::move(*open));
    // Moving the map out leaves the optional engaged; the reset is what marks that no block is
    // open.
    open.reset();
    if (!view) error = view.error();
    else contracts.push_back(std::move(*view));
  };
  for_each_trimmed_line(*text, [&](std::string_view line) {
    // The walk has no early exit, so lines after an error are passed over one by one.
    if (error) return;
    if (is_block_header(line)) {
      close_block();
      open.emplace();
      open->reserve(kUsualContractKeys);
    } else if (open) {
      put_field(*open, line);
    }
  });
  // A block is otherwise closed by the next header, and the last one has none after it.
  close_block();
  if (error) return fail(std::move(*error));
  return contracts;
}

Result<ContractFields> parse_single_contract_fields(std::span<const std::uint8_t> reply) {
  auto text = single_contract_text(reply);
  if (!text) return fail(text.error());
  ContractFields fields;
  // Blocks are not told apart here: if the text held two, their keys would share one map.
  for_each_trimmed_line(*text, [&](std::string_view line) { put_field(fields, line); });
  return fields;
}

}  // namespace qv
