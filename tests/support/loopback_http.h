// A tiny HTTP server on 127.0.0.1 for tests: it takes one connection at a
// time, reads the request head and answers with fixed bytes (or, when
// silent, holds the connection without a word until it is stopped). Every
// wait is bounded; the server stops with the object.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace engine::test {

class LoopbackHttpServer {
 public:
  // answer: the whole answer, status line, headers and body.
  explicit LoopbackHttpServer(std::string answer, bool silent = false) : answer_(std::move(answer)), silent_(silent) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 4) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~LoopbackHttpServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) ::close(listener_);
  }
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  bool Running() const { return port_ != 0; }
  int Port() const { return port_; }
  std::string Url(const std::string& path = "/version.txt") const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  // The request heads received so far.
  std::vector<std::string> Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

 private:
  bool WaitFor(int fd, short events, int ms) {
    pollfd p{fd, events, 0};
    return ::poll(&p, 1, ms) > 0;
  }

  void Serve() {
    while (!stop_) {
      if (!WaitFor(listener_, POLLIN, 20)) continue;
      const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      std::string head;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (!stop_ && head.find("\r\n\r\n") == std::string::npos && head.size() < 16384 &&
             std::chrono::steady_clock::now() < deadline) {
        if (!WaitFor(client, POLLIN, 20)) continue;
        char buffer[2048];
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        head.append(buffer, size_t(n));
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(head);
      }
      if (silent_) {
        // Holds the connection open, saying nothing, until stopped or the
        // client goes.
        while (!stop_) {
          char byte;
          if (WaitFor(client, POLLIN, 20) && ::recv(client, &byte, 1, 0) <= 0) break;
        }
      } else {
        size_t sent = 0;
        while (!stop_ && sent < answer_.size() && WaitFor(client, POLLOUT, 1000)) {
          const ssize_t n = ::send(client, answer_.data() + sent, answer_.size() - sent, MSG_NOSIGNAL);
          if (n <= 0) break;
          sent += size_t(n);
        }
      }
      ::shutdown(client, SHUT_RDWR);
      ::close(client);
    }
  }

  std::string answer_;
  bool silent_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
};

// An answer with a body and its Content-Length.
inline std::string HttpAnswer(const std::string& body, const std::string& status = "200 OK") {
  return "HTTP/1.1 " + status + "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

// A chunked answer (no Content-Length).
inline std::string ChunkedHttpAnswer(const std::string& body) {
  char size[16];
  std::snprintf(size, sizeof size, "%zx", body.size());
  return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n" +
         std::string(size) + "\r\n" + body + "\r\n0\r\n\r\n";
}

}  // namespace engine::test
