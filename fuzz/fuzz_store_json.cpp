// A store document on arbitrary bytes: the reader must make of the text what the general JSON
// reader makes of it (value, number kinds, key order, repeated keys, refusal and its text),
// within the nesting limit; where the one-pass pretty form answers, the reader and the writer
// must accept the text and give the same form; the UTF-8 check must agree with a walk code
// point by code point.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/json_parse.hpp"
#include "common/utf8.hpp"
#include "fuzz_check.hpp"
#include "support/json_oracle.hpp"
#include "wallet_app/commands_network_cache/store_files.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The validity check skips ASCII a word at a time; walking code point by code point agrees.
  bool walked = true;
  for (std::size_t at = 0; at < text.size() && walked;) {
    const auto code_point = qv::decode_utf8_code_point(text.substr(at));
    walked = code_point.has_value();
    if (walked) at += code_point->length;
  }
  qv::fuzzing::check(qv::is_valid_utf8(text) == walked);

  const auto document = qv::parse_json_document(text);
  // The general reader costs the square of an object's keys: short texts only.
  if (size <= 8192) {
    const auto read = qv::parse_json(text);
    const auto general = qv::testing::general_reader(text);
    qv::fuzzing::check(read.has_value() == general.has_value());
    if (read) {
      qv::fuzzing::check(qv::testing::same_json_exactly(*read, *general));
      // The store reader is the same reader within its nesting limit. Its only other refusal
      // is the nesting one, which also counts brackets after a NUL byte (where the reader
      // takes the text to end).
      if (document) {
        qv::fuzzing::check(qv::testing::same_json_exactly(*document, *read));
        qv::fuzzing::check(qv::testing::json_depth(*read) <= qv::kJsonDepthLimit);
      } else {
        qv::fuzzing::check(document.error() == "document nests arrays and objects deeper than " +
                                                   std::to_string(qv::kJsonDepthLimit) + " levels");
      }
    } else {
      qv::fuzzing::check(read.error() == general.error());
      qv::fuzzing::check(!document);
    }
  }

  const auto quick = qv::quick_pretty_json(text);
  if (!quick) return 0;
  qv::fuzzing::check(document.has_value());
  qv::fuzzing::check(qv::to_pretty_json(*document) == *quick);
  return 0;
}
