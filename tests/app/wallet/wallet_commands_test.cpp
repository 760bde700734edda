/*
 * Runs the wallet commands against real files and compares their answers and error texts word for
 * word. The fixture points HOME and the settings path into a folder of the test's own, so wallets
 * appear under home/gui-wallets and the network's name. One WalletState carries the session: a
 * successful create, import or load makes that wallet the active one, and the backup and signing
 * commands work on it. Save and open dialogs are answered by a stub zenity script, which has to be
 * in place before the command runs. Failing disk writes are tested apart from the fixture, on a
 * small private tmpfs.
 */
#include "wallet_app/commands_wallet/wallet_commands.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "codec/picture.hpp"
#include "common/base64.hpp"
#include "common/text.hpp"
#include "config/settings_location.hpp"
#include "decryption/images.hpp"
#include "encryption/images.hpp"
#include "support/stub_programs.hpp"
#include "wallet_app/commands_wallet/signing_parts.hpp"
#include "wallet_app/sync_commands.hpp"
#include "wallets/saved_wallet.hpp"
#include "support/file_text.hpp"
#include "support/private_mount.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;
using testing::read_file_text;
using testing::write_file_text;
using testing::ScopedEnvironment;
using testing::StubPrograms;

// Keeps the nine permission bits only. If stat fails, the zeroed struct gives 0, which matches
// none of the modes the tests expect.
mode_t mode_of(const fs::path& path) {
  struct stat status {};
  ::stat(path.c_str(), &status);
  return status.st_mode & 0777;
}

SecretString secret(std::string_view text) { return SecretString(text); }

// A temporary HOME, a settings file of the test's own, and stub dialog programs.
class WalletCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep test processes that run side by side out of each
    // other's folders. Process ids are reused, so anything an earlier run left under the same name
    // is removed first.
    folder_ = fs::temp_directory_path() / ("qv-wallet-commands-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "home");
    // Held in an optional so that a test can end the override early with reset().
    home_.emplace("HOME", (folder_ / "home").string());
    use_settings("");
  }
  void TearDown() override { fs::remove_all(folder_); }

  // May be called again in the middle of a test. Each call writes the whole file anew, so options
  // from an earlier call do not stay on.
  void use_settings(std::string_view gui_lines) {
    write_file_text(folder_ / "settings.ini", "[Paths]\n[GUI]\n" + std::string(gui_lines));
    set_settings_path(folder_ / "settings.ini");
  }

  fs::path testnet() const { return folder_ / "home" / "gui-wallets" / "testnet"; }

  // On failure the test is marked as failed and goes on with an empty view, so later checks in the
  // same test may fail as a consequence.
  WalletView create(const std::string& name, std::string_view key = "wallet key") {
    auto view = create_wallet(state_, "testnet", name, secret(key));
    EXPECT_TRUE(view) << view.error();
    return view ? *view : WalletView{};
  }

  fs::path folder_;
  std::optional<ScopedEnvironment> home_;
  WalletState state_;
};

