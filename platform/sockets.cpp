// POSIX sockets behind platform/sockets.h.
//
// Sections: addresses | the service's registry | TTcpConnection |
// TTcpClient | TTcpListener | TUdpSocket | servicing
#include "platform/sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace engine::platform {

// ---------------------------------------------------------------------------
// Addresses

std::string IPv4ToString(TIPv4Address address) {
  // The first number of the text sits in the lowest byte: 0x0100007F gives 127.0.0.1.
  std::string text;
  for (int i = 0; i < 4; ++i) {
    if (i) text += '.';
    text += std::to_string((address >> (8 * i)) & 0xFF);
  }
  return text;
}

TIPv4Address StringToIPv4(std::string_view text) {
  TIPv4Address address = 0;
  const char* p = text.data();
  const char* end = p + text.size();
  for (int i = 0; i < 4; ++i) {
    if (i) {
      if (p == end || *p != '.') return kIPv4None;
      ++p;
    }
    // One to three decimal digits, 0 to 255.
    const char* start = p;
    unsigned value = 0;
    while (p != end && *p >= '0' && *p <= '9' && p - start < 3) value = value * 10 + unsigned(*p++ - '0');
    if (p == start || value > 255) return kIPv4None;
    address |= TIPv4Address(value) << (8 * i);
  }
  return p == end ? address : kIPv4None;
}

// Dotted text is answered without a lookup; other names go to getaddrinfo, which can block the
// caller while the system resolves them. address is written only on success.
bool ResolveIPv4(const std::string& host, TIPv4Address& address) {
  TIPv4Address dotted = StringToIPv4(host);
  if (dotted != kIPv4None || host == "255.255.255.255") {
    address = dotted;
    return true;
  }
  if (host.empty()) return false;
  addrinfo hints{};
  // Asking for AF_INET alone is what makes the cast of ai_addr to sockaddr_in below valid.
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
  address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
  ::freeaddrinfo(found);
  return true;
}

bool ReadHostName(std::string& name) {
  // gethostname need not terminate a name it had to cut; the zeroed last byte, kept out of the
  // size passed, ends it.
  char buffer[256] = {};
  if (::gethostname(buffer, sizeof buffer - 1) != 0) return false;
  name = buffer;
  return true;
}

// Takes the first IPv4 address, in the system's order, of an interface that is up and not
// loopback; 0 when there is none or the list cannot be read.
TIPv4Address FirstNetworkAddress() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return 0;
  TIPv4Address address = 0;
  for (ifaddrs* i = list; i && !address; i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    if (!(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK)) continue;
    address = reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr;
  }
  ::freeifaddrs(list);
  return address;
}

namespace {

sockaddr_in SocketAddress(TIPv4Address address, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = address;
  a.sin_port = htons(port);
  return a;
}

// Leaves address and port as they were when the system gives no IPv4 address, so callers put their
// fallback in beforehand, as the listener does with the port it was asked for.
void ReadAddress(int fd, bool peer, TIPv4Address& address, uint16_t& port) {
  sockaddr_in a{};
  socklen_t length = sizeof a;
  int result = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&a), &length)
                    : ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
  if (result == 0 && a.sin_family == AF_INET) {
    address = a.sin_addr.s_addr;
    port = ntohs(a.sin_port);
  }
}

// Reading SO_ERROR also clears it, so the caller has to keep the result.
int SocketError(int fd) {
  int error = 0;
  socklen_t length = sizeof error;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
  return error;
}

// A peer that resets or drops the connection ends it like a close.
bool IsConnectionEnd(int error) { return error == 0 || error == ECONNRESET || error == EPIPE || error == ENOTCONN; }

}  // namespace

// ---------------------------------------------------------------------------
// The service's registry

// The output side of a connection, shared with the threads that send by
// connection id. fd is -1 once the connection is closed.
struct TTcpConnection::Shared {
  // Guards fd, out and outStart. pending and error are atomic because the service and
  // PendingOutput read them without the lock.
  std::mutex mutex;
  int fd = -1;
  std::vector<uint8_t> out;  // waiting bytes from outStart on
  size_t outStart = 0;
  std::atomic<size_t> pending{0};
  std::atomic<int> error{0};                 // a send that failed: its errno
  size_t maxPending = kTcpMaxPendingOutput;  // the cap on out's waiting bytes

