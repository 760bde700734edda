// Quorvantelis Wallet frontend is split by feature in frontend/js/*.js.
