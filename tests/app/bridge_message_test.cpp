/*
 * Holds the bridge's message parsing to the general JSON reader: texts that Json::parse accepts
 * must give parse_json_capped the same value, while malformed texts and texts nested too deeply
 * each have their own fixed error. parse_bridge_message is then tested on whole messages, which it
 * splits into a command name and a payload with its own nesting allowance. The tests share no
 * state and need neither wallet nor node.
 */
#include "wallet_app/bridge_message.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace {

using namespace std::string_literals;

// The level count is the number of brackets around the inner text, which adds no level itself:
// nested(2) is [[1]].
std::string nested(std::size_t levels, std::string_view inner = "1") {
  return std::string(levels, '[') + std::string(inner) + std::string(levels, ']');
}

// The message parser must read everything the general JSON reader reads, the same way.
TEST(BridgeMessageTest, ReadsWhatTheJsonReaderReads) {
  for (const std::string& text : {
           R"({"a":1,"b":[true,false,null],"c":{"d":"e"}})"s,
           R"( { "n" : -0 , "f" : 3.0 , "e" : 1E+2 , "big" : 18446744073709551615, "neg": -9223372036854775808 } )"s,
           R"({"over":18446744073709551616,"tiny":1e-400})"s,
           R"(["\"\\\/\b\f\n\r\t","\u00e9\u20ac\ud83d\ude00","caf\u00C9","\u0000"])"s,
           "[\"caf\xc3\xa9 \xf0\x9f\x98\x80\"]"s,
           R"({"k":1,"k":2,"j":3})"s,
           "[]"s, "{}"s, "\"text\""s, "0"s, nested(64),
       }) {
    const auto parsed = parse_json_capped(text, 64);
    ASSERT_TRUE(parsed) << text << ": " << parsed.error();
    const Json expected = Json::parse(text);
    EXPECT_EQ(*parsed, expected) << text;
    EXPECT_EQ(parsed->dump(), expected.dump()) << text;  // key order and number kinds too
  }
}

TEST(BridgeMessageTest, RefusesWhatIsNotJsonAndCapsNesting) {
  for (const std::string& text : {
           ""s, " "s, "{"s, "[1,]"s, "{\"a\"}"s, "{\"a\":1,}"s, "01"s, "1."s, "-"s, "+1"s, ".5"s, "1e"s, "tru"s,
           "nul"s, "[1] 2"s, "\"a"s, "\"\\x\""s, "\"\\u12g4\""s, "\"\\ud800\""s, "\"\\udc00\""s,
           "\"\\ud800\\u0041\""s, "\"tab\there\""s, "\"\xff\""s, "\"\xc3\""s, "{1:2}"s, "\"\\"s,
       }) {
    const auto parsed = parse_json_capped(text, 64);
    ASSERT_FALSE(parsed) << testing::PrintToString(text);
    EXPECT_EQ(parsed.error(), "Command message is not valid JSON.") << testing::PrintToString(text);
  }
  // An object counts as a level just as an array does, so the object around 64 arrays makes 65 and
  // is refused like nested(65).
  for (const std::string& text : {nested(65), "{\"a\":" + nested(64) + "}", nested(200000)}) {
    EXPECT_EQ(parse_json_capped(text, 64).error(), "Command arguments are nested deeper than 64 levels.");
  }
}

TEST(BridgeMessageTest, SplitsTheCallIntoNameAndPayload) {
  const auto call = parse_bridge_message(R"({"command":"load_wallet","payload":{"walletKey":"k","walletPath":"p"}})");
  ASSERT_TRUE(call) << call.error();
  EXPECT_EQ(call->command, "load_wallet");
  EXPECT_EQ(call->payload->dump(), R"({"walletKey":"k","walletPath":"p"})");
  // A call without a payload gets an empty object, not null.
  EXPECT_EQ(*parse_bridge_message(R"({"command":"lock_wallet"})")->payload, Json::object());
  // The payload may be nested 64 levels below the message, no further.
  EXPECT_TRUE(parse_bridge_message(R"({"command":"c","payload":)" + nested(64) + "}"));
  // The message object itself is not counted: 64 payload levels make 65 in the whole text and
  // still pass, while 65 fail.
  EXPECT_EQ(parse_bridge_message(R"({"command":"c","payload":)" + nested(65) + "}").error(),
            "Command arguments are nested deeper than 64 levels.");
  for (const char* text : {R"({"payload":{}})", R"({"command":7})", R"(["lock_wallet"])", R"("lock_wallet")"}) {
    EXPECT_EQ(parse_bridge_message(text).error(), "Command message must be an object with a command name.") << text;
  }
}


}  // namespace
}  // namespace qv
