// The NFT view: NFTs held and created by the open wallet, their media and details.
// Not built yet: the router and the wallet session call this script's functions only when
// they exist, so the page works without them.
