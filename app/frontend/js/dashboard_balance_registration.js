// The dashboard's balances and the registration of the open wallet's address.
// Not built yet: the router and the wallet session call this script's functions only when
// they exist, so the page works without them.