TEST_F(WalletCommands, CreateListLoadAndShowTheActiveWallet) {
  // Blanks around the network name and its letter case do not matter. Listing also creates the
  // network's folder, as the check below shows before any wallet exists.
  const auto empty = list_wallets(" Testnet ");
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_TRUE(empty->empty());
  EXPECT_TRUE(fs::is_directory(testnet()));
  // Having no active wallet is a successful answer with nothing in it, not an error.
  EXPECT_EQ(active_wallet(state_).value(), std::nullopt);

  // The name and the key are both trimmed, and ".wallet" is added to the name: "  Savings "
  // becomes "Savings.wallet".
  const WalletView created = create("  Savings ", "  wallet key\n");
  EXPECT_EQ(created.wallet_name, "Savings.wallet");
  EXPECT_EQ(created.wallet_path, (testnet() / "Savings.wallet").string());
  // 44 hex digits stand for 22 bytes.
  EXPECT_EQ(created.short_address_hex.size(), 44u);
  EXPECT_TRUE(created.short_address_hex.ends_with("2e02"));
  EXPECT_EQ(created.vanity_address, std::nullopt);
  // The view shows the file's private_key field, which holds the encrypted key image and not the
  // key itself.
  EXPECT_EQ(created.private_key_image, SavedWallet::from_json(read_file_text(created.wallet_path))->private_key);
  EXPECT_EQ(mode_of(created.wallet_path), 0600u);

  const auto shown = active_wallet(state_);
  ASSERT_TRUE(shown && *shown);
  // Comparing the JSON forms covers all the fields they carry in one check.
  EXPECT_EQ(to_json(**shown), to_json(created));
  const auto listed = list_wallets("testnet");
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].wallet_name, "Savings.wallet");
  // Each network has a folder of its own, so the testnet wallet does not show up here.
  EXPECT_TRUE(list_wallets("mainnet")->empty());

  for (const char* again : {"Savings", "Savings.wallet"}) {
    // Both spellings lead to the same file, because the extension is added only where it is
    // absent.
    EXPECT_EQ(create_wallet(state_, "testnet", again, secret("k")).error(), "A wallet named Savings.wallet already exists.");
  }

  // The key with spaces opened a wallet created without them, and the reverse.
  const auto loaded = load_wallet(state_, "  " + created.wallet_path + "\t", secret("wallet key"));
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(to_json(*loaded), to_json(created));

  const WalletView other = create("Other");
  // Creating "Other" made it the active wallet. The failed load must leave it active and not end
  // the session.
  EXPECT_EQ(load_wallet(state_, created.wallet_path, secret("wrong key")).error(),
            "Wallet loading failed: Decryption of private key failed.");
  EXPECT_EQ((*active_wallet(state_))->wallet_name, "Other.wallet");

  fs::remove(other.wallet_path);
  const auto after_delete = active_wallet(state_);
  EXPECT_EQ((*after_delete)->short_address, other.short_address);
  // The address comes from the session, but the image is read from the wallet file, so only the
  // image disappears with the file.
  EXPECT_EQ((*after_delete)->private_key_image, std::nullopt);
  ASSERT_TRUE(lock_wallet(state_));
  EXPECT_EQ(active_wallet(state_).value(), std::nullopt);
}

TEST_F(WalletCommands, ListingKeepsWalletNamesOnlyInCaseInsensitiveOrder) {
  // A folder with a matching name is listed as well: the listing goes by name and not by what kind
  // of entry it is.
  fs::create_directories(testnet() / "old.wallet");
  // Of the eight entries, five are listed. The extension may be in any letter case, but ".wallet"
  // has no name in front of it, "x.wallet " ends in a blank and "notes.txt" has another extension.
  for (const char* name : {"b.wallet", "A.wallet", "a.wallet", "Savings.WALLET", "notes.txt", ".wallet", "x.wallet "}) {
    write_file_text(testnet() / name, "{}");
  }
  const auto listed = list_wallets("testnet");
  ASSERT_TRUE(listed) << listed.error();
  std::vector<std::string> names;
  for (const auto& item : *listed) {
    names.push_back(item.wallet_name);
    EXPECT_EQ(item.wallet_path, (testnet() / item.wallet_name).string());
  }
  ASSERT_EQ(names.size(), 5u);
  // These two names are equal when case is ignored, so either order is accepted for them.
  EXPECT_EQ((std::set<std::string>{names[0], names[1]}), (std::set<std::string>{"A.wallet", "a.wallet"}));
  // Plain byte order would put "Savings.WALLET" before "b.wallet", since capitals have lower
  // codes, so this order shows that case is ignored.
  EXPECT_EQ(std::vector<std::string>(names.begin() + 2, names.end()),
            (std::vector<std::string>{"b.wallet", "old.wallet", "Savings.WALLET"}));
}

