#pragma once

#include <memory>
#include <string>

#include "net/http_client.h"

namespace net {

// Looks host names up on a worker thread that stays for the next lookup, so the program's
// thread never waits on the system's resolver, which may take many seconds to give up.
// The answer is announced on a signal the program's event loop can wait on: a descriptor,
// on Windows an event object.
//
// A lookup that is no longer wanted is abandoned, not waited for: its worker is left to
// finish on its own and then ends, and the next lookup gets a fresh worker.
class NameLookup {
 public:
  NameLookup() = default;
  ~NameLookup();  // abandons a running lookup

  NameLookup(const NameLookup&) = delete;
  NameLookup& operator=(const NameLookup&) = delete;

  // Starts looking up host for a TCP connection to port; a running lookup is abandoned.
  void Start(const std::string& host, int port);
  // Readable (on Windows: set) once the answer is in; platform::kNoHandle when no lookup was
  // started.
  platform::NativeHandle ReadyFd() const;
  // Whether the answer is in. Then Addresses() holds it: the addresses found, as curl's
  // resolve option lists them ("192.0.2.1,[2001:db8::1]"), empty when none was found.
  bool Done() const;
  std::string Addresses() const;
  void Abandon();

 private:
  struct Shared;  // what the worker and we both hold
  std::shared_ptr<Shared> shared_;
};

}  // namespace net
