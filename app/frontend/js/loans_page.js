// The loans view: loans the open wallet lends or borrows, their terms and payments.
// Not built yet: the router and the wallet session call this script's functions only when
// they exist, so the page works without them.