TEST_F(WalletCommands, ArgumentsAreCheckedInOrderBeforeAnythingIsMade) {
  // Some calls hold several faults at once, and the expected message tells which check comes
  // first. The first three creations show it: blank key, then bad name, then unknown network.
  struct Case {
    std::function<std::string()> call;
    std::string message;
  };
  const std::string missing = (folder_ / "missing.wallet").string();
  // A folder given as a path gets a different answer from a missing file, because it does exist.
  // The signing key of 2560 hex digits is 1280 bytes, one short of the 1281 required. For a blank
  // key, the printable backup complains about the key before it looks for a wallet.
  const Case cases[] = {
      {[&] { return create_wallet(state_, "x", "a/b", secret(" ")).error(); }, "Wallet key cannot be empty."},
      {[&] { return create_wallet(state_, "x", "a/b", secret("k")).error(); },
       "Wallet name cannot contain folders or path separators."},
      {[&] { return create_wallet(state_, "x", "ok", secret("k")).error(); }, "Network must be testnet or mainnet."},
      {[&] { return list_wallets("").error(); }, "Network must be testnet or mainnet."},
      {[&] { return load_wallet(state_, " ", secret("")).error(); }, "Wallet path cannot be empty."},
      {[&] { return load_wallet(state_, "p", secret("\n")).error(); }, "Wallet key cannot be empty."},
      {[&] { return load_wallet(state_, missing, secret("k")).error(); }, "Wallet file was not found."},
      {[&] { return load_wallet(state_, folder_.string(), secret("k")).error(); },
       "Wallet loading failed: Wallet path did not exist"},
      {[&] { return import_private_key_wallet(state_, "x", "#", secret(""), secret("")).error(); },
       "Wallet key cannot be empty."},
      {[&] { return import_private_key_wallet(state_, "testnet", "k", secret("k"), secret("  ")).error(); },
       "Private key import failed: Private key cannot be empty."},
      {[&] { return import_private_key_wallet(state_, "testnet", "k", secret("k"), secret("xyz")).error(); },
       "Private key import failed: Invalid hex string for private key"},
      {[&] { return import_private_key_wallet(state_, "testnet", "k", secret("k"), secret(std::string(2560, 'a'))).error(); },
       "Private key import failed: Invalid FN-DSA signing key length. Expected 1281 bytes, got 1280 bytes."},
      {[&] { return import_private_key_image_wallet(state_, "testnet", "#", secret(" "), " ").error(); },
       "Wallet key cannot be empty."},
      {[&] { return import_private_key_image_wallet(state_, "testnet", "#", secret("k"), " ").error(); },
       "Private key image path cannot be empty."},
      {[&] { return import_private_key_image_wallet(state_, "testnet", "i", secret("k"), missing).error(); },
       "Private key image file was not found."},
      {[&] { return import_private_key_image_wallet(state_, "testnet", "i", secret("k"), folder_.string()).error(); },
       "Failed to read private key image: Is a directory (os error 21)"},
      {[&] { return backup_active_wallet_image(state_).error(); }, "No wallet is loaded."},
      {[&] { return printable_wallet_backup(state_, secret(" ")).error(); }, "Wallet encryption key cannot be empty."},
      {[&] { return printable_wallet_backup(state_, secret("k")).error(); }, "No wallet is loaded."},
  };
  // The calls run in order on one shared state_. The cases that expect "No wallet is loaded." rely
  // on every earlier call having failed without making a wallet active.
  for (const auto& c : cases) EXPECT_EQ(c.call(), c.message);
  EXPECT_FALSE(fs::exists(testnet() / "k.wallet"));
  EXPECT_FALSE(fs::exists(testnet() / "i.wallet"));

  // With neither HOME nor USERPROFILE set there is no folder to keep wallets under, so even a
  // valid network name gets an error.
  home_.reset();
  ScopedEnvironment no_home("HOME", std::nullopt);
  ScopedEnvironment no_profile("USERPROFILE", std::nullopt);
  EXPECT_EQ(list_wallets("mainnet").error(), "Unable to resolve user home directory.");
}

