// The one JSON type of the project. Objects keep insertion order, which is the key order of
// every document the wallet writes; plain nlohmann::json would sort keys. Their members are a
// plain vector searched by scanning, so outside text is read by `parse_json`
// (`common/json_parse.hpp`), not by `Json::parse`.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace qv {

using Json = nlohmann::ordered_json;

// Pretty form with two-space indentation, used for every JSON file the back end writes.
inline std::string to_pretty_json(const Json& value) { return value.dump(2); }

}  // namespace qv
