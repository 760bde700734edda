#include "common/wiping_json.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace qv {
namespace {

Json secret_document() {
  return Json::parse(R"({"walletKey":"short","list":[{"privateKey":"a long private key text of many bytes"}],"n":1})");
}

const std::string& text_at(const Json& document, const char* key) { return document.at(key).get_ref<const std::string&>(); }

TEST(WipingJsonTest, WipingOverwritesEveryStringInPlace) {
  Json document = secret_document();
  const std::string* short_text = &text_at(document, "walletKey");
  wipe_json_strings(document);
  EXPECT_EQ(&text_at(document, "walletKey"), short_text);  // the same buffer
  EXPECT_EQ(document["walletKey"], std::string(5, '\0'));
  EXPECT_EQ(document["list"][0]["privateKey"], std::string(37, '\0'));
  EXPECT_EQ(document["n"], 1);
}

// The holder moves the strings' buffers, so the value a holder gives up is the one it got.
TEST(WipingJsonTest, MovesBuffersNotBytes) {
  WipingJson first(secret_document());
  const std::string* key = &text_at(*first, "walletKey");
  WipingJson second(std::move(first));
  EXPECT_TRUE(first->is_null());
  EXPECT_EQ(&text_at(second.get(), "walletKey"), key);
  EXPECT_EQ(text_at(*second, "walletKey"), "short");

  Json out = second.release();
  EXPECT_TRUE(second->is_null());
  EXPECT_EQ(&text_at(out, "walletKey"), key);

  // A member moved out of a holder keeps its bytes (and is no longer the holder's to wipe);
  // what the holder still owns is wiped when it goes (the freed-block scan of
  // test_wiping_scan shows that).
  WipingJson holder(std::move(out));
  Json& kept = holder->at("list")[0]["privateKey"];
  std::string* private_text = &kept.get_ref<std::string&>();
  Json survivor = std::move(kept);  // nlohmann moves the heap string by pointer
  holder = WipingJson(Json::object());
  EXPECT_EQ(&survivor.get_ref<std::string&>(), private_text);
  EXPECT_EQ(survivor, "a long private key text of many bytes");
  holder = Json::array({"x"});
  EXPECT_EQ(holder->dump(), R"(["x"])");
  holder.wipe();
  EXPECT_EQ(holder.get()[0], std::string(1, '\0'));
  EXPECT_TRUE(WipingJson::object()->is_object());
}

}  // namespace
}  // namespace qv