// The system reads a path only up to a NUL byte: a text holding one must not name the file
// before it, nor be kept as the active wallet's path.
TEST_F(WalletCommands, PathsHoldingANulByteAreRefused) {
  using namespace std::string_literals;
  const WalletView created = create("w");
  // Takes the text out of the wallet's own key image and draws it into a new picture, which gives
  // a PNG file that really can be imported.
  const std::string carried = *decryption::images::decode_image_and_extract_text(*created.private_key_image);
  const auto picture = *base64_decode(*encryption::images::create_img(carried, "h", "empty"));
  const fs::path png = folder_ / "key.png";
  std::ofstream(png, std::ios::binary).write(reinterpret_cast<const char*>(picture.data()), picture.size());
  // This is the control: the same picture imports from its plain path, so the refusal below can
  // only come from the NUL byte.
  ASSERT_TRUE(import_private_key_image_wallet(state_, "testnet", "control", secret("wallet key"), png.string()));
  // The import made "control" the active wallet. Loading this one again gives the checks at the
  // end a known wallet to find unchanged.
  ASSERT_TRUE(load_wallet(state_, created.wallet_path, secret("wallet key")));

  // The s suffix builds the string with its full length. As a plain C string the literal would end
  // at the NUL, and the path would be the valid one.
  const std::string nul_path = created.wallet_path + "\0/../../x.png"s;
  EXPECT_EQ(load_wallet(state_, nul_path, secret("wallet key")).error(), "Path cannot contain a NUL byte.");
  EXPECT_EQ(import_private_key_image_wallet(state_, "testnet", "fromnul", secret("wallet key"),
                                            png.string() + "\0.txt"s).error(),
            "Path cannot contain a NUL byte.");
  // A NUL as the very last character is refused too, although nothing follows it.
  EXPECT_EQ(wait_for_task(select_settings_path("file", folder_.string() + "\0"s)).error(), "Path cannot contain a NUL byte.");

  EXPECT_FALSE(fs::exists(testnet() / "fromnul.wallet"));
  const auto active = active_wallet(state_).value();
  ASSERT_TRUE(active);
  // The refused load named this wallet's file before the NUL, so the stored path is compared as
  // well as the name.
  EXPECT_EQ(active->wallet_name, "w.wallet");
  EXPECT_EQ(active->wallet_path, created.wallet_path);
}

