#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "net/http_client.h"
#include "net/name_lookup.h"

struct curl_slist;

namespace net {

// HttpClient over the libcurl multi interface. Every wait goes through the EventPump, so the
// program keeps serving its own events (and may call Disconnect()) while a transfer runs.
//
// The client owns the TCP sockets itself: curl opens them through our callback and, when it
// is done with one, hands it back instead of closing it. That is how a kept-alive connection
// stays open between transfers without curl ever reusing it, and how the next Get() can
// close it before it connects again.
class CurlHttpClient : public HttpClient {
 public:
  explicit CurlHttpClient(EventPump& pump);
  ~CurlHttpClient() override;

  CurlHttpClient(const CurlHttpClient&) = delete;
  CurlHttpClient& operator=(const CurlHttpClient&) = delete;

  void Get(const std::string& url) override;
  void Disconnect() override;
  bool Connected() override;
  void SetStallTimeout(std::int32_t ms) override;

 private:
  struct Callbacks;  // curl's C callbacks, which reach into the state below

  std::string LookUpHost(const std::string& url);
  void PrepareTransfer(const std::string& url, const std::string& resolved);
  std::string RunTransfer();
  void ServeReadySockets();
  int StallTimeRemainingMs();
  int PumpTimeoutMs();
  std::string JudgeReply() const;
  bool ReplyAllowsKeepAlive() const;
  void FinishTransfer(bool keep_connection);
  platform::NativeHandle ConnectedSocket() const;
  void ForgetSocketsCurlClosedItself();
  void CloseKeptConnection();

  EventPump& pump_;
  // CURLM* and CURL* (both plain void* to curl's users); kept across transfers so that
  // 10 000 transfers in a row cost no more memory than one.
  void* multi_ = nullptr;
  void* easy_ = nullptr;
  curl_slist* request_headers_ = nullptr;
  curl_slist* resolved_ = nullptr;  // the looked-up addresses, handed to curl
  NameLookup lookup_;
  char error_buffer_[256] = {};

  std::int32_t stall_timeout_ms_ = 0;
  std::uint32_t last_received_tick_ = 0;

  // Transfer state.
  bool looking_up_ = false;
  bool transfer_running_ = false;
  bool transfer_done_ = false;
  int transfer_result_ = 0;  // CURLcode once done
  bool disconnect_requested_ = false;
  std::vector<platform::WaitHandle> watched_;  // what curl wants us to wait for
  struct CurlSocket {
    platform::NativeHandle fd;
    std::uint64_t identity;  // tells it from a later socket given the same number
  };
  std::vector<CurlSocket> open_sockets_;  // sockets curl is using right now
  std::vector<platform::NativeHandle>
      released_sockets_;  // sockets curl is done with; ours to close
  platform::NativeHandle connection_socket_ =
      platform::kNoHandle;  // the socket the reply came in on

  // What the header callback saw of the final reply.
  std::string location_;
  std::string connection_header_;

  platform::NativeHandle kept_socket_ =
      platform::kNoHandle;  // a kept-alive connection between transfers
};

}  // namespace net
