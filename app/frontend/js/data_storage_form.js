// The data storage form of the send view.
// Not built yet: the router and the wallet session call this script's functions only when
// they exist, so the page works without them.