TEST_F(WalletCommands, ImportsFromPrivateKeyTextAndFromKeyImagesInEveryOrientation) {
  const WalletView original = create("Original");
  // Taken now because the imports below replace the active wallet.
  const SecretString private_key = active_wallet_snapshot(state_)->private_key;
  const std::string upper = ascii_uppercase(private_key.view());

  // Blanks and line breaks around both secrets are ignored, and the hex digits of the private key
  // may be capitals.
  const auto imported = import_private_key_wallet(state_, "testnet", "FromText", secret("  wallet key "),
                                                  secret("\n " + upper + " \n"));
  ASSERT_TRUE(imported) << imported.error();
  EXPECT_EQ(imported->wallet_name, "FromText.wallet");
  EXPECT_EQ(imported->short_address, original.short_address);
  // The same private key gives the same address but another image, so two images cannot be
  // compared to tell whether wallets share a key.
  EXPECT_NE(imported->private_key_image, original.private_key_image);
  EXPECT_EQ(active_wallet_snapshot(state_)->private_key.view(), upper);  // letter case kept
  EXPECT_EQ(mode_of(imported->wallet_path), 0600u);
  EXPECT_EQ(import_private_key_wallet(state_, "testnet", "FromText", secret("k"), secret(upper)).error(),
            "A wallet named FromText.wallet already exists.");

  // The key image as a PNG file, and the same picture turned and flipped.
  const std::string carried = *decryption::images::decode_image_and_extract_text(*original.private_key_image);
  // Every import needs a name of its own, FromImage0 to FromImage3, since an existing wallet name
  // is refused.
  int n = 0;
  for (const char* orientation : {"h", "v", "h2", "v2"}) {
    const fs::path png = folder_ / (std::string(orientation) + ".png");
    const auto picture = *base64_decode(*encryption::images::create_img(carried, orientation, "empty"));
    std::ofstream(png, std::ios::binary).write(reinterpret_cast<const char*>(picture.data()), picture.size());
    const std::string name = "FromImage" + std::to_string(n++);
    // The one wallet key serves twice: it has to decrypt the picture, and it locks the new wallet
    // file, as the load below confirms.
    const auto view = import_private_key_image_wallet(state_, "testnet", name, secret(" wallet key "), png.string());
    ASSERT_TRUE(view) << orientation << ": " << view.error();
    EXPECT_EQ(view->short_address, original.short_address);
    EXPECT_TRUE(load_wallet(state_, view->wallet_path, secret("wallet key"))) << orientation;
  }

  const fs::path png = folder_ / "h.png";
  // Uses a picture that the loop above imported with the right key, so only the key is at fault
  // here.
  EXPECT_EQ(import_private_key_image_wallet(state_, "testnet", "Wrong", secret("other key"), png.string()).error(),
            "Private key image decryption failed.");
  // A PNG that carries no key fails to decode; a file that is no picture at all fails as a
  // picture whose text does not decrypt.
  const auto plain_png = *keyimage::encode_png(keyimage::RgbaPicture(4, 4));
  // "cut.png" holds the first six of the eight bytes that open every PNG file, and it is answered
  // like a text file, not like a broken PNG.
  const struct {
    const char* name;
    std::string bytes;
    const char* error;
  } not_key_images[] = {
      {"plain.png", std::string(plain_png.begin(), plain_png.end()), "Failed to decode private key image."},
      {"note.txt", "not a picture", "Private key image decryption failed."},
      {"empty.png", "", "Private key image decryption failed."},
      {"cut.png", "\x89PNG\r\n", "Private key image decryption failed."},
  };
  for (const auto& file : not_key_images) {
    write_file_text(folder_ / file.name, file.bytes);
    // All the cases use the name "Other". That works only while each of them fails without
    // creating the wallet, since otherwise the next would be refused for its name.
    EXPECT_EQ(import_private_key_image_wallet(state_, "testnet", "Other", secret("k"), (folder_ / file.name).string())
                  .error(),
              file.error)
        << file.name;
  }
  EXPECT_FALSE(fs::exists(testnet() / "Wrong.wallet"));
  EXPECT_FALSE(fs::exists(testnet() / "Other.wallet"));
}

// The wallet folders' listings show wallet names; names up to the file system's limit work,
// longer ones are refused before anything is written.
TEST_F(WalletCommands, WalletFoldersArePrivateAndNamesUpToTheLimitWork) {
  // 248 characters and the 7 of ".wallet" make 255, the usual limit for one file name on Linux.
  const std::string longest(248, 'w');
  const WalletView created = create(longest);
  EXPECT_EQ(created.wallet_name, longest + ".wallet");
  EXPECT_EQ(mode_of(folder_ / "home" / "gui-wallets"), 0700u);
  EXPECT_EQ(mode_of(testnet()), 0700u);
  EXPECT_EQ(create_wallet(state_, "testnet", longest + "w", secret("k")).error(),
            "Wallet name is too long (at most 248 characters).");
  // Only the first wallet is there, so the refused creation left neither a wallet nor a temporary
  // file.
  EXPECT_EQ(std::distance(fs::directory_iterator(testnet()), fs::directory_iterator()), 1);
}

