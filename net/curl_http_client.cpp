#include "net/curl_http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>

#include "net/socket_ops.h"
#include "platform/wait_handle.h"

// Leaving an unfinished lookup behind (CURLOPT_QUICK_EXIT) needs libcurl 7.87 or later.
#if LIBCURL_VERSION_NUM < 0x075700
#error "libcurl 7.87.0 or later is needed"
#endif

namespace net {
namespace {

// Even a pump that cannot watch sockets gets control back this often, so the program's
// events are served at least every quarter of a second while a transfer runs.
constexpr int kMaxPumpWaitMs = 250;

constexpr char kAcceptHeader[] = "Accept: text/html, */*";
constexpr char kUserAgentHeader[] = "User-Agent: Mozilla/3.0 (compatible; Indy Library)";

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (!platform::StartSocketLayer() || curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      throw HttpError("libcurl could not be initialised");
    }
  });
}

std::string_view Trim(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n";
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) {
             return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
           };
           return lower(x) == lower(y);
         });
}

struct UrlHost {
  std::string host;  // as the URL names it; an IPv6 address in brackets
  int port = 80;
  bool port_named = false;
  bool numeric = false;  // an address, nothing to look up
};

UrlHost HostOf(const std::string& url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), &curl_url_cleanup);
  if (!parsed) throw HttpError("out of memory");
  if (curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), CURLU_DEFAULT_SCHEME) != CURLUE_OK) {
    throw HttpError("not a usable URL: " + url);
  }
  const auto part = [&](CURLUPart which) {
    char* value = nullptr;
    std::string result;
    if (curl_url_get(parsed.get(), which, &value, 0) == CURLUE_OK && value) result = value;
    curl_free(value);
    return result;
  };
  UrlHost found;
  found.host = part(CURLUPART_HOST);
  const std::string port = part(CURLUPART_PORT);
  if (!port.empty()) {
    found.port = std::atoi(port.c_str());
    found.port_named = true;
  }
  found.numeric = found.host.starts_with("[") || sockets::IsIpv4Address(found.host);
  return found;
}

// The Host header as curl itself would write it: the host exactly as the URL names it, with
// ":port" only when the URL names a port other than 80 (only test URLs do).
std::string HostHeaderFor(const UrlHost& url) {
  std::string header = "Host: " + url.host;
  if (url.port_named && url.port != 80) header += ":" + std::to_string(url.port);
  return header;
}

}  // namespace

struct CurlHttpClient::Callbacks {
  static CurlHttpClient& Self(void* p) { return *static_cast<CurlHttpClient*>(p); }

  static curl_socket_t OpenSocket(void* clientp, curlsocktype purpose, curl_sockaddr* address) {
    if (purpose != CURLSOCKTYPE_IPCXN) return CURL_SOCKET_BAD;
    const platform::NativeHandle fd =
        sockets::Open(address->family, address->socktype, address->protocol);
    if (fd == platform::kNoHandle) return CURL_SOCKET_BAD;
    Self(clientp).open_sockets_.push_back({fd, sockets::Identity(fd)});
    return fd;
  }

  // curl is done with a socket. We take it back instead of closing it: whether the
  // connection stays open is decided once the whole reply has been judged.
  static int CloseSocket(void* clientp, curl_socket_t fd) {
    auto& self = Self(clientp);
    const auto it = std::find_if(self.open_sockets_.begin(), self.open_sockets_.end(),
                                 [fd](const CurlSocket& s) { return s.fd == fd; });
    if (it == self.open_sockets_.end()) return sockets::Close(fd);
    self.open_sockets_.erase(it);
    self.released_sockets_.push_back(fd);
    return 0;
  }

  static int OnSocket(CURL*, curl_socket_t fd, int what, void* userp, void*) {
    auto& watched = Self(userp).watched_;
    const auto it = std::find_if(watched.begin(), watched.end(),
                                 [fd](const platform::WaitHandle& s) { return s.handle == fd; });
    if (what == CURL_POLL_REMOVE) {
      if (it != watched.end()) watched.erase(it);
      return 0;
    }
    platform::WaitHandle socket{fd, (what & CURL_POLL_IN) != 0, (what & CURL_POLL_OUT) != 0};
    if (it == watched.end()) {
      watched.push_back(socket);
    } else {
      *it = socket;
    }
    return 0;
  }

