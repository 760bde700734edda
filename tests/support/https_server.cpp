/*
 * Serves scripted replies over HTTP or HTTPS: the constructor binds a loopback port and starts an
 * accept thread, which hands each client to a thread of its own. That thread reads one request
 * head, records its path, copies the reply set for it, sends it with the scripted delays and
 * closes. mutex_ guards the replies, the recorded paths and the list of connection threads, while
 * stopping_ cuts the scripted waits short so that the destructor can join.
 */
#include "support/https_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace qv::testing {

namespace {
std::filesystem::path tls_folder() { return std::filesystem::path(QV_TEST_DATA_DIR) / "tls"; }

// One accepted connection, plain or TLS.
class Connection {
 public:
  Connection(int fd, SSL* ssl) : fd_(fd), ssl_(ssl) {}
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  // SSL_shutdown still writes to the socket, so the descriptor is closed last.
  ~Connection() {
    if (ssl_ != nullptr) {
      SSL_shutdown(ssl_);
      SSL_free(ssl_);
    }
    ::close(fd_);
  }
  int read(char* buffer, int size) {
    return ssl_ != nullptr ? SSL_read(ssl_, buffer, size) : static_cast<int>(::recv(fd_, buffer, size, 0));
  }
  bool write(std::string_view bytes) {
    if (bytes.empty()) return true;
    const int n = ssl_ != nullptr ? SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size()))
                                  : static_cast<int>(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL));
    return n == static_cast<int>(bytes.size());
  }

 private:
  int fd_;
  SSL* ssl_;
};

}  // namespace

std::filesystem::path HttpsServer::ca_file() { return tls_folder() / "test_ca.pem"; }

HttpsServer::HttpsServer(Scheme scheme) : scheme_(scheme) {
  // A client that hangs up mid-body must not end the test process.
  ::signal(SIGPIPE, SIG_IGN);
  if (scheme_ == Scheme::https) {
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate_file(context, (tls_folder() / "server.pem").c_str(), SSL_FILETYPE_PEM);
    SSL_CTX_use_PrivateKey_file(context, (tls_folder() / "server.key").c_str(), SSL_FILETYPE_PEM);
    context_ = context;
  }
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port stays 0 here, which makes bind choose a free one; getsockname then reads back which.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(listener_, 64);
  socklen_t length = sizeof address;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  // Started last, once the listener, the port and the TLS context are in place.
  thread_ = std::thread([this] { serve(); });
}

HttpsServer::~HttpsServer() {
  stopping_ = true;
  // The accept thread ends first, so no connection can be added once the list is taken.
  thread_.join();
  std::vector<std::thread> connections;
  {
    std::lock_guard lock(mutex_);
    // Taken out under the lock but joined without it, because a connection thread may itself need
    // mutex_ before it can finish.
    connections.swap(connections_);
  }
  for (std::thread& connection : connections) connection.join();
  ::close(listener_);
  if (context_ != nullptr) SSL_CTX_free(static_cast<SSL_CTX*>(context_));
}

void HttpsServer::answer(const std::string& path, Reply reply) {
  std::lock_guard lock(mutex_);
  replies_[path] = std::move(reply);
}

std::string HttpsServer::url(const std::string& path) const {
  return std::string(scheme_ == Scheme::https ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> HttpsServer::requested_paths() const {
  std::lock_guard lock(mutex_);
  return requested_;
}

void HttpsServer::serve() {
  while (!stopping_) {
    pollfd readable{listener_, POLLIN, 0};
    // The 50 ms limit lets the loop notice stopping_ when no client comes.
    if (::poll(&readable, 1, 50) != 1) continue;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    std::lock_guard lock(mutex_);
    connections_.emplace_back([this, client] { serve_connection(client); });
  }
}

void HttpsServer::serve_connection(int client) {
  // The limit holds for each receive, those of the TLS handshake included, so a client that sends
  // nothing delays the destructor's join by about five seconds at most.
  timeval limit{5, 0};
  ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  SSL* ssl = nullptr;
  if (scheme_ == Scheme::https) {
    ssl = SSL_new(static_cast<SSL_CTX*>(context_));
    SSL_set_fd(ssl, client);
    if (SSL_accept(ssl) != 1) {
      SSL_free(ssl);
      ::close(client);
      return;
    }
  }
  Connection connection(client, ssl);
  std::string request;
  char buffer[4096];
  // The head may arrive in several reads; searching the whole text each time also finds a blank
  // line split between two of them.
  while (request.find("\r\n\r\n") == std::string::npos) {
    const int n = connection.read(buffer, sizeof buffer);
    if (n <= 0) break;
    request.append(buffer, static_cast<std::size_t>(n));
  }
  // A connection that sends no request (a browser's speculative connection, closed or left
  // idle until the read limit) asked for nothing: it is not a request.
  if (request.find("\r\n\r\n") == std::string::npos) return;
  // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the path is the 2 characters from 4, "/a".
  // A query string stays part of it and must be in the scripted path too.
  const std::size_t start = request.find(' ');
  const std::size_t end = request.find(' ', start + 1);
  const std::string path = start == std::string::npos ? "" : request.substr(start + 1, end - start - 1);
  // A path without a script gets 404 and an empty body.
  Reply reply{404, ""};
  {
    std::lock_guard lock(mutex_);
    requested_.push_back(path);
    // Copied under the lock, so the delays below run without it and hold up no other connection.
    if (const auto found = replies_.find(path); found != replies_.end()) reply = found->second;
  }
  // Waits in short steps so that the server's end is never held up for long.
  const auto pause = [this](std::chrono::milliseconds span) {
    const auto until = std::chrono::steady_clock::now() + span;
    while (!stopping_ && std::chrono::steady_clock::now() < until) {
      // A span of 50 ms takes about three steps of 20 ms, so a pause can overrun slightly; a span
      // of 0 returns at once.
      std::this_thread::sleep_for(std::min(span, std::chrono::milliseconds(20)));
    }
  };
  pause(reply.head_delay);
  if (reply.gate.valid()) {
    while (!stopping_ && reply.gate.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
    }
  }
  if (stopping_) return;
  std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " Scripted\r\n";
  if (!reply.content_type.empty()) head += "Content-Type: " + reply.content_type + "\r\n";
  for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
  // The length is that of the full body even when it is sent in pieces, so a client can tell a
  // trickle that was cut off.
  head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
  if (reply.piece_bytes == 0) {
    connection.write(head + reply.body);
    return;
  }
  if (!connection.write(head)) return;
  // A body of 10 bytes in pieces of 4 goes out as 4, 4 and 2, with a pause after the last one as
  // well.
  for (std::size_t at = 0; at < reply.body.size() && !stopping_; at += reply.piece_bytes) {
    if (!connection.write(std::string_view(reply.body).substr(at, reply.piece_bytes))) return;
    pause(reply.piece_pause);
  }
}

}  // namespace qv::testing