  // Sends what waits; under the lock. False when the socket failed.
  bool FlushLocked() {
    while (outStart < out.size()) {
      ssize_t n = ::send(fd, out.data() + outStart, out.size() - outStart, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0) {
        if (errno == EINTR) continue;
        // A full socket buffer is no failure: the rest stays in out, and CollectPolls asks for
        // POLLOUT while pending is above 0.
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        error = errno;
        return false;
      }
      outStart += size_t(n);
    }
    // Sent bytes are only skipped by outStart, since erasing them after each send would move the
    // rest every time. They are dropped when all is sent, or once more than 1 MiB is sent and that
    // is more than half of out: with 3 MiB held and 2 MiB sent, the last 1 MiB moves to the front.
    if (outStart == out.size()) {
      out.clear();
      outStart = 0;
    } else if (outStart > (size_t(1) << 20) && outStart * 2 > out.size()) {
      out.erase(out.begin(), out.begin() + std::ptrdiff_t(outStart));
      outStart = 0;
    }
    pending = out.size() - outStart;
    return true;
  }

  // Sends data and then second as one run of bytes and queues what the socket does not take. The
  // lock is held throughout, so messages from different threads do not mix. True means sent or
  // queued, not received by the peer.
  bool Send(const void* data, size_t count, const void* second, size_t count2) {
    std::lock_guard lock(mutex);
    if (fd < 0 || error != 0) return false;
    size_t sent = 0;
    // With bytes already waiting, a direct send would overtake them, so everything then goes to
    // the queue.
    if (out.size() == outStart) {
      iovec parts[2] = {{const_cast<void*>(data), count}, {const_cast<void*>(second), count2}};
      msghdr message{};
      message.msg_iov = parts;
      message.msg_iovlen = second && count2 ? 2 : 1;
      for (;;) {
        ssize_t n = ::sendmsg(fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) {
          sent = size_t(n);
          break;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        error = errno;
        return false;
      }
    }
    const size_t total = count + (second ? count2 : 0);
    if (sent == total) return true;
    // The cap counts what would wait after this call. Part of the message may already be sent, so
    // the stream cannot go on from here: the noted error makes a later service pass end the
    // connection.
    if (out.size() - outStart + (total - sent) > maxPending) {
      error = ENOBUFS;
      return false;
    }
    // sent is used up across the two parts: with 4 and 10 bytes and 6 sent, the first call adds
    // nothing and leaves sent at 2, and the second adds the last 8 bytes.
    auto append = [&](const void* bytes, size_t n) {
      if (sent >= n) {
        sent -= n;
        return;
      }
      const auto* b = static_cast<const uint8_t*>(bytes);
      out.insert(out.end(), b + sent, b + n);
      sent = 0;
    };
    append(data, count);
    if (second) append(second, count2);
    pending = out.size() - outStart;
    return true;
  }
};

// Holds the sockets and runs their handlers. Other threads may touch only senders, under
// sendMutex, and a connection's Shared, under its own mutex; the lists and connections have no
// lock, so everything but sending by id belongs on the servicing thread. Handlers can close
// sockets in the middle of a pass, which is why removed connections wait in closed until depth is
// 0 and why poll results are looked up again before use.
struct SocketService {
  std::vector<TTcpClient*> clients;
  std::vector<TTcpListener*> listeners;
  std::vector<TUdpSocket*> udpSockets;
  std::unordered_map<uint64_t, std::unique_ptr<TTcpConnection>> connections;  // open ones, owned
  std::vector<std::unique_ptr<TTcpConnection>> closed;                        // freed once no service pass runs
  int depth = 0;                                                              // nested service passes
  uint64_t nextId = 1;

  // Connections by id for senders on other threads.
  std::mutex sendMutex;
  std::unordered_map<uint64_t, std::shared_ptr<TTcpConnection::Shared>> senders;

  static SocketService& Get() {
    static SocketService* service = new SocketService;  // lives to process end, like the event loop
    return *service;
  }

  TTcpConnection* Find(uint64_t id) {
    auto it = connections.find(id);
    return it == connections.end() ? nullptr : it->second.get();
  }

  // Ids count up from 1 and are not used again, so an id kept by a sender does not reach a later
  // connection. fd may be -1, for a client whose open failed.
  TTcpConnection* Add(int fd, const TTcpEvents* events, TTcpConnection::State state) {
    std::unique_ptr<TTcpConnection> connection(new TTcpConnection(fd, events, state));
    connection->id_ = nextId++;
    TTcpConnection* raw = connection.get();
    connections.emplace(raw->id_, std::move(connection));
    std::lock_guard lock(sendMutex);
    senders.emplace(raw->id_, raw->shared_);
    return raw;
  }