  static size_t OnHeader(char* data, size_t size, size_t count, void* userp) {
    auto& self = Self(userp);
    self.last_received_tick_ = self.pump_.TickCount();
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
      // A new reply (an interim 1xx may come before the final one): start over.
      self.location_.clear();
      self.connection_header_.clear();
      self.connection_socket_ = self.ConnectedSocket();
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
      const auto name = Trim(line.substr(0, colon));
      const auto value = Trim(line.substr(colon + 1));
      if (EqualsIgnoreCase(name, "Location")) self.location_ = value;
      if (EqualsIgnoreCase(name, "Connection")) self.connection_header_ = value;
    }
    return size * count;
  }

  // The body is thrown away as it arrives.
  static size_t OnBody(char*, size_t size, size_t count, void* userp) {
    auto& self = Self(userp);
    self.last_received_tick_ = self.pump_.TickCount();
    return size * count;
  }
};

CurlHttpClient::CurlHttpClient(EventPump& pump) : pump_(pump) {
  InitCurlOnce();
  multi_ = curl_multi_init();
  easy_ = curl_easy_init();
  if (!multi_ || !easy_) {
    curl_easy_cleanup(easy_);
    curl_multi_cleanup(multi_);
    throw HttpError("libcurl could not create its handles");
  }
  curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &Callbacks::OnSocket);
  curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
}

CurlHttpClient::~CurlHttpClient() {
  if (transfer_running_) curl_multi_remove_handle(multi_, easy_);
  curl_easy_cleanup(easy_);
  curl_multi_cleanup(multi_);  // hands back any socket curl still held
  for (const platform::NativeHandle fd : released_sockets_) sockets::Close(fd);
  CloseKeptConnection();
  curl_slist_free_all(request_headers_);
  curl_slist_free_all(resolved_);
}

void CurlHttpClient::Get(const std::string& url) {
  if (transfer_running_ || looking_up_) throw HttpError("a transfer is already running");
  // Never a second request on a connection: the old one goes before the new one opens.
  CloseKeptConnection();
  disconnect_requested_ = false;
  last_received_tick_ = pump_.TickCount();
  const std::string resolved = LookUpHost(url);
  PrepareTransfer(url, resolved);
  if (curl_multi_add_handle(multi_, easy_) != CURLM_OK) {
    throw HttpError("libcurl refused the transfer");
  }
  transfer_running_ = true;

  std::string failure;
  try {
    failure = RunTransfer();
  } catch (...) {
    FinishTransfer(false);
    throw;
  }
  if (!failure.empty()) {
    FinishTransfer(false);
    throw HttpError(failure);
  }
  // A reply read to its end keeps its connection when it was judged a failure (the next
  // Get() or Disconnect() closes it), and after a success when the server allows it.
  failure = JudgeReply();
  FinishTransfer(!failure.empty() || ReplyAllowsKeepAlive());
  if (!failure.empty()) throw HttpError(failure);
}

// Looks the URL's host name up while serving the program's events, and returns curl's
// resolve entry for it ("host:port:addresses"), or "" for a numeric address.
//
// curl would look the name up on a fresh thread of its own for every transfer, and taking
// away a transfer whose lookup is still going on would wait for that thread: as long as the
// system's resolver takes to give up, with the windows frozen. Our own worker is never
// waited for (Stop, the stall guard and the end of the program leave it behind) and stays
// for the next lookup, which spares the cost of a new thread for every transfer.
std::string CurlHttpClient::LookUpHost(const std::string& url) {
  const UrlHost target = HostOf(url);
  if (target.numeric) return {};
  lookup_.Start(target.host, target.port);
  if (lookup_.ReadyFd() == platform::kNoHandle) throw HttpError("cannot look up " + target.host);
  looking_up_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{looking_up_};
  const platform::WaitHandle ready{lookup_.ReadyFd(), true, false, sockets::kSignalIsEvent};
  while (!lookup_.Done()) {
    const int stall_left = StallTimeRemainingMs();
    if (stall_left == 0 || disconnect_requested_) {
      lookup_.Abandon();
      throw HttpError(disconnect_requested_ ? "disconnected while looking up " + target.host
                                            : "no address for " + target.host + " in time");
    }
    pump_.WaitAndPump({&ready, 1},
                      stall_left < 0 ? kMaxPumpWaitMs : std::min(stall_left, kMaxPumpWaitMs));
  }
  if (disconnect_requested_) throw HttpError("disconnected while looking up " + target.host);
  const std::string addresses = lookup_.Addresses();
  if (addresses.empty()) throw HttpError("could not resolve host: " + target.host);
  return target.host + ":" + std::to_string(target.port) + ":" + addresses;
}

