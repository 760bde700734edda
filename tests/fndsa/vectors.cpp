/*
 * Loads the JSON file of known answers from QV_TEST_DATA_DIR and decodes its hexadecimal fields
 * into byte vectors that callers share by const reference.
 */
#include "vectors.hpp"

#include <fstream>
#include <stdexcept>

#include "common/hex.hpp"

namespace qv::test {

std::vector<std::uint8_t> unhex(const std::string& text) {
  auto bytes = qv::hex_decode(text);
  if (!bytes) throw std::runtime_error("bad hexadecimal in the vectors: " + bytes.error());
  return *bytes;
}

const Vectors& fndsa_vectors() {
  // A static local is parsed on the first call, and concurrent first calls wait for it. If parsing
  // throws, the next call tries again.
  static const Vectors vectors = [] {
    std::ifstream in(std::string(QV_TEST_DATA_DIR) + "/fn-dsa-512.json");
    if (!in) throw std::runtime_error("cannot open fn-dsa-512.json");
    const nlohmann::json json = nlohmann::json::parse(in);
    Vectors v;
    for (const auto& key : json.at("keys")) {
      v.keys.push_back({unhex(key.at("sk")), unhex(key.at("vk"))});
    }
    for (const auto& sig : json.at("signatures")) {
      // Values are matched to members by position, so their order must follow the struct
      // declaration.
      v.signatures.push_back({sig.at("key").get<std::size_t>(), unhex(sig.at("msg")), unhex(sig.at("sig")),
                              sig.at("sq_norm").get<std::uint64_t>()});
    }
    for (const auto& reject : json.at("rejects")) {
      v.rejects.push_back({reject.at("key").get<std::size_t>(), unhex(reject.at("msg")), unhex(reject.at("sig")),
                           reject.at("why").get<std::string>()});
    }
    v.details = json.at("details");
    return v;
  }();
  return vectors;
}

}  // namespace qv::test
