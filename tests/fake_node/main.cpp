// A fake node to run by hand or from scripts: listens on 127.0.0.1 on a port the system
// picks, prints the port on its own line, and serves the normal scenario until it is killed.
#include <csignal>
#include <cstdio>
#include <iostream>

#include "fake_node/fake_node.hpp"

int main() {
  // Wait for SIGINT or SIGTERM without a busy loop, then leave so the node is torn down cleanly.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  // Blocked before the node starts its threads, so they inherit the mask and only sigwait sees them.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  qv::testing::FakeNode node;
  std::cout << node.port() << std::endl;

  int received = 0;
  sigwait(&stop_signals, &received);
  return 0;
}