TEST_F(WalletCommands, BackupsWriteWhatTheSaveDialogChose) {
  StubPrograms stubs;
  ScopedEnvironment display("DISPLAY", ":99");
  const WalletView wallet = create("Savings.wallet");
  const SecretString private_key = active_wallet_snapshot(state_)->private_key;
  const std::string text_target = (folder_ / "backup").string();
  // The stub notes its arguments first and then prints the chosen path, so a test can check both
  // what the dialog was asked and what was done with its answer.
  stubs.add("zenity", stubs.record_arguments("zenity") + "\necho '" + text_target + "'");

  EXPECT_EQ(backup_active_wallet_private_key(state_, secret("wrong")).error(),
            "Wallet encryption key did not decrypt this wallet.");
  EXPECT_TRUE(stubs.arguments_of("zenity").empty());  // no dialog before the key is checked
  const auto saved = backup_active_wallet_private_key(state_, secret(" wallet key "));
  ASSERT_TRUE(saved) << saved.error();
  // The answer had no extension, so ".txt" is added to it.
  EXPECT_EQ(*saved, text_target + ".txt");
  // The suggested name drops ".wallet" from the wallet's name before the ending is added.
  EXPECT_EQ(stubs.arguments_of("zenity").back(), "--filename=Savings-private-key.txt");
  EXPECT_EQ(read_file_text(text_target + ".txt"), "Quorvantelis Wallet Private Key Backup\n\nWallet: Savings.wallet\nAddress: " +
                                                 wallet.short_address + "\nVanity Address: N/A\nPublic Key: " +
                                                 active_wallet_snapshot(state_)->public_key + "\nPrivate Key: " +
                                                 std::string(private_key.view()) + "\n");
  // The backup holds the private key as readable text, so only the owner may read the file.
  EXPECT_EQ(mode_of(text_target + ".txt"), 0600u);

  // ".PNG" in capitals already counts as an extension, so the answer is used unchanged.
  const std::string image_target = (folder_ / "picture.PNG").string();
  stubs.add("zenity", stubs.record_arguments("zenity") + "\necho '" + image_target + "'");
  const auto image = backup_active_wallet_image(state_);
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(*image, image_target);
  EXPECT_EQ(stubs.arguments_of("zenity").back(), "--filename=Savings-private-key-image.png");
  const auto png = read_file_text(image_target);
  // The saved file is the image field decoded from base64 and nothing else, so encoding its bytes
  // again must give the same text.
  EXPECT_EQ(base64_encode(png), *wallet.private_key_image);
  EXPECT_EQ(mode_of(image_target), 0600u);

  // Exit code 1 means that the user cancelled, which is a success without a path. Another code,
  // such as 3 below, is reported as an error.
  stubs.add("zenity", "exit 1");
  EXPECT_EQ(backup_active_wallet_private_key(state_, secret("wallet key")).value(), std::nullopt);
  stubs.add("zenity", "exit 3");
  EXPECT_EQ(backup_active_wallet_image(state_).error(),
            "Unable to open image backup save dialog: failed to parse the string returned from implementation");

  const auto printed = printable_wallet_backup(state_, secret("  wallet key\n"));
  ASSERT_TRUE(printed) << printed.error();
  // The backup shows the key after trimming, which is the form that was checked against the
  // wallet.
  EXPECT_EQ(printed->encryption_key.view(), "wallet key");
  EXPECT_EQ(printed->private_key.view(), private_key.view());
  EXPECT_EQ(printed->vanity_address, std::nullopt);

  // Only the file is edited while the session stays as it was. The image backup reads the file
  // each time, so it notices the change without a new load.
  SavedWallet blank = *SavedWallet::from_json(read_file_text(wallet.wallet_path));
  blank.private_key = "  ";
  write_file_text(wallet.wallet_path, blank.to_wallet_file_text());
  EXPECT_EQ(backup_active_wallet_image(state_).error(), "This wallet does not contain a private key image.");
  // The image text is not trimmed before decoding: symbol 32 is the blank in front, found at
  // offset 0. A field of blanks alone counts as having no image at all.
  blank.private_key = " abc";
  write_file_text(wallet.wallet_path, blank.to_wallet_file_text());
  EXPECT_EQ(backup_active_wallet_image(state_).error(),
            "Private key image data was not valid base64: Invalid symbol 32, offset 0.");
}

