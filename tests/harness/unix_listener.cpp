/*
 * Runs a UNIX-domain stream socket for tests that serves one client at a time. The constructor
 * binds and listens at a path, and Accept takes a client. Write, Read and WaitForClose then act on
 * that client, and Close or the destructor releases both descriptors and removes the path. Every
 * wait goes through WaitReadable, which polls until an absolute deadline, so a loop that waits
 * several times still shares one overall timeout. A descriptor of -1 marks it as closed, and Close
 * checks this before closing.
 */
#include "harness/unix_listener.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace comterm::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Returns true only when poll reports the descriptor ready. A hang-up counts as ready too, so the
// recv that follows sees 0. Errors and timeouts both give false.
bool WaitReadable(int fd, Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  pollfd entry{fd, POLLIN, 0};
  // A deadline that has already passed becomes a zero timeout, so poll only checks the present
  // state instead of blocking.
  return poll(&entry, 1, left > 0 ? static_cast<int>(left) : 0) > 0;
}

}  // namespace

UnixListener::UnixListener(std::string path) : path_(std::move(path)) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address was zero-initialised, so the byte after the copied path ends the name. A path as
  // long as sun_path would leave no room for that byte, so it is refused.
  if (path_.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long");
  std::memcpy(address.sun_path, path_.data(), path_.size());
  // A socket file left at the path would make bind fail, so it is removed first.
  unlink(path_.c_str());
  listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 4) != 0) {
    throw std::runtime_error("cannot listen on " + path_);
  }
}

UnixListener::~UnixListener() {
  Close();
}

bool UnixListener::Accept(std::chrono::milliseconds timeout) {
  if (!WaitReadable(listener_, Clock::now() + timeout)) return false;
  // A new client replaces the earlier one, whose descriptor is closed first.
  if (client_ >= 0) close(client_);
  client_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  return client_ >= 0;
}

void UnixListener::Write(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // send may take fewer bytes than asked, so the loop continues. MSG_NOSIGNAL turns a write to a
    // closed peer into an error and an exception instead of SIGPIPE.
    const ssize_t n = send(client_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) throw std::runtime_error("write to the client failed");
    done += static_cast<std::size_t>(n);
  }
}

std::string UnixListener::Read(std::size_t count, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  std::string got;
  while (got.size() < count && WaitReadable(client_, deadline)) {
    char chunk[4096];
    // Asks for no more than is still missing, so the result never exceeds count.
    const ssize_t n = recv(client_, chunk, std::min(sizeof chunk, count - got.size()), 0);
    // 0 means the peer closed and a negative value means an error. Both return what has arrived so
    // far.
    if (n <= 0) break;
    got.append(chunk, static_cast<std::size_t>(n));
  }
  return got;
}

bool UnixListener::WaitForClose(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (WaitReadable(client_, deadline)) {
    char chunk[4096];
    if (recv(client_, chunk, sizeof chunk, 0) <= 0) return true;
  }
  return false;
}

void UnixListener::Close() {
  if (client_ >= 0) close(client_);
  if (listener_ >= 0) {
    close(listener_);
    unlink(path_.c_str());
  }
  // Resetting both to -1 makes a second Close, such as the destructor's after an explicit call,
  // close nothing twice.
  client_ = -1;
  listener_ = -1;
}

}  // namespace comterm::testing
