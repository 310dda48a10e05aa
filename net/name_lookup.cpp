#include "net/name_lookup.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "net/socket_ops.h"
#include "net/socket_system.h"
#include "platform/wait_handle.h"

namespace net {
namespace {

std::string AddressText(const addrinfo& info) {
  char text[INET6_ADDRSTRLEN] = {};
  if (info.ai_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(info.ai_addr);
    if (inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text)) return text;
  } else if (info.ai_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(info.ai_addr);
    if (inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text))
      return std::string("[") + text + "]";
  }
  return {};
}

std::string LookUp(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return {};
  std::string addresses;
  for (const addrinfo* info = found; info; info = info->ai_next) {
    const std::string text = AddressText(*info);
    if (text.empty() || ("," + addresses + ",").find("," + text + ",") != std::string::npos)
      continue;
    if (!addresses.empty()) addresses += ",";
    addresses += text;
  }
  freeaddrinfo(found);
  return addresses;
}

}  // namespace

struct NameLookup::Shared {
  Shared() : ready_fd(sockets::CreateSignal()) {}
  ~Shared() {
    if (ready_fd != platform::kNoHandle) sockets::DestroySignal(ready_fd);
  }

  // The worker: one lookup per request, until abandoned.
  static void Work(std::shared_ptr<Shared> shared) {
    std::unique_lock lock(shared->mutex);
    for (;;) {
      shared->wake.wait(lock, [&] { return shared->abandoned || shared->request; });
      if (shared->abandoned) return;
      auto [host, port] = std::move(*shared->request);
      shared->request.reset();
      lock.unlock();
      std::string addresses = LookUp(host, port);
      lock.lock();
      if (shared->abandoned) return;
      shared->addresses = std::move(addresses);
      shared->done = true;
      sockets::RaiseSignal(shared->ready_fd);
    }
  }

  const platform::NativeHandle ready_fd;
  std::mutex mutex;
  std::condition_variable wake;
  bool abandoned = false;
  std::optional<std::pair<std::string, int>> request;
  bool done = false;
  std::string addresses;
};

NameLookup::~NameLookup() { Abandon(); }

void NameLookup::Start(const std::string& host, int port) {
  // The worker is idle between lookups; one still looking is left behind.
  if (shared_ && !Done()) Abandon();
  if (!shared_) {
    auto shared = std::make_shared<Shared>();
    // ReadyFd() stays platform::kNoHandle: the caller gives up.
    if (!platform::StartSocketLayer() || shared->ready_fd == platform::kNoHandle) return;
    std::thread(&Shared::Work, shared).detach();
    shared_ = std::move(shared);
  }
  sockets::ClearSignal(shared_->ready_fd);
  std::lock_guard lock(shared_->mutex);
  shared_->done = false;
  shared_->addresses.clear();
  shared_->request.emplace(host, port);
  shared_->wake.notify_one();
}

platform::NativeHandle NameLookup::ReadyFd() const {
  return shared_ ? shared_->ready_fd : platform::kNoHandle;
}

bool NameLookup::Done() const {
  if (!shared_) return false;
  std::lock_guard lock(shared_->mutex);
  return shared_->done;
}

std::string NameLookup::Addresses() const {
  if (!shared_) return {};
  std::lock_guard lock(shared_->mutex);
  return shared_->addresses;
}

void NameLookup::Abandon() {
  if (!shared_) return;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->abandoned = true;
  }
  shared_->wake.notify_one();
  shared_.reset();
}

}  // namespace net