  // Takes the connection out of its socket and the registry and closes its
  // descriptor; the object goes once no service pass is running.
  void Remove(TTcpConnection* connection) {
    // End has done these steps already, but Close comes here directly for a connection that is
    // still connecting.
    connection->state_ = TTcpConnection::State::Closed;
    if (TTcpClient* client = connection->client_; client && client->connection_ == connection)
      client->connection_ = nullptr;
    if (TTcpListener* listener = connection->listener_) {
      auto& list = listener->connections_;
      list.erase(std::remove(list.begin(), list.end(), connection), list.end());
    }
    connection->client_ = nullptr;
    connection->listener_ = nullptr;
    {
      std::lock_guard lock(sendMutex);
      senders.erase(connection->id_);
    }
    {
      // Taking the lock waits for a send that is under way, and later ones find fd at -1. This has
      // to come before the close: the system can give the freed number to a new descriptor, and a
      // late send would write into that.
      std::lock_guard lock(connection->shared_->mutex);
      connection->shared_->fd = -1;
    }
    if (connection->fd_ >= 0) ::close(connection->fd_);
    connection->fd_ = -1;
    auto it = connections.find(connection->id_);
    if (it != connections.end()) {
      closed.push_back(std::move(it->second));
      connections.erase(it);
    }
    // Outside a pass and outside handlers the object is freed here, so a caller's pointer to it
    // ends with the Close call.
    if (depth == 0) closed.clear();
  }

  // The connection ends: OnDisconnect for a connected one, OnError with
  // the error for a failed one; then it is removed.
  void End(TTcpConnection* connection, int error) {
    const bool wasConnected = connection->state_ == TTcpConnection::State::Connected;
    const TTcpEvents* events = connection->events_;
    // Out of its socket's lists before the handler runs: the handler sees
    // only the connections that remain.
    connection->state_ = TTcpConnection::State::Closed;
    if (TTcpClient* client = connection->client_; client && client->connection_ == connection)
      client->connection_ = nullptr;
    if (TTcpListener* listener = connection->listener_) {
      auto& list = listener->connections_;
      list.erase(std::remove(list.begin(), list.end(), connection), list.end());
    }
    // Raised here too because Close can come from outside a service pass: connections that the
    // handler closes are then kept until it has returned.
    ++depth;
    // A connected one that ended without an OnDisconnect handler is removed silently. OnError is
    // for a failed connect and for other errors on a connected one, such as ETIMEDOUT.
    if (wasConnected && IsConnectionEnd(error)) {
      if (events && events->OnDisconnect) events->OnDisconnect(*connection);
    } else if (events && events->OnError) {
      events->OnError(*connection, error ? error : ECONNABORTED);
    }
    --depth;
    Remove(connection);
  }

  // Servicing (see the end of the file).
  enum class PollKind { Listener, Connection, Udp };
  // entries[i] describes fds[i]. A connection is named by id and not by pointer, so one that a
  // handler removed earlier in the pass is simply not found.
  struct PollEntry {
    PollKind kind;
    void* socket;  // the listener or UDP socket
    uint64_t id;   // the connection
  };
  void CollectPolls(std::vector<pollfd>& fds, std::vector<PollEntry>& entries, std::vector<uint64_t>* due);
  void ReportNoted(TTcpConnection* c);
  void Accept(TTcpListener* listener);
  void ServeConnection(uint64_t id, short revents);
  static void ServeUdp(TUdpSocket* u);
  bool Service(int timeoutMs);
  bool Wait(int timeoutMs);
  bool AnyOpen();