TEST_F(WalletCommands, PickersStartInTheNetworkFolderAndAnswerTheChoice) {
  StubPrograms stubs;
  ScopedEnvironment display("DISPLAY", ":99");
  stubs.add("zenity", stubs.record_arguments("zenity") + "\necho '/some/where/My Wallet.wallet'");
  // The chosen file does not exist, and the picker accepts it all the same: it only splits the
  // answer into name and path, and opening the file is left to the load.
  const auto picked = select_wallet_file("mainnet");
  ASSERT_TRUE(picked && *picked) << (picked ? "cancelled" : picked.error());
  EXPECT_EQ((*picked)->wallet_name, "My Wallet.wallet");
  EXPECT_EQ((*picked)->wallet_path, "/some/where/My Wallet.wallet");
  const fs::path mainnet = folder_ / "home" / "gui-wallets" / "mainnet";
  // The trailing slash makes the dialog open inside the network's folder instead of suggesting a
  // file with the folder's name.
  EXPECT_EQ(stubs.arguments_of("zenity"),
            (std::vector<std::string>{"--file-selection", "--file-filter=Quorvantelis Wallet | *.wallet",
                                      "--filename=" + mainnet.string() + "/"}));
  const auto image = select_private_key_image("testnet");
  ASSERT_TRUE(image && *image);
  EXPECT_EQ(to_json(**image).dump(), R"({"file_name":"My Wallet.wallet","file_path":"/some/where/My Wallet.wallet"})");

  stubs.add("zenity", "exit 1");
  EXPECT_EQ(select_private_key_image("testnet").value(), std::nullopt);
  // The last part of this path is "..", which names no file, so there is nothing to show as the
  // wallet's name.
  stubs.add("zenity", "echo /some/where/..");
  EXPECT_EQ(select_wallet_file("testnet").error(), "Wallet path does not contain a valid filename.");
  // Declared inside the scope of the earlier override, so the two end in reverse order.
  ScopedEnvironment no_display("DISPLAY", std::nullopt);
  EXPECT_EQ(select_wallet_file("testnet").error(),
            "Unable to open wallet file picker: cannot find any dialog implementation (kdialog/zenity)");
}

TEST_F(WalletCommands, SigningPartsFollowTheKeyBeforeSigningSetting) {
  EXPECT_EQ(active_wallet_signing_parts(state_, std::nullopt).error(), "No wallet is loaded.");
  const WalletView wallet = create("Signer");
  // The key held in the session is the reference: whether or not a key was asked for, signing must
  // use this one.
  const SecretString session_key = active_wallet_snapshot(state_)->private_key;

  // The settings file does not mention the option here, and the key is required all the same. A
  // missing key and a blank one get the same answer.
  EXPECT_EQ(active_wallet_signing_parts(state_, std::nullopt).error(), "Wallet encryption key is required before signing.");
  EXPECT_EQ(active_wallet_signing_parts(state_, " \n").error(), "Wallet encryption key is required before signing.");
  EXPECT_EQ(active_wallet_signing_parts(state_, "wrong").error(), "Wallet encryption key did not decrypt this wallet.");
  const auto parts = active_wallet_signing_parts(state_, "\n wallet key ");
  ASSERT_TRUE(parts) << parts.error();
  EXPECT_EQ(parts->short_address, wallet.short_address);
  EXPECT_EQ(parts->private_key, session_key);

  // The value is read without regard to case, and "Yes" works as well as "TRUE". A wrong key is
  // refused under both.
  for (const char* on : {"REQUIRE_KEY_BEFORE_SIGNING = TRUE\n", "REQUIRE_KEY_BEFORE_SIGNING = Yes\n"}) {
    use_settings(on);
    EXPECT_EQ(active_wallet_signing_parts(state_, "wrong").error(), "Wallet encryption key did not decrypt this wallet.");
  }
  // An option that is present but empty turns the check off, while leaving out the line keeps it
  // on.
  for (const char* off : {"REQUIRE_KEY_BEFORE_SIGNING = false\n", "REQUIRE_KEY_BEFORE_SIGNING = off\n",
                          "REQUIRE_KEY_BEFORE_SIGNING =\n"}) {
    use_settings(off);
    // With the check off, the given key is not even looked at, so a wrong one still yields the
    // session's key.
    const auto unchecked = active_wallet_signing_parts(state_, "wrong");
    ASSERT_TRUE(unchecked) << off << unchecked.error();
    EXPECT_EQ(unchecked->private_key, session_key);
  }
  // Off: the session's key signs even with the file gone; on: the file must unlock.
  fs::remove(wallet.wallet_path);
  EXPECT_TRUE(active_wallet_signing_parts(state_, std::nullopt));
  use_settings("");
  // A missing wallet file is answered with the same text as a wrong key, so the message alone does
  // not tell the two apart.
  EXPECT_EQ(active_wallet_signing_parts(state_, "wallet key").error(), "Wallet encryption key did not decrypt this wallet.");
}

