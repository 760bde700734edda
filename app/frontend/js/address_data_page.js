// The address data view: data stored on chain by the open wallet's address, and its labels.
// Not built yet: the router and the wallet session call this script's functions only when
// they exist, so the page works without them.
