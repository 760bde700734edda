// The open wallet's local transaction history store and its background sync with the node.
// Not built yet: the router and the wallet session call this script's functions only when
// they exist, so the page works without them.