// A wallet created on a full disk, then in a read-only folder (a small tmpfs): the answer is
// the write's own error, and the folder holds no wallet and no temporary afterwards.
std::string creations_that_cannot_write(const fs::path& temporary_folder) {
  // Problems are collected as text and returned, where an empty text means success, so one run can
  // report several of them.
  std::string problems;
  const fs::path folder = temporary_folder / "qv-create";
  fs::create_directories(folder / "home");
  ScopedEnvironment home("HOME", (folder / "home").string());
  write_file_text(folder / "settings.ini", "[Paths]\n[GUI]\n");
  set_settings_path(folder / "settings.ini");
  // Listing creates the network folder while the disk still has room. The attempts below then fail
  // on the wallet file itself, and the folder is there to be searched for leftovers.
  if (auto listed = list_wallets("testnet"); !listed) return "list_wallets: " + listed.error();
  const fs::path testnet = folder / "home" / "gui-wallets" / "testnet";
  WalletState state;
  // Runs one creation and makes three checks: the exact error, an empty network folder and no
  // active wallet. It is used for both faults, so the first must leave nothing that would count
  // against the second.
  const auto attempt = [&](const char* how, const std::string& expected) {
    const auto created = create_wallet(state, "testnet", "Savings", secret("wallet key"));
    if (created || created.error() != expected) {
      problems += std::string(how) + ": answered " + (created ? "success" : created.error()) + "\n";
    }
    for (const auto& left : fs::directory_iterator(testnet)) {
      problems += std::string(how) + ": left " + left.path().filename().string() + "\n";
    }
    if (active_wallet(state).value()) problems += std::string(how) + ": a wallet became active\n";
  };

  std::string why;
  // Takes up the free space of the file system. A negative result means that this could not be
  // done, and the reason is then in why.
  const int filler = testing::fill_file_system(temporary_folder, 0, why);
  if (filler < 0) return why;
  attempt("full disk", "Wallet creation failed: No space left on device (os error 28)");
  ::close(filler);
  // The filler must be closed and removed before the next step: Linux refuses to make a file
  // system read-only while a file on it is open for writing, and afterwards nothing on it can be
  // deleted.
  fs::remove(temporary_folder / "filler");

  if (!testing::remount_read_only(temporary_folder, why)) return why;
  attempt("read-only folder", "Wallet creation failed: Read-only file system (os error 30)");
  return problems;
}

TEST(WalletCreationWrites, AFailedWriteIsAnsweredWithItsOwnErrorAndLeavesNothing) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  // An exit status lies between 0 and 255, so -1 cannot be mistaken for one if no status was
  // stored.
  int code = -1;
  // The body runs in a child process on a tmpfs of 1 MiB, so filling it and making it read-only
  // does not touch the file systems of the other tests.
  EXPECT_EXIT(testing::run_on_private_tmpfs(1024 * 1024, creations_that_cannot_write), testing::exit_code_into(code),
              "");
  // Where the private mount cannot be made, the test is skipped with the reason and does not count
  // as passed.
  if (code == testing::kNoPrivateMount) GTEST_SKIP() << testing::kNoPrivateMountReason;
}

}  // namespace
}  // namespace qv
