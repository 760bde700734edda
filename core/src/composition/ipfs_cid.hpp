// The test of IPFS content identifiers in text form, for the NFT creation forms.
//
// A version-0 identifier is 46 characters of base58btc beginning "Qm" that decode to a
// SHA2-256 multihash (0x12, 0x20 and 32 digest bytes). A version-1 identifier is a multibase
// text (prefix character, then base16, base32 in its variants, base36, base58 or base64 in
// their variants) of the bytes: version 1, the content codec, and a multihash (code, length,
// digest) whose digest is at most 64 bytes and fills the rest exactly. All integers are
// minimal unsigned varints. When the text holds "/ipfs/", only what follows the first one is
// parsed. The parsed identifier is not kept: the forms ask only whether the text is one.
#pragma once

#include <string_view>

namespace qv {

bool is_ipfs_content_identifier(std::string_view text);

}  // namespace qv
