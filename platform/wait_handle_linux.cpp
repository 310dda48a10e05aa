/*
 * Asks poll, with a zero timeout, which descriptors are ready, and returns an empty list when none
 * are or the call fails.
 */
#include <poll.h>

#include "platform/wait_handle.h"

namespace platform {

bool StartSocketLayer() { return true; }

std::vector<ReadySocket> ReadyNow(std::span<const WaitHandle> handles) {
  std::vector<pollfd> polled;
  for (const WaitHandle& h : handles) {
    polled.push_back(
        {h.handle, short((h.want_read ? POLLIN : 0) | (h.want_write ? POLLOUT : 0)), 0});
  }
  std::vector<ReadySocket> ready;
  if (polled.empty() || poll(polled.data(), polled.size(), 0) <= 0) return ready;
  for (const pollfd& p : polled) {
    // poll reports POLLHUP and POLLERR unasked, so a descriptor with no wants can still be listed.
    const ReadySocket r{p.fd, (p.revents & (POLLIN | POLLHUP)) != 0, (p.revents & POLLOUT) != 0,
                        (p.revents & POLLERR) != 0};
    if (r.readable || r.writable || r.failed) ready.push_back(r);
  }
  return ready;
}

}  // namespace platform
