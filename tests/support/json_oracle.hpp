// The general JSON reader (the ordered parse of `Json` itself) as the oracle of the project's
// readers, for tests and fuzz targets: what it makes of a text, and an equality that sees
// number kinds and key order. Its cost is the square of an object's key count, so only short
// texts are compared with it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "common/result.hpp"

namespace qv::testing {

// The document, or the reader's description of the fault without its exception tag.
inline Result<Json> general_reader(std::string_view text) {
  try {
    return Json::parse(text);
  } catch (const Json::exception& error) {
    const std::string what = error.what();
    return fail(what.substr(what.find("] ") + 2));
  }
}

// The same value at every level, number kinds and the order of members included.
inline bool same_json_exactly(const Json& left, const Json& right) {
  if (left.type() != right.type() || left.size() != right.size()) return false;
  if (left.is_object()) {
    for (auto l = left.begin(), r = right.begin(); l != left.end(); ++l, ++r) {
      if (l.key() != r.key() || !same_json_exactly(*l, *r)) return false;
    }
    return true;
  }
  if (left.is_array()) {
    for (std::size_t i = 0; i < left.size(); ++i) {
      if (!same_json_exactly(left[i], right[i])) return false;
    }
    return true;
  }
  return left == right;
}

// Levels of arrays and objects (a scalar is 0).
inline std::size_t json_depth(const Json& value) {
  std::size_t deepest = 0;
  if (!value.is_structured()) return 0;
  for (const Json& item : value) deepest = std::max(deepest, json_depth(item));
  return deepest + 1;
}

}  // namespace qv::testing
