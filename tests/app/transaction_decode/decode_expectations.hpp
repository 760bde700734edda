// Shared checks of the decoder tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/transaction_decode/payload_builder.hpp"
#include "common/json.hpp"
#include "wallet_app/transaction_decode/transaction_decode.hpp"

namespace qv::test {

// `text` filled with spaces to `width`, as a padded field decodes.
inline std::string pad(std::string_view text, std::size_t width) {
  std::string out(text);
  out.resize(width, ' ');
  return out;
}

// Decodes `payload` and checks that the document equals `expected` key for key, in the
// same order (the text forms are compared, so order counts). Answers the decoded value.
inline Json expect_document(const std::vector<std::uint8_t>& payload, const Json& expected) {
  const Result<Json> decoded = decode_transaction_json(payload);
  EXPECT_TRUE(decoded) << (decoded ? std::string() : decoded.error());
  if (!decoded) return Json();
  EXPECT_EQ(decoded->dump(), expected.dump());
  return *decoded;
}

// The error text of decoding `payload`, or a marker when it decoded.
inline std::string decode_error(const std::vector<std::uint8_t>& payload) {
  const Result<Json> decoded = decode_transaction_json(payload);
  return decoded ? std::string("<decoded>") : decoded.error();
}

}  // namespace qv::test
