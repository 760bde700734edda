// The page's call as the bridge script sends it: the JSON text
//   {"command":"<name>","payload":<argument object>}
//
// The message may carry a wallet key or a private key, so it is read by a parser of its
// own rather than the general JSON reader, whose growing token buffer leaves freed copies of
// every string behind: each string here is decoded into a buffer reserved at its final size
// and moved, never copied, into the document; objects are filled by `JsonObjectBuilder`
// (`common/json_parse.hpp`), whose members move as it grows, and which finds repeated keys
// through an index, so the cost stays linear in the text. Once the call is over the
// document's strings are wiped before it is released (the payload is a `WipingJson`); secret
// arguments have already been moved out into `SecretString`. A message that is refused
// part-way wipes every string it had decoded before the refusal.
//
// Nesting is capped before anything is decoded into a value: a payload deeper than
// `kMaximumArgumentDepth` levels is refused, so no outside text can drive the recursion of
// the parser, the decoders or the destructor.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "common/result.hpp"
#include "common/secret.hpp"
#include "common/wiping_json.hpp"

namespace qv {

inline constexpr std::size_t kMaximumArgumentDepth = 64;

struct BridgeCall {
  std::string command;
  WipingJson payload = WipingJson::object();  // an empty object when the message has none
};

// Parses one message. Refusals: "Command message is not valid JSON.", "Command message must
// be an object with a command name.", "Command arguments are nested deeper than 64 levels."
Result<BridgeCall> parse_bridge_message(std::string_view text);

// Parses a JSON document into the same wiping-friendly buffers, nesting capped at
// `maximum_depth` levels (a scalar is level 0, the items of a top-level array level 1).
Result<Json> parse_json_capped(std::string_view text, std::size_t maximum_depth);

// The answer as the bridge script reads it: {"ok":true,"value":<answer text>} or
// {"ok":false,"error":"<text>"}. The answer may hold keys: the envelope is written in the
// wiping type into a buffer reserved at its final size (never regrown, so no freed copy is
// left behind), and so is the lossy UTF-8 form of a text that is not UTF-8 (the web engine
// drops such text), which is wiped once copied in.
SecretString answer_envelope(const Result<SecretString>& answer);

}  // namespace qv
