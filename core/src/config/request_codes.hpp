// The node request codes, and the request id every exchange draws.
//
// A request is one code byte, a 3-byte request id (least significant byte first) and a
// payload the request writer lays out from the code's input text. The writer accepts the 37
// codes of `kAcceptedRequestCodes`; the wallet's commands send the named ones.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

namespace qv {

inline constexpr std::uint64_t kRequestNetworkInfo = 1;
inline constexpr std::uint64_t kRequestBlockHeight = 2;
inline constexpr std::uint64_t kRequestNodeTime = 4;
inline constexpr std::uint64_t kRequestBroadcastTransaction = 8;
inline constexpr std::uint64_t kRequestTransactionById = 17;
inline constexpr std::uint64_t kRequestAddressBalances = 23;
inline constexpr std::uint64_t kRequestSignatureCheck = 25;
inline constexpr std::uint64_t kRequestTokenList = 31;
inline constexpr std::uint64_t kRequestNftList = 32;
inline constexpr std::uint64_t kRequestLoanContract = 33;
inline constexpr std::uint64_t kRequestTokenDetails = 35;
inline constexpr std::uint64_t kRequestNftDetails = 36;
inline constexpr std::uint64_t kRequestLoanContractsOfAddress = 37;
inline constexpr std::uint64_t kRequestWalletRegistration = 38;
inline constexpr std::uint64_t kRequestVanityNameOfAddress = 40;
inline constexpr std::uint64_t kRequestRegistrationStatus = 43;
inline constexpr std::uint64_t kRequestPagedAddressHistory = 44;
inline constexpr std::uint64_t kRequestVanityOwner = 45;
inline constexpr std::uint64_t kRequestLatestAddressTransactions = 46;
inline constexpr std::uint64_t kRequestMarketingCampaignHistory = 47;
inline constexpr std::uint64_t kRequestTokenCatalog = 48;
inline constexpr std::uint64_t kRequestCollateralStatus = 49;

// Every code the request writer accepts; codes outside it are refused.
inline constexpr std::array<std::uint8_t, 37> kAcceptedRequestCodes = {
    1,  2,  4,  5,  8,  9,  10, 12, 13, 14, 15, 16, 17, 18, 23, 25, 26, 27, 31,
    32, 33, 35, 36, 37, 38, 39, 40, 43, 44, 45, 46, 47, 48, 49, 52, 53, 57};

constexpr bool is_accepted_request_code(std::uint64_t code) {
  return code <= 255 && std::find(kAcceptedRequestCodes.begin(), kAcceptedRequestCodes.end(),
                                  static_cast<std::uint8_t>(code)) != kAcceptedRequestCodes.end();
}

// Request ids run from 0 to 16,777,215: three bytes on the wire.
inline constexpr std::uint32_t kLargestRequestId = 0xFFFFFF;
using RequestId = std::array<std::uint8_t, 3>;

// One uniform draw from 0 to 16,777,215 with this thread's random generator.
std::uint32_t generate_uid();

// The three bytes of `id`, least significant first.
constexpr RequestId request_id_bytes(std::uint32_t id) {
  return {static_cast<std::uint8_t>(id & 0xFF), static_cast<std::uint8_t>((id >> 8) & 0xFF),
          static_cast<std::uint8_t>((id >> 16) & 0xFF)};
}

}  // namespace qv
