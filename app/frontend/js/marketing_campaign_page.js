// The marketing view: looking up a marketing campaign and its entries.
// Not built yet: the router and the wallet session call this script's functions only when
// they exist, so the page works without them.
