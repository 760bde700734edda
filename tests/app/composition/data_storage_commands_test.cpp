/*
 * Tests the composing of data storage transactions, which either create a storage key (type 100)
 * or write a typed value under one (types 101 to 112). A builder call yields signed JSON holding
 * the record twice, flat and nested under a wrapper key, and the tests rebuild the hashed text by
 * hand to pin its exact form. Broadcasting composes the record again, and the fixed clock makes
 * both compositions share a hash, so the node's decoded record can be checked against the earlier
 * JSON. Other cases pin the order of the checks, the error texts and the saved files.
 */
#include "wallet_app/commands_transactions/storage/data_storage_commands.hpp"

#include <gtest/gtest.h>

#include "app/composition/composition_fixture.hpp"
#include "common/hex.hpp"
#include "common/skein.hpp"
#include "standalone_tools/transaction_creator.hpp"
#include "wallets/wallet.hpp"
#include "wallet_app/commands_transactions/unbroadcast/unbroadcast_store.hpp"

namespace qv {
namespace {

using testing::CompositionTest;

// 64 hex digits, the text of a 32-byte hash.
const std::string kStorageKey(64, 'a');
// Field keys are padded with spaces to 50 characters: 6 for the name and 44 spaces.
const std::string kFieldKey = "colour" + std::string(44, ' ');

class DataStorageCommands : public CompositionTest {
 protected:
  // The defaults are the lowest accepted value fee and no predecessor. The fee comes before the
  // previous hash here, the reverse of the builder's order.
  Result<Json> write(const std::string& type, const std::string& value, const std::string& fee = "100000000",
                     const std::string& previous = "") {
    return build_data_storage_json(state, std::nullopt, "write_value", type, kStorageKey, "colour", value, previous,
                                   fee);
  }

  // The signed JSON with the per-run texts (signer, hash, signature) masked, nested record
  // included.
  std::string masked(Json json) const {
    // The wrapper's name differs per value kind, so the nested record is found by its shape: an
    // object with an address. The JSON is taken by value, which leaves the caller's copy unmasked
    // for later hash and signature checks.
    for (auto& [key, nested] : json.items()) {
      if (nested.is_object() && nested.contains("address")) nested["address"] = "<signer>";
    }
    return testing::masked_compact_text(std::move(json), "address");
  }

  // "signature" verifies "hash" under the wallet's public key.
  void expect_signed_by_wallet(const Json& json) const {
    const auto hash = hex_decode(json["hash"].get<std::string>());
    const auto signature = hex_decode(json["signature"].get<std::string>());
    const auto key = hex_decode(wallet.wallet.public_key);
    // Stops before an undecodable text is dereferenced. A fatal assertion leaves this helper but
    // not the test that called it.
    ASSERT_TRUE(hash && signature && key);
    EXPECT_TRUE(Wallet::verify_signature(*hash, *signature, *key));
  }