void CurlHttpClient::PrepareTransfer(const std::string& url, const std::string& resolved) {
  const std::string host_header = HostHeaderFor(HostOf(url));

  curl_slist_free_all(request_headers_);
  request_headers_ = nullptr;
  // Our own Host, Accept and User-Agent replace curl's and go out in this order.
  for (const char* header : {host_header.c_str(), kAcceptHeader, kUserAgentHeader}) {
    curl_slist* extended = curl_slist_append(request_headers_, header);
    if (!extended) throw HttpError("out of memory");
    request_headers_ = extended;
  }

  curl_slist_free_all(resolved_);
  resolved_ = nullptr;
  if (!resolved.empty() && !(resolved_ = curl_slist_append(nullptr, resolved.c_str()))) {
    throw HttpError("out of memory");
  }

  transfer_done_ = false;
  transfer_result_ = CURLE_OK;
  connection_socket_ = platform::kNoHandle;
  location_.clear();
  connection_header_.clear();
  error_buffer_[0] = '\0';

  CURL* easy = easy_;
  curl_easy_reset(easy);
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_DEFAULT_PROTOCOL, "http");
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
  // Straight to the host, whatever proxy the environment names.
  curl_easy_setopt(easy, CURLOPT_PROXY, "");
  curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(easy, CURLOPT_HTTP09_ALLOWED, 0L);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, request_headers_);
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  // A fresh connection for every request, resolved afresh; curl hands each socket back to
  // us when it is done with it (see CloseSocket), so nothing lingers in its cache.
  curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
  curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(easy, CURLOPT_DNS_CACHE_TIMEOUT, 0L);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // The name is looked up already (LookUpHost); curl connects to what we found.
  curl_easy_setopt(easy, CURLOPT_RESOLVE, resolved_);
  // Should curl ever look a name up itself, taking the transfer away must not wait for its
  // lookup thread either: this option leaves the thread to end by itself.
  curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_buffer_);
  curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &Callbacks::OpenSocket);
  curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, this);
  curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &Callbacks::CloseSocket);
  curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, this);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Callbacks::OnHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Callbacks::OnBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
}

// Drives the transfer until curl reports it done or it must be given up. Returns why it
// was given up, or an empty string when curl finished it (successfully or not).
std::string CurlHttpClient::RunTransfer() {
  for (;;) {
    ServeReadySockets();
    for (int left = 0; CURLMsg* message = curl_multi_info_read(multi_, &left);) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == easy_) {
        transfer_done_ = true;
        transfer_result_ = message->data.result;
      }
    }
    if (transfer_done_) {
      if (transfer_result_ == CURLE_OK) return {};
      const char* detail =
          error_buffer_[0] ? error_buffer_ : curl_easy_strerror(CURLcode(transfer_result_));
      return std::string("transfer failed: ") + detail;
    }
    if (StallTimeRemainingMs() == 0) {
      return "nothing received for " + std::to_string(stall_timeout_ms_) + " ms";
    }
    pump_.WaitAndPump(watched_, PumpTimeoutMs());
    if (disconnect_requested_) return "disconnected while waiting for the server";
  }
}

// Lets curl work on every socket that is ready now and on any timer of its that is due.
void CurlHttpClient::ServeReadySockets() {
  int running = 0;
  for (const platform::ReadySocket& r : platform::ReadyNow(watched_)) {
    int mask = 0;
    if (r.readable) mask |= CURL_CSELECT_IN;
    if (r.writable) mask |= CURL_CSELECT_OUT;
    if (r.failed) mask |= CURL_CSELECT_ERR;
    curl_multi_socket_action(multi_, r.handle, mask, &running);
  }
  long due_in_ms = -1;
  curl_multi_timeout(multi_, &due_in_ms);
  if (due_in_ms == 0) curl_multi_socket_action(multi_, CURL_SOCKET_TIMEOUT, 0, &running);
}

// -1 when the stall guard is off, else how long the transfer may stay silent from now on.
int CurlHttpClient::StallTimeRemainingMs() {
  if (stall_timeout_ms_ <= 0) return -1;
  // Wrapping subtraction: the tick count wraps every 49.7 days.
  const std::uint32_t silent_ms = pump_.TickCount() - last_received_tick_;
  if (silent_ms >= static_cast<std::uint32_t>(stall_timeout_ms_)) return 0;
  return stall_timeout_ms_ - static_cast<int>(silent_ms);
}

