// The form that issues more of an existing token.
// Not built yet: the router and the wallet session call this script's functions only when
// they exist, so the page works without them.
