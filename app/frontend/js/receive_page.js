// The receive view: the open wallet's addresses, payment requests and their QR code.
// Not built yet: the router and the wallet session call this script's functions only when
// they exist, so the page works without them.
