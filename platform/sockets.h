// Non-blocking IPv4 sockets for the LAN and lobby code: a TCP listener
// that accepts connections, a TCP client (bound to a chosen local address
// before it connects) and UDP sockets for datagrams and broadcasts.
//
// All sockets are serviced on the main thread: each
// TEventLoop::ProcessMessages polls the open sockets without waiting and
// delivers their connect, read, disconnect and error events there
// (ServiceSockets). A connection closed from inside a handler stays a
// valid object until the service pass that delivered the event is over.
//
// Sends never block: what the socket does not take at once waits in the
// connection's output buffer and leaves as the socket drains. Sending by
// connection id (SendToConnection) is safe from any thread and fails for a
// connection that has gone; everything else belongs to the main thread.
//
// Addresses are IPv4 in network byte order as one 32-bit number: the four
// bytes in their written order, the first byte lowest (127.0.0.2 is
// 0x0200007F).
//
// Sections: addresses | TCP | UDP | servicing
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine::platform {

// ---------------------------------------------------------------------------
// Addresses

using TIPv4Address = uint32_t;
// What an invalid dotted text converts to: all bits set.
constexpr TIPv4Address kIPv4None = 0xFFFFFFFF;
constexpr TIPv4Address kIPv4Any = 0;
constexpr TIPv4Address kIPv4Loopback = 0x0100007F;   // 127.0.0.1
constexpr TIPv4Address kIPv4Broadcast = 0xFFFFFFFF;  // 255.255.255.255

std::string IPv4ToString(TIPv4Address address);
// kIPv4None for anything but four decimal parts of 0 to 255.
TIPv4Address StringToIPv4(std::string_view text);
// A dotted address or a host name (resolved through the system's
// resolver, which may wait); false when it names no IPv4 address.
bool ResolveIPv4(const std::string& host, TIPv4Address& address);

// The system's host name; false when it cannot be read.
bool ReadHostName(std::string& name);
// The first IPv4 address of an interface that is up and not loopback; 0
// when there is none.
TIPv4Address FirstNetworkAddress();

// ---------------------------------------------------------------------------
// TCP

class TTcpConnection;
class TTcpClient;
class TTcpListener;

// The handlers of a TCP socket's connections; an unset handler is skipped.
// OnError comes for a connection that could not be made or failed; the
// connection is closed after it (without OnDisconnect). A connection the
// peer closes or resets, and one closed by Close, gets OnDisconnect.
struct TTcpEvents {
  std::function<void(TTcpConnection&)> OnConnect, OnDisconnect, OnRead;
  std::function<void(TTcpConnection&, int errorCode)> OnError;
};

class TTcpConnection {
 public:
  ~TTcpConnection();
  TTcpConnection(const TTcpConnection&) = delete;
  TTcpConnection& operator=(const TTcpConnection&) = delete;

  // Unique in the process for its whole run; never 0.
  uint64_t Id() const { return id_; }
  bool Connected() const { return state_ == State::Connected; }
  TIPv4Address LocalAddress() const { return localAddress_; }
  TIPv4Address RemoteAddress() const { return remoteAddress_; }
  uint16_t RemotePort() const { return remotePort_; }

  // The user's data for this connection; the socket neither frees nor
  // reads it.
  void* Data = nullptr;

  // Up to count bytes that have arrived; 0 when none wait (the end of the
  // stream is noted and reported as OnDisconnect after the handler).
  int32_t ReceiveBuf(void* buffer, int32_t count);
  // Hands count bytes (then count2 bytes of second, when given) to the
  // connection: sent at once as far as the socket takes them, the rest
  // from the output buffer later. False when the connection is not
  // connected or its output buffer would pass its cap (then it fails and
  // is closed at the next service).
  bool SendBuf(const void* data, size_t count, const void* second = nullptr, size_t count2 = 0);
  // Bytes waiting in the output buffer.
  size_t PendingOutput() const;
  // Closes the connection; a connected one gets OnDisconnect first.
  void Close();

 private:
  friend class TTcpClient;
  friend class TTcpListener;
  friend struct SocketService;
  enum class State { Connecting, Connected, Closed };
  struct Shared;
  TTcpConnection(int fd, const TTcpEvents* events, State state);

  TTcpClient* client_ = nullptr;      // the owning socket: one of the two
  TTcpListener* listener_ = nullptr;  // (only pointed to from here)
  uint64_t id_ = 0;
  int fd_ = -1;
  State state_;
  const TTcpEvents* events_;  // the owning socket's handlers, not owned
  TIPv4Address localAddress_ = 0, remoteAddress_ = 0;
  uint16_t remotePort_ = 0;
  bool endOfStream_ = false;  // the peer closed: reported after the handler
  int failure_ = 0;           // an error to report at the next service
  bool readCalled_ = false;
  std::shared_ptr<Shared> shared_;  // the output side, shared with senders by id
};

// Sends through the connection with that id (any thread); false when it
// has gone or refused the bytes.
bool SendToConnection(uint64_t connectionId, const void* data, size_t count, const void* second = nullptr,
                      size_t count2 = 0);

// The caps on what a connection keeps waiting to leave, and on the
// connections one listener keeps at a time (more are closed at once): the
// defaults of a listener's own caps, and the cap of a client's connection.
constexpr size_t kTcpMaxPendingOutput = size_t(64) << 20;
constexpr int kTcpMaxAccepted = 256;

// A TCP client: one outgoing connection at a time.
class TTcpClient {
 public:
  TTcpClient();
  ~TTcpClient();
  TTcpClient(const TTcpClient&) = delete;
  TTcpClient& operator=(const TTcpClient&) = delete;

  TTcpEvents Events;
  // Starts connecting to host:port from localAddress (kIPv4Any: the
  // system chooses); a running connection is closed first. OnConnect or
  // OnError follow from the service.
  void Open(const std::string& host, uint16_t port, TIPv4Address localAddress = kIPv4Any);
  void Close();
  bool Active() const { return connection_ != nullptr; }
  TTcpConnection* Connection() const { return connection_; }

 private:
  friend struct SocketService;
  TTcpConnection* connection_ = nullptr;  // owned by the service, only pointed to from here
};

// A TCP listener and the connections it accepted.
class TTcpListener {
 public:
  TTcpListener();
  ~TTcpListener();
  TTcpListener(const TTcpListener&) = delete;
  TTcpListener& operator=(const TTcpListener&) = delete;

  TTcpEvents Events;
  // The caps for connections accepted from now on: bytes one keeps waiting
  // to leave (a send past it fails, and the connection with it), and the
  // connections kept open at a time.
  size_t MaxPendingOutput = kTcpMaxPendingOutput;
  int MaxAccepted = kTcpMaxAccepted;
  // Listens on address:port (port 0: one the system chooses, then Port()
  // tells it); false with the reason in error when that fails.
  bool Open(TIPv4Address address, uint16_t port, std::string* error = nullptr);
  // Closes every accepted connection (each gets OnDisconnect) and stops
  // listening.
  void Close();
  bool Active() const { return fd_ >= 0; }
  uint16_t Port() const { return port_; }
  // The accepted connections that are open, oldest first.
  const std::vector<TTcpConnection*>& Connections() const { return connections_; }

 private:
  friend struct SocketService;
  int fd_ = -1;
  uint16_t port_ = 0;
  std::vector<TTcpConnection*> connections_;  // owned by the service, only pointed to from here
};

// ---------------------------------------------------------------------------
// UDP

// One datagram as it arrived.
struct TDatagram {
  std::vector<uint8_t> Data;
  TIPv4Address Peer = 0;
  uint16_t PeerPort = 0;
};

// A UDP socket: bound to receive (OnRead for each datagram, from the
// service), or unbound to send only.
class TUdpSocket {
 public:
  TUdpSocket();
  ~TUdpSocket();
  TUdpSocket(const TUdpSocket&) = delete;
  TUdpSocket& operator=(const TUdpSocket&) = delete;

  std::function<void(const TDatagram&)> OnRead;
  // Receives on address:port. shared lets other sockets bind the same
  // address and port (each then gets every broadcast sent there); port 0
  // takes a free port that no other socket holds, shared or not. False
  // with the reason in error when that fails.
  bool Bind(TIPv4Address address, uint16_t port, bool shared, std::string* error = nullptr);
  // Sends one datagram (broadcast allows broadcast addresses); false when
  // the system refused it.
  bool SendTo(TIPv4Address address, uint16_t port, const void* data, size_t count, bool broadcast);
  void Close();
  bool Active() const { return fd_ >= 0; }
  uint16_t Port() const { return port_; }

 private:
  friend struct SocketService;
  bool EnsureOpen();
  int fd_ = -1;
  bool bound_ = false;
  uint16_t port_ = 0;
};

// The largest datagram read; longer ones arrive cut to this length.
constexpr size_t kUdpMaxDatagram = 65536;

// ---------------------------------------------------------------------------
// Servicing

// Polls every open socket, waiting at most timeoutMs (0: not at all), and
// delivers the events that are due. TEventLoop::ProcessMessages calls it
// with 0. True when an event was delivered.
bool ServiceSockets(int timeoutMs = 0);
// Waits at most timeoutMs until an open socket has something to deliver,
// without delivering it; false at once when no socket is open.
bool WaitForSockets(int timeoutMs);
// Whether any socket is open.
bool SocketsOpen();

}  // namespace engine::platform
