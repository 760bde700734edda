// The saved (unbroadcast) transactions of the send view: list, review, signing and broadcast.
// Not built yet: the router and the wallet session call this script's functions only when
// they exist, so the page works without them.
