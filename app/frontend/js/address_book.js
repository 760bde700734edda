// The address book view: saved contacts, their labels and vanity names.
// Not built yet: the router and the wallet session call this script's functions only when
// they exist, so the page works without them.
