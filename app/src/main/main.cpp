// Start-up of the wallet process. The window shell is not part of this build yet.
#include <cstdio>

int main() {
  std::puts("Quorvantelis Wallet: the window is not part of this build yet.");
  return 0;
}