  // The node decoded the record it was sent, its hash is the JSON's and the signature
  // verifies. (The decoded record writes every value in its own form, so the record is
  // compared through the hash, which covers every field exactly.)
  void expect_value_verified(const Json& json) const {
    // Looks at the latest request, because a test may broadcast many values through the same node.
    const auto requests = node.requests();
    ASSERT_FALSE(requests.empty());
    const testing::RecordedRequest& request = requests.back();
    EXPECT_EQ(request.code, 8);
    ASSERT_TRUE(request.broadcast.has_value());
    ASSERT_TRUE(request.broadcast->decoded()) << request.broadcast->decode_error;
    EXPECT_EQ(request.broadcast->recomputed_hash, json["hash"]);
    EXPECT_TRUE(request.broadcast->signature_valid);
    EXPECT_EQ(request.broadcast->unsigned_record["txtype"], json["txtype"]);
  }
};

// The mode is trimmed and its case ignored. The type, storage key and previous hash given here are
// all malformed, yet creating a key succeeds because it does not use them.
TEST_F(DataStorageCommands, AStorageKeyCarriesItsRecordFlatAndNestedAndTheNodeVerifiesIt) {
  node.set_reply_text(8, " stored \n");
  const auto json = build_data_storage_json(state, std::nullopt, " CREATE_KEY", "??", "x", "", "", "zz", "50000000000");
  ASSERT_TRUE(json) << json.error();
  EXPECT_EQ(masked(*json), R"({"txtype":100,"timestamp":1700000000,"address":"<signer>","txfee":50000000000,)"
                           R"("hash":"<hash>","unsigned_storagekey":{"txtype":100,"time":1700000000,)"
                           R"("address":"<signer>","txfee":50000000000},"signature":"<signature>"})");
  EXPECT_EQ((*json)["address"], wallet.wallet.short_address);
  EXPECT_EQ((*json)["unsigned_storagekey"]["address"], wallet.wallet.short_address);
  // The hashed text names its time "time", as the nested record does, while the flat JSON says
  // "timestamp". Changing the key order or a name here would change the hash.
  const std::string hashed = R"({"txtype":100,"time":1700000000,"address":")" + wallet.wallet.short_address +
                             R"(","txfee":50000000000})";
  EXPECT_EQ((*json)["hash"], skein_256_hash_data(std::string_view(hashed)));
  expect_signed_by_wallet(*json);

  // The short mode name and a fee with a plus sign and spaces describe the same record, so the
  // transaction id must equal the hash built above. The reply is trimmed before it is returned.
  const auto sent = wait_for_task(broadcast_data_storage_transaction(state, std::nullopt, node.address(), "key", "", "",
                                                                     "", "", "", " +50000000000 "));
  ASSERT_TRUE(sent) << sent.error();
  EXPECT_EQ(sent->response, "stored");
  EXPECT_EQ(sent->txid, (*json)["hash"]);
  expect_node_verified(*json);
}

TEST_F(DataStorageCommands, TheModeIsJudgedFirstAndTheStorageKeyFeeAfterTheWallet) {
  // Pairs each spelling with whether it creates a key; for unknown spellings the flag is not read.
  const std::pair<const char*, bool> modes[] = {{" create_storage ", true}, {"Key", true},  {"WRITE", false},
                                                {"value", false},          {"create-key", false}, {"createkey", false},
                                                {"", false}};
  for (const auto& [mode, creates_key] : modes) {
    // One set of arguments serves both modes: the value fields are valid for a write, and the fee
    // is the key minimum, which also exceeds the lower minimum for values.
    const auto json = build_data_storage_json(state, std::nullopt, mode, "bool", kStorageKey, "k", "yes", "",
                                              "50000000000");
    // The views compare characters; comparing the bare pointers would compare addresses.
    const bool known = std::string_view(mode) != "create-key" && std::string_view(mode) != "createkey" &&
                       std::string_view(mode) != "";
    if (!known) {
      EXPECT_EQ(json.error(), kDataStorageModeText) << mode;
    } else {
      ASSERT_TRUE(json) << mode << json.error();
      EXPECT_EQ((*json)["txtype"], creates_key ? 100 : 101) << mode;
    }
  }
  const auto key = [&](const char* fee) {
    return build_data_storage_json(state, std::nullopt, "key", "", "", "", "", "", fee);
  };
  // One unit below the minimum of 50000000000.
  EXPECT_EQ(key("49999999999").error(),
            "Storage key transaction fee is below the minimum required fee of 50000000000.");
  // 5e10 equals the minimum as a number, but fees are read as plain digits, so the exponent form
  // is refused.
  EXPECT_EQ(key("5e10").error(), "Storage key fee must be an unsigned atomic value.");

  // With no wallet loaded, each call below has at least two things wrong, and the error returned
  // shows which check runs first.
  ASSERT_TRUE(lock_wallet(state));
  // A broadcast judges the mode before it looks for a wallet.
  EXPECT_EQ(wait_for_task(broadcast_data_storage_transaction(state, std::nullopt, "", "nope", "", "", "", "", "", ""))
                .error(),
            kDataStorageModeText);
  // With a valid mode the missing wallet is reported, ahead of the unreadable fee "x".
  EXPECT_EQ(wait_for_task(broadcast_data_storage_transaction(state, std::nullopt, "", "key", "", "", "", "", "", "x"))
                .error(),
            "No wallet is loaded.");
  // A save differs: it needs the active wallet's address before it composes, so the missing wallet
  // hides the bad mode.
  EXPECT_EQ(save_data_storage_transaction(state, std::nullopt, "nope", "", "", "", "", "", "").error(),
            "No wallet is loaded.");
  EXPECT_EQ(node.connection_count(), 0u);
}