int CurlHttpClient::PumpTimeoutMs() {
  int timeout = kMaxPumpWaitMs;
  long curl_due_in_ms = -1;
  curl_multi_timeout(multi_, &curl_due_in_ms);
  if (curl_due_in_ms >= 0) timeout = std::min<long>(timeout, curl_due_in_ms);
  if (const int stall_left = StallTimeRemainingMs(); stall_left >= 0) {
    timeout = std::min(timeout, stall_left);
  }
  return timeout;
}

std::string CurlHttpClient::JudgeReply() const {
  long status = 0;
  curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
  const std::string status_text = std::to_string(status);
  if (!location_.empty()) {
    return "redirect to " + location_ + " (status " + status_text + ") not followed";
  }
  if (status >= 300 && status <= 399 && status != 304) {
    return "redirect (status " + status_text + ") not followed";
  }
  if (status < 200 || status > 299) return "server answered with status " + status_text;
  return {};
}

bool CurlHttpClient::ReplyAllowsKeepAlive() const {
  long version = 0;
  curl_easy_getinfo(easy_, CURLINFO_HTTP_VERSION, &version);
  if (version != CURL_HTTP_VERSION_1_1) return false;
  return !EqualsIgnoreCase(connection_header_, "close");
}

void CurlHttpClient::FinishTransfer(bool keep_connection) {
  // Taking the handle out makes curl give back (see CloseSocket) any socket it still holds.
  curl_multi_remove_handle(multi_, easy_);
  ForgetSocketsCurlClosedItself();
  transfer_running_ = false;
  watched_.clear();
  for (const platform::NativeHandle fd : released_sockets_) {
    // A server that ended the body by closing has nothing left to keep.
    if (keep_connection && fd == connection_socket_ && kept_socket_ == platform::kNoHandle &&
        sockets::PeerStillOpen(fd)) {
      kept_socket_ = fd;
    } else {
      sockets::Close(fd);
    }
  }
  released_sockets_.clear();
  curl_slist_free_all(request_headers_);
  request_headers_ = nullptr;
}

// The socket the reply comes in on: once one attempt has connected, curl has dropped the
// others, so it is the one open socket with a peer. platform::kNoHandle if that is not clear-cut.
platform::NativeHandle CurlHttpClient::ConnectedSocket() const {
  platform::NativeHandle found = platform::kNoHandle;
  for (const CurlSocket& s : open_sockets_) {
    if (sockets::Identity(s.fd) != s.identity || !sockets::HasPeer(s.fd)) continue;
    if (found != platform::kNoHandle) return platform::kNoHandle;
    found = s.fd;
  }
  return found;
}

// A transfer given up while still connecting has its socket closed by curl directly, not
// through CloseSocket. Forget such sockets, or a later Disconnect() would shut down whatever
// reuses the number. A socket's identity tells it from a newcomer with the same number.
void CurlHttpClient::ForgetSocketsCurlClosedItself() {
  std::erase_if(open_sockets_,
                [](const CurlSocket& s) { return sockets::Identity(s.fd) != s.identity; });
}

void CurlHttpClient::CloseKeptConnection() {
  if (kept_socket_ == platform::kNoHandle) return;
  sockets::Close(kept_socket_);
  kept_socket_ = platform::kNoHandle;
}

void CurlHttpClient::Disconnect() {
  if (looking_up_) {
    disconnect_requested_ = true;  // LookUpHost() gives up when the pump returns
    return;
  }
  if (transfer_running_) {
    // We are inside the pump, below a waiting Get(): curl must not be touched here. Cut the
    // connection now so the server sees it go at once; Get() tidies up when the pump returns.
    disconnect_requested_ = true;
    for (const CurlSocket& s : open_sockets_) {
      if (sockets::Identity(s.fd) == s.identity) sockets::ShutDown(s.fd);
    }
    return;
  }
  CloseKeptConnection();
}

bool CurlHttpClient::Connected() {
  if (transfer_running_) return !disconnect_requested_ && !open_sockets_.empty();
  if (kept_socket_ == platform::kNoHandle) return false;
  if (sockets::PeerStillOpen(kept_socket_)) return true;
  CloseKeptConnection();
  return false;
}

void CurlHttpClient::SetStallTimeout(std::int32_t ms) { stall_timeout_ms_ = std::max(0, ms); }

}  // namespace net
