// The dashboard's network information and node dialog, and the page's transaction decoder helpers.
// Not built yet: the router and the wallet session call this script's functions only when
// they exist, so the page works without them.