// Each kind's value in the flat JSON, in the nested record and in the hashed compact text.
TEST_F(DataStorageCommands, EveryValueKindTakesItsThreeForms) {
  // The largest unsigned and smallest signed 128-bit values, 2^128 - 1 and -2^127, kept as text
  // because JSON integers here do not reach that far.
  const std::string u128_max = "340282366920938463463374607431768211455";
  const std::string i128_min = "-170141183460469231731687303715884105728";
  // The last three members are JSON texts, so quotes count: "\"0\"" is a JSON string and "0" a
  // number.
  struct Case {
    std::string type;
    std::string value;
    int txtype;
    std::string wrapper;
    std::string flat;
    std::string nested;
    std::string hashed;
  };
  // The limits of each kind and its alternative type names. Input is normalised first: "+0255"
  // becomes 255 and "-0" becomes 0. Signed values are strings in both JSON forms. A u128 is a
  // string in the flat form, but nested it is a number up to 18446744073709551615 and a string
  // from 18446744073709551616 on. The hashed text has bare digits in every case.
  const Case cases[] = {
      {"bool", "YES", 101, "unsigned_storagebool", "true", "true", "true"},
      {"bool", " 0 ", 101, "unsigned_storagebool", "false", "false", "false"},
      {" U8 ", "+0255", 102, "unsigned_storageu8", "255", "255", "255"},
      {"16bit", "65535", 103, "unsigned_storageu16", "65535", "65535", "65535"},
      {"u32", "4294967295", 104, "unsigned_storageu32", "4294967295", "4294967295", "4294967295"},
      {"64BIT", " +18446744073709551615 ", 105, "unsigned_storageu64", "18446744073709551615", "18446744073709551615",
       "18446744073709551615"},
      {"128bit", "18446744073709551615", 106, "unsigned_storageu128", "\"18446744073709551615\"",
       "18446744073709551615", "18446744073709551615"},
      {"u128", "18446744073709551616", 106, "unsigned_storageu128", "\"18446744073709551616\"",
       "\"18446744073709551616\"", "18446744073709551616"},
      {"u128", u128_max, 106, "unsigned_storageu128", "\"" + u128_max + "\"", "\"" + u128_max + "\"", u128_max},
      {"i8", "-128", 108, "unsigned_storagei8", "\"-128\"", "\"-128\"", "-128"},
      {"signed8", "-0", 108, "unsigned_storagei8", "\"0\"", "\"0\"", "0"},
      {"i16", "+00032767", 109, "unsigned_storagei16", "\"32767\"", "\"32767\"", "32767"},
      {"signed32", "-2147483648", 110, "unsigned_storagei32", "\"-2147483648\"", "\"-2147483648\"", "-2147483648"},
      {"i64", "-9223372036854775808", 111, "unsigned_storagei64", "\"-9223372036854775808\"",
       "\"-9223372036854775808\"", "-9223372036854775808"},
      {"Signed128", i128_min, 112, "unsigned_storagei128", "\"" + i128_min + "\"", "\"" + i128_min + "\"", i128_min},
  };
  for (const Case& c : cases) {
    // Names the failing row by type and value, since several rows share a type.
    SCOPED_TRACE(c.type + " " + c.value);
    const auto json = write(c.type, c.value);
    ASSERT_TRUE(json) << json.error();
    EXPECT_EQ((*json)["txtype"], c.txtype);
    EXPECT_EQ(*compact_json_text((*json)["value"]), c.flat);
    ASSERT_TRUE(json->contains(c.wrapper));
    EXPECT_EQ(*compact_json_text((*json)[c.wrapper]["value"]), c.nested);
    // Written out by hand because dumping the nested record would not do: wherever its value is a
    // quoted string, the hashed text still has the bare number.
    const std::string hashed = R"({"txtype":)" + std::to_string(c.txtype) + R"(,"time":1700000000,"storagekey":")" +
                               kStorageKey + R"(","key":")" + kFieldKey + R"(","value":)" + c.hashed +
                               R"(,"address":")" + wallet.wallet.short_address + R"(","txfee":100000000})";
    EXPECT_EQ((*json)["hash"], skein_256_hash_data(std::string_view(hashed)));
    // Pins the whole layout: the nested record stands between the hash and the signature and
    // repeats the flat fields, with "time" for "timestamp" and its own form of the value.
    EXPECT_EQ(masked(*json), R"({"txtype":)" + std::to_string(c.txtype) +
                                 R"(,"timestamp":1700000000,"storagekey":")" + kStorageKey + R"(","key":")" +
                                 kFieldKey + R"(","value":)" + c.flat +
                                 R"(,"address":"<signer>","txfee":100000000,"hash":"<hash>",")" + c.wrapper +
                                 R"(":{"txtype":)" + std::to_string(c.txtype) + R"(,"time":1700000000,"storagekey":")" +
                                 kStorageKey + R"(","key":")" + kFieldKey + R"(","value":)" + c.nested +
                                 R"(,"address":"<signer>","txfee":100000000},"signature":"<signature>"})");

    // The hash of that text is what was signed.
    expect_signed_by_wallet(*json);

    // What the payload writer reads from the nested record is the value that was hashed.
    auto bytes = create_transaction_bytes(*json);
    // This shows that the payload can be written; the comparison of its contents is made through
    // the node's recomputed hash below.
    ASSERT_TRUE(bytes) << bytes.error();
    // Composes the value afresh. The signature differs from the one above, but the hash does not,
    // as the clock stands still.
    ASSERT_TRUE(wait_for_task(broadcast_data_storage_transaction(state, std::nullopt, node.address(), "write", c.type,
                                                                 kStorageKey, "colour", c.value, "", "100000000")));
    expect_value_verified(*json);
  }
}

