// The history view: the paged table of the open wallet's transactions, search and export.
// Not built yet: the router and the wallet session call this script's functions only when
// they exist, so the page works without them.