  bool SendById(uint64_t id, const void* data, size_t count, const void* second, size_t count2) {
    // The copied pointer keeps Shared alive after sendMutex is released. If the connection is
    // removed in between, Send finds fd at -1 and answers false. Sends on other connections do not
    // wait for this one.
    std::shared_ptr<TTcpConnection::Shared> shared;
    {
      std::lock_guard lock(sendMutex);
      auto it = senders.find(id);
      if (it == senders.end()) return false;
      shared = it->second;
    }
    return shared->Send(data, count, second, count2);
  }
};

// ---------------------------------------------------------------------------
// TTcpConnection

TTcpConnection::TTcpConnection(int fd, const TTcpEvents* events, State state)
    : fd_(fd), state_(state), events_(events), shared_(std::make_shared<Shared>()) {
  shared_->fd = fd;
}

TTcpConnection::~TTcpConnection() {
  if (fd_ >= 0) ::close(fd_);
}

// Answers 0 alike for nothing there yet, for the end of the stream and for a failure. The last two
// are only noted, in endOfStream_ and failure_, and the service reports them afterwards, so no
// handler runs inside this call.
int32_t TTcpConnection::ReceiveBuf(void* buffer, int32_t count) {
  readCalled_ = true;
  if (state_ != State::Connected || count <= 0) return 0;
  for (;;) {
    ssize_t n = ::recv(fd_, buffer, size_t(count), MSG_DONTWAIT);
    if (n > 0) return int32_t(n);
    if (n == 0) {
      endOfStream_ = true;
      return 0;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    if (IsConnectionEnd(errno))
      endOfStream_ = true;
    else
      failure_ = errno;
    return 0;
  }
}

bool TTcpConnection::SendBuf(const void* data, size_t count, const void* second, size_t count2) {
  if (state_ != State::Connected) return false;
  return shared_->Send(data, count, second, count2);
}

size_t TTcpConnection::PendingOutput() const { return shared_->pending; }

// A connected one gets its OnDisconnect before this returns; one still connecting is dropped
// without a handler call. Output still waiting in the queue is not sent.
void TTcpConnection::Close() {
  if (state_ == State::Closed) return;
  SocketService& s = SocketService::Get();
  if (state_ == State::Connected)
    s.End(this, 0);
  else
    s.Remove(this);
}

bool SendToConnection(uint64_t connectionId, const void* data, size_t count, const void* second, size_t count2) {
  return SocketService::Get().SendById(connectionId, data, count, second, count2);
}

// ---------------------------------------------------------------------------
// TTcpClient

TTcpClient::TTcpClient() { SocketService::Get().clients.push_back(this); }

// The connection points at this Events, so emptying it first keeps handlers from running while the
// object is being destroyed.
TTcpClient::~TTcpClient() {
  Events = {};
  Close();
  auto& list = SocketService::Get().clients;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// Starts the connect without waiting for it; the result comes from a later service pass as
// OnConnect or OnError. Handlers set after this call still count, since the connection keeps the
// address of Events and not a copy.
void TTcpClient::Open(const std::string& host, uint16_t port, TIPv4Address localAddress) {
  Close();
  SocketService& s = SocketService::Get();
  TIPv4Address address = 0;
  int failure = 0;
  int fd = -1;
  if (!ResolveIPv4(host, address)) {
    failure = EHOSTUNREACH;
  } else {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      failure = errno;
    } else {
      int on = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      sockaddr_in local = SocketAddress(localAddress, 0);
      sockaddr_in remote = SocketAddress(address, port);
      // The local port is 0, so the system chooses it. EINPROGRESS is the usual answer of a
      // connect on a non-blocking socket and no failure.
      if (localAddress != kIPv4Any && ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
        failure = errno;
      else if (::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0 && errno != EINPROGRESS)
        failure = errno;
    }
  }
  // Failures are reported from the service, as a failed connect would be.
  connection_ = s.Add(fd, &Events, TTcpConnection::State::Connecting);
  connection_->client_ = this;
  // A failure noted here puts the connection among the due ones of the next pass, which calls
  // OnError and closes the descriptor if there is one.
  connection_->failure_ = failure;
  connection_->remoteAddress_ = address;
  connection_->remotePort_ = port;
}

void TTcpClient::Close() {
  if (connection_) connection_->Close();
  connection_ = nullptr;
}

// ---------------------------------------------------------------------------
// TTcpListener

TTcpListener::TTcpListener() { SocketService::Get().listeners.push_back(this); }

TTcpListener::~TTcpListener() {
  Events = {};
  Close();
  auto& list = SocketService::Get().listeners;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// An earlier listener and its connections are closed first, even when the new open then fails.
// With port 0 the system chooses a free port and port_ gets that number.
bool TTcpListener::Open(TIPv4Address address, uint16_t port, std::string* error) {
  Close();
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  // The text is made before the close, which could change errno.
  auto fail = [&](const char* what) {
    if (error)
      *error =
          std::string(what) + " " + IPv4ToString(address) + ":" + std::to_string(port) + ": " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return false;
  };
  if (fd < 0) return fail("Cannot make a socket for");
  int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a = SocketAddress(address, port);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return fail("Cannot bind to");
  if (::listen(fd, SOMAXCONN) != 0) return fail("Cannot listen on");
  fd_ = fd;
  TIPv4Address bound = 0;
  port_ = port;
  ReadAddress(fd_, false, bound, port_);
  return true;
}

void TTcpListener::Close() {
  // Each connection's handler sees the others still open.
  while (!connections_.empty()) connections_.back()->Close();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// ---------------------------------------------------------------------------
// TUdpSocket

TUdpSocket::TUdpSocket() { SocketService::Get().udpSockets.push_back(this); }

TUdpSocket::~TUdpSocket() {
  Close();
  auto& list = SocketService::Get().udpSockets;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// SendTo can make the socket without a bind; bound_ then stays false and CollectPolls leaves it
// out, so replies to it are not read.
bool TUdpSocket::EnsureOpen() {
  if (fd_ < 0) fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  return fd_ >= 0;
}

bool TUdpSocket::Bind(TIPv4Address address, uint16_t port, bool shared, std::string* error) {
  Close();
  auto fail = [&](const char* what) {
    if (error)
      *error =
          std::string(what) + " " + IPv4ToString(address) + ":" + std::to_string(port) + ": " + std::strerror(errno);
    Close();
    return false;
  };
  if (!EnsureOpen()) return fail("Cannot make a socket for");
  int on = 1;
  // A shared socket asking for any port must still get one nobody holds:
  // given SO_REUSEADDR before the bind, the system hands out ports that
  // other shared sockets hold, and two unrelated sockets (two programs'
  // discovery) would then read each other's datagrams. So such a socket
  // binds alone and allows sharing only once its port is its own.
  const bool shareAfterBind = shared && port == 0;
  if (shared && !shareAfterBind) ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a = SocketAddress(address, port);
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return fail("Cannot bind to");
  if (shareAfterBind && ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) return fail("Cannot share");
  bound_ = true;
  TIPv4Address bound = 0;
  port_ = port;
  ReadAddress(fd_, false, bound, port_);
  return true;
}

// The broadcast flag is set anew for each datagram, since one socket may send both kinds. When the
// send buffer is full the non-blocking send fails, and the datagram is not kept for later.
bool TUdpSocket::SendTo(TIPv4Address address, uint16_t port, const void* data, size_t count, bool broadcast) {
  if (!EnsureOpen()) return false;
  int flag = broadcast ? 1 : 0;
  ::setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &flag, sizeof flag);
  sockaddr_in a = SocketAddress(address, port);
  ssize_t n = ::sendto(fd_, data, count, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&a), sizeof a);
  return n >= 0 && size_t(n) == count;
}

void TUdpSocket::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  bound_ = false;
  port_ = 0;
}

// ---------------------------------------------------------------------------
// Servicing

// The descriptors to poll; due collects connections with something to
// report without polling.
void SocketService::CollectPolls(std::vector<pollfd>& fds, std::vector<PollEntry>& entries,
                                 std::vector<uint64_t>* due) {
  SocketService& s = *this;
  for (TTcpListener* l : s.listeners)
    if (l->fd_ >= 0) {
      fds.push_back({l->fd_, POLLIN, 0});
      entries.push_back({PollKind::Listener, l, 0});
    }
  for (auto& [id, c] : s.connections) {
    if (c->state_ == TTcpConnection::State::Closed) continue;
    // A noted end or failure needs no poll, and after a failed open there may be no descriptor to
    // poll.
    if (c->failure_ || c->endOfStream_ || c->shared_->error != 0 || c->fd_ < 0) {
      if (due) due->push_back(id);
      continue;
    }
    short events = POLLIN;
    // A finished connect shows as writable. On a connected socket POLLOUT is asked for only while
    // output waits: an idle one is nearly always writable, and poll would return at once each
    // time.
    if (c->state_ == TTcpConnection::State::Connecting || c->shared_->pending > 0) events |= POLLOUT;
    fds.push_back({c->fd_, events, 0});
    entries.push_back({PollKind::Connection, nullptr, id});
  }
  for (TUdpSocket* u : s.udpSockets)
    if (u->fd_ >= 0 && u->bound_) {
      fds.push_back({u->fd_, POLLIN, 0});
      entries.push_back({PollKind::Udp, u, 0});
    }
}

// Reports a connection's noted end or failure.
void SocketService::ReportNoted(TTcpConnection* c) {
  SocketService& s = *this;
  // With neither error set, the stream of a connected one just ended, and End turns the 0 into
  // OnDisconnect.
  int error = c->failure_ ? c->failure_ : c->shared_->error.load();
  if (c->state_ == TTcpConnection::State::Connecting && error == 0) error = ECONNABORTED;
  s.End(c, error);
}

void SocketService::Accept(TTcpListener* listener) {
  SocketService& s = *this;
  // At most 64 per pass, so a rush of connections does not hold up the other sockets; the rest
  // stay in the system's queue. fd_ is tested each time because OnConnect may close the listener.
  for (int i = 0; i < 64 && listener->fd_ >= 0; ++i) {
    int fd = ::accept4(listener->fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    // Over the cap a connection is accepted and closed at once; left in the queue, it would keep
    // the listener readable and the next polls would return immediately.
    if (int(listener->connections_.size()) >= listener->MaxAccepted) {
      ::close(fd);
      continue;
    }
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    TTcpConnection* c = s.Add(fd, &listener->Events, TTcpConnection::State::Connected);
    c->listener_ = listener;
    c->shared_->maxPending = listener->MaxPendingOutput;
    uint16_t localPort = 0;
    ReadAddress(fd, false, c->localAddress_, localPort);
    ReadAddress(fd, true, c->remoteAddress_, c->remotePort_);
    listener->connections_.push_back(c);
    if (listener->Events.OnConnect) listener->Events.OnConnect(*c);
  }
}

void SocketService::ServeConnection(uint64_t id, short revents) {
  SocketService& s = *this;
  TTcpConnection* c = s.Find(id);
  if (!c || c->state_ == TTcpConnection::State::Closed) return;
  if (c->state_ == TTcpConnection::State::Connecting) {
    if (!(revents & (POLLOUT | POLLERR | POLLHUP))) return;
    // Writable says only that the connect is over; SO_ERROR says how it went.
    int error = SocketError(c->fd_);
    if (error != 0) {
      c->failure_ = error;
      s.ReportNoted(c);
      return;
    }
    c->state_ = TTcpConnection::State::Connected;
    uint16_t port = 0;
    ReadAddress(c->fd_, false, c->localAddress_, port);
    ReadAddress(c->fd_, true, c->remoteAddress_, c->remotePort_);
    if (c->events_ && c->events_->OnConnect) c->events_->OnConnect(*c);
    return;
  }
  if (revents & POLLOUT) {
    std::lock_guard lock(c->shared_->mutex);
    // A failed flush only sets the shared error; input that arrived in the same pass is still
    // offered to OnRead before the last line reports the failure.
    if (c->shared_->fd >= 0) c->shared_->FlushLocked();
  }
  if (revents & (POLLIN | POLLHUP | POLLERR)) {
    c->readCalled_ = false;
    if (c->events_ && c->events_->OnRead) {
      c->events_->OnRead(*c);
    } else {
      uint8_t scratch[4096];  // nobody reads: what arrives is dropped
      while (c->ReceiveBuf(scratch, sizeof scratch) > 0) {
      }
    }
    // OnRead may have closed the connection, and then its id is no longer registered.
    c = s.Find(id);
    if (!c || c->state_ != TTcpConnection::State::Connected) return;
    if (!c->readCalled_ && !c->endOfStream_) {
      // The handler read nothing: look whether the peer has gone.
      uint8_t byte;
      // A closed peer leaves the socket readable for good, so without this look a handler that
      // does not read would make each poll return at once. MSG_PEEK leaves a byte that is there
      // for a later read.
      ssize_t n = ::recv(c->fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) c->endOfStream_ = true;
    }
    if ((revents & POLLERR) && !c->endOfStream_ && !c->failure_) {
      int error = SocketError(c->fd_);
      if (IsConnectionEnd(error))
        c->endOfStream_ = true;
      else
        c->failure_ = error;
    }
  }
  if (c->failure_ || c->endOfStream_ || c->shared_->error != 0) s.ReportNoted(c);
}

void SocketService::ServeUdp(TUdpSocket* u) {
  std::vector<uint8_t> buffer(kUdpMaxDatagram);
  // A bounded number per pass: a flood waits for the next pass.
  for (int i = 0; i < 64 && u->Active(); ++i) {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    ssize_t n =
        ::recvfrom(u->fd_, buffer.data(), buffer.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&peer), &length);
    // An empty datagram gives 0 and is delivered; only a negative result, usually because nothing
    // is left, ends the pass.
    if (n < 0) return;
    TDatagram datagram;
    datagram.Data.assign(buffer.begin(), buffer.begin() + n);
    datagram.Peer = peer.sin_addr.s_addr;
    datagram.PeerPort = ntohs(peer.sin_port);
    if (u->OnRead) u->OnRead(datagram);
  }
}

// Runs one pass: collects the descriptors, polls them and calls the handlers on the calling
// thread. With nothing to poll or report it answers false at once, without waiting for timeoutMs.
// A handler may call it again, and depth counts that nesting.
bool SocketService::Service(int timeoutMs) {
  SocketService& s = *this;
  std::vector<pollfd> fds;
  std::vector<SocketService::PollEntry> entries;
  std::vector<uint64_t> due;
  s.CollectPolls(fds, entries, &due);
  if (fds.empty() && due.empty()) return false;
  int ready = 0;
  if (!fds.empty()) {
    // With a report due the poll only looks, so the timeout does not hold the report up. A failed
    // poll, for instance one interrupted by a signal, counts as nothing ready.
    ready = ::poll(fds.data(), fds.size(), due.empty() ? timeoutMs : 0);
    if (ready < 0) ready = 0;
  }
  ++s.depth;
  bool delivered = false;
  // The handler run for one id can close a connection that comes later in due, so each is looked
  // up first.
  for (uint64_t id : due)
    if (TTcpConnection* c = s.Find(id); c && c->state_ != TTcpConnection::State::Closed) {
      s.ReportNoted(c);
      delivered = true;
    }
  for (size_t i = 0; i < fds.size() && ready > 0; ++i) {
    if (!fds[i].revents) continue;
    const SocketService::PollEntry& e = entries[i];
    const auto& listeners = s.listeners;
    const auto& udps = s.udpSockets;
    switch (e.kind) {
      case SocketService::PollKind::Listener:
        // The listener may have gone, or listen on another descriptor.
        if (std::find(listeners.begin(), listeners.end(), e.socket) != listeners.end() &&
            static_cast<TTcpListener*>(e.socket)->fd_ == fds[i].fd)
          s.Accept(static_cast<TTcpListener*>(e.socket));
        break;
      case SocketService::PollKind::Connection:
        s.ServeConnection(e.id, fds[i].revents);
        break;
      case SocketService::PollKind::Udp:
        if (std::find(udps.begin(), udps.end(), e.socket) != udps.end() &&
            static_cast<TUdpSocket*>(e.socket)->fd_ == fds[i].fd)
          SocketService::ServeUdp(static_cast<TUdpSocket*>(e.socket));
        break;
    }
    delivered = true;
  }
  // Only the outermost pass frees closed connections, since the passes around a nested one may
  // still hold pointers to them.
  if (--s.depth == 0) s.closed.clear();
  return delivered;
}

// Says whether a Service call would find something to do, without running a handler. With nothing
// to watch it answers false at once, so a loop around it needs a wait of its own.
bool SocketService::Wait(int timeoutMs) {
  SocketService& s = *this;
  std::vector<pollfd> fds;
  std::vector<SocketService::PollEntry> entries;
  std::vector<uint64_t> due;
  s.CollectPolls(fds, entries, &due);
  if (!due.empty()) return true;
  if (fds.empty()) return false;
  return ::poll(fds.data(), fds.size(), timeoutMs) > 0;
}

bool SocketService::AnyOpen() {
  SocketService& s = *this;
  // Connections count while they are connecting and also after a failure not yet reported, so a
  // loop that services while this is true still delivers their OnError.
  if (!s.connections.empty()) return true;
  for (TTcpListener* l : s.listeners)
    if (l->Active()) return true;
  for (TUdpSocket* u : s.udpSockets)
    if (u->Active() && u->bound_) return true;
  return false;
}

bool ServiceSockets(int timeoutMs) { return SocketService::Get().Service(timeoutMs); }
bool WaitForSockets(int timeoutMs) { return SocketService::Get().Wait(timeoutMs); }
bool SocketsOpen() { return SocketService::Get().AnyOpen(); }

}  // namespace engine::platform