TEST_F(DataStorageCommands, AStringValueIsPaddedTo180AndNamesItsPredecessor) {
  const std::string text = "a\tb\x01" + std::string(176, 'c');  // 180 characters, two of them controls
  // A previous hash of 0, even with spaces around it, stands for no predecessor and is written as
  // 64 zeros.
  const auto json = write("STRING", text, "100000000", " 0 ");
  ASSERT_TRUE(json) << json.error();
  // The limit of 180 counts characters before escaping. Written out, this text takes 186: the tab
  // becomes two characters and the control byte six.
  const std::string escaped = R"(a\tb\u0001)" + std::string(176, 'c');
  const std::string zeros(64, '0');
  // Strings use the wrapper name "unsigned_storage" without a kind suffix, and they alone carry
  // "previous", placed between the address and the fee.
  EXPECT_EQ(masked(*json), R"({"txtype":107,"timestamp":1700000000,"storagekey":")" + kStorageKey + R"(","key":")" +
                               kFieldKey + R"(","value":")" + escaped + R"(","address":"<signer>","previous":")" +
                               zeros + R"(","txfee":100000000,"hash":"<hash>","unsigned_storage":{"txtype":107,)"
                               R"("time":1700000000,"storagekey":")" + kStorageKey + R"(","key":")" + kFieldKey +
                               R"(","value":")" + escaped + R"(","address":"<signer>","previous":")" + zeros +
                               R"(","txfee":100000000},"signature":"<signature>"})");
  const std::string hashed = R"({"txtype":107,"time":1700000000,"storagekey":")" + kStorageKey + R"(","key":")" +
                             kFieldKey + R"(","value":")" + escaped + R"(","address":")" +
                             wallet.wallet.short_address + R"(","previous":")" + zeros + R"(","txfee":100000000})";
  EXPECT_EQ((*json)["hash"], skein_256_hash_data(std::string_view(hashed)));
  expect_signed_by_wallet(*json);

  // Two letters and 178 spaces make up the 180 characters, and the upper-case predecessor is
  // stored in lower case.
  const auto short_text = write("string", "hi", "100000000", std::string(64, 'B'));
  ASSERT_TRUE(short_text) << short_text.error();
  EXPECT_EQ((*short_text)["value"], "hi" + std::string(178, ' '));
  EXPECT_EQ((*short_text)["previous"], std::string(64, 'b'));

  // The predecessor is empty here but was " 0 " above. The hash check that follows passes only if
  // both become the same 64 zeros.
  ASSERT_TRUE(wait_for_task(broadcast_data_storage_transaction(state, std::nullopt, node.address(), "write", "string",
                                                               kStorageKey, "colour", text, "", "100000000")));
  expect_value_verified(*json);

  // The value's message comes before the previous hash's; other kinds never read it.
  EXPECT_EQ(write("string", std::string(181, 'x'), "100000000", "zz").error(),
            write("string", std::string(181, 'x')).error());
  // With a valid text, the malformed predecessor is itself enough to fail the build.
  EXPECT_FALSE(write("string", "ok", "100000000", "zz"));
  // The same malformed predecessor does not disturb a u8, whose record has no such field.
  const auto other = write("u8", "1", "100000000", "zz");
  ASSERT_TRUE(other) << other.error();
  EXPECT_FALSE(other->contains("previous"));
}

// The checks run in this order: storage key, field key, fee, value type, value.
TEST_F(DataStorageCommands, ValueChecksComeInTheirOrder) {
  struct Case {
    std::string type;
    std::string storage_key;
    std::string field_key;
    std::string value;
    std::string fee;
    std::string error;
  };
  const std::string bad_type = std::string(kStorageValueTypeText);
  // The early rows are wrong in several fields at once, and each repairs the field the row before
  // it failed on, so the error proves which check came first. The first row, for instance, has a
  // bad key, fee and type but reports the key. The later rows are valid up to the value, which
  // mostly lies one step outside its range, such as 256 for a u8 or 128 for an i8.
  const Case cases[] = {
      {"int", "abc", "", "x", "x", "Invalid storage key hash: Odd number of digits"},
      {"int", std::string(62, 'a'), "", "x", "x", "Storage key hash must be a 32-byte hexadecimal value."},
      {"int", kStorageKey, "", "x", "x", "Storage field key cannot be empty."},
      {"int", kStorageKey, std::string(51, 'k'), "x", "x", "Storage field key cannot exceed 50 characters."},
      {"int", kStorageKey, "k\xc3\xa9", "x", "x", "Storage field key must contain ASCII characters only."},
      {"int", kStorageKey, "k", "x", "x", "Storage value fee must be an unsigned atomic value."},
      {"int", kStorageKey, "k", "x", "99999999",
       "Storage value transaction fee is below the minimum required fee of 100000000."},
      {"int", kStorageKey, "k", "x", "100000000", bad_type},
      {"signed", kStorageKey, "k", "1", "100000000", bad_type},
      {"", kStorageKey, "k", "1", "100000000", bad_type},
      {"u 8", kStorageKey, "k", "1", "100000000", bad_type},
      {"bool", kStorageKey, "k", "maybe", "100000000", "Storage bool value must be true or false."},
      {"u8", kStorageKey, "k", "256", "100000000", "Storage u8 value must be between 0 and 255."},
      {"u16", kStorageKey, "k", "65536", "100000000", "Storage u16 value must be between 0 and 65535."},
      {"u32", kStorageKey, "k", "4294967296", "100000000", "Storage u32 value must be between 0 and 4294967295."},
      {"u64", kStorageKey, "k", "-1", "100000000", "Storage u64 value must be an unsigned atomic value."},
      {"u64", kStorageKey, "k", "18446744073709551616", "100000000", "Storage u64 value must be an unsigned atomic value."},
      {"u128", kStorageKey, "k", "340282366920938463463374607431768211456", "100000000",
       "Storage u128 value must be an unsigned 128-bit value."},
      {"i8", kStorageKey, "k", "128", "100000000", "Storage i8 value must be between -128 and 127."},
      {"i16", kStorageKey, "k", "-32769", "100000000", "Storage i16 value must be between -32768 and 32767."},
      {"i32", kStorageKey, "k", "2147483648", "100000000",
       "Storage i32 value must be between -2147483648 and 2147483647."},
      {"i64", kStorageKey, "k", "9223372036854775808", "100000000",
       "Storage i64 value must be a signed 64-bit value."},
      {"i128", kStorageKey, "k", "170141183460469231731687303715884105728", "100000000",
       "Storage i128 value must be a signed 128-bit value."},
      {"string", kStorageKey, "k", std::string(181, 's'), "100000000",
       "Storage string value cannot exceed 180 characters."},
  };
  for (const Case& c : cases) {
    // "value" is another name for the write mode, and the predecessor stays empty so that it
    // cannot cause the error.
    EXPECT_EQ(build_data_storage_json(state, std::nullopt, "value", c.type, c.storage_key, c.field_key, c.value, "",
                                      c.fee)
                  .error(),
              c.error)
        << c.type << " " << c.value;
  }
  EXPECT_EQ(node.connection_count(), 0u);

  // The new settings file takes effect at the next build, without reloading the wallet.
  use_gui_lines("");  // the wallet key is required: it is asked for before any field
  EXPECT_EQ(write("int", "x", "x").error(), "Wallet encryption key is required before signing.");
  // A known type gives the same answer as the unknown one above, so neither the type nor the value
  // was judged yet.
  EXPECT_EQ(write("u8", "x", "x").error(), "Wallet encryption key is required before signing.");
}

TEST_F(DataStorageCommands, ANodeErrorFailsTheBroadcastAndASaveIsListedReady) {
  // A reply can arrive intact and still report a failure. Its trimmed text becomes the error, with
  // no prefix added.
  node.set_reply_text(8, "  error: storage key not found \n");
  EXPECT_EQ(wait_for_task(broadcast_data_storage_transaction(state, std::nullopt, node.address(), "write", "u8",
                                                             kStorageKey, "k", "1", "", "100000000"))
                .error(),
            "error: storage key not found");
  // Here the exchange itself breaks off, so the error carries the broadcast prefix in front of the
  // cause.
  node.set_reply_scenario(testing::ReplyScenario::close_after_header);
  const auto failed = wait_for_task(broadcast_data_storage_transaction(state, std::nullopt, node.address(), "key", "",
                                                                       "", "", "", "", "50000000000"));
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("Data storage transaction broadcast failed: ")) << failed.error();

  // The broadcasts above have already reached the node, so the saves are measured against this
  // count and not against zero. For the same reason, and because two files are saved, the
  // fixture's check for a single saved file does not fit here.
  const std::size_t before = node.requests().size();
  const auto key = save_data_storage_transaction(state, std::nullopt, "key", "", "", "", "", "", "50000000000");
  ASSERT_TRUE(key) << key.error();
  const auto value = save_data_storage_transaction(state, std::nullopt, "write", "i128", kStorageKey, "k",
                                                   "-170141183460469231731687303715884105728", "", "100000000");
  ASSERT_TRUE(value) << value.error();
  EXPECT_EQ(node.requests().size(), before);
  EXPECT_EQ(key->file_name, (*key).transaction["hash"].get<std::string>() + ".json");
  EXPECT_EQ(testing::read_file_text(unbroadcast_folder() / key->file_name), key->transaction.dump(2));
  // The i128 minimum survives being parsed back because both JSON forms hold it as a string.
  EXPECT_EQ(Json::parse(testing::read_file_text(unbroadcast_folder() / value->file_name)).dump(),
            value->transaction.dump());

  const auto listed = list_unbroadcast_transactions(state);
  ASSERT_TRUE(listed) << listed.error();
  // The two records have different hashes, hence two files.
  ASSERT_EQ(listed->size(), 2u);
  // The order of the list is not relied on, so each item is checked against both type names.
  for (const auto& item : *listed) {
    EXPECT_EQ(item.status, "ready") << item.file_name;
    EXPECT_TRUE(item.can_broadcast);
    EXPECT_TRUE(item.type_name == "Data Storage Key" || item.type_name == "Data Storage I128") << item.type_name;
  }
}

}  // namespace
}  // namespace qv
