// The connection state from the kernel's own tables: the default routes in procfs, and
// the links that carry them in sysfs. Works without any network manager running.
#include "platform/connection_state_linux.h"

#include <fcntl.h>
#include <limits.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <net/route.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace platform {
namespace {

constexpr std::uint32_t kBothLinks = kConnectionModem | kConnectionLan;

class File {
 public:
  explicit File(const char* path) : fd_(open(path, O_RDONLY | O_CLOEXEC)) {}
  ~File() {
    if (fd_ >= 0) close(fd_);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  // Up to size bytes; 0 at the end of the file, negative on an error.
  ssize_t Read(char* buffer, std::size_t size) {
    for (;;) {
      const ssize_t got = read(fd_, buffer, size);
      if (got >= 0 || errno != EINTR) return got;
    }
  }

 private:
  int fd_;
};

// Formats into a fixed buffer; false when the result does not fit.
template <typename... Args>
bool FormatPath(char (&path)[PATH_MAX], const char* format, Args... args) {
  const int length = std::snprintf(path, sizeof path, format, args...);
  return length > 0 && static_cast<std::size_t>(length) < sizeof path;
}

// A sysfs attribute is small and comes whole with one read.
std::string_view ReadAttribute(const char* path, char* buffer, std::size_t size) {
  File file(path);
  if (!file.IsOpen()) return {};
  const ssize_t got = file.Read(buffer, size);
  return got > 0 ? std::string_view(buffer, static_cast<std::size_t>(got)) : std::string_view{};
}

std::string_view TrimEnd(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  return text;
}

// The whole text as a number, nothing before or after it.
bool ParseNumber(std::string_view text, unsigned long& value, int base) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, base);
  return error == std::errc() && stop == end;
}

// Hands every complete line of the file to on_line, until it returns false. One fixed
// buffer, however long the file. A last line without its newline was cut short and is
// left out, and so is a line too long for the buffer (no table here has one).
template <typename OnLine>
void ForEachLine(const char* path, OnLine on_line) {
  File file(path);
  if (!file.IsOpen()) return;
  char buffer[4096];
  std::size_t held = 0;
  bool overlong = false;  // the bytes held belong to a line that did not fit
  for (;;) {
    const ssize_t got = file.Read(buffer + held, sizeof buffer - held);
    if (got <= 0) return;
    held += static_cast<std::size_t>(got);
    std::size_t start = 0;
    while (const void* found = std::memchr(buffer + start, '\n', held - start)) {
      const auto end = static_cast<std::size_t>(static_cast<const char*>(found) - buffer);
      if (!overlong && !on_line(std::string_view(buffer + start, end - start))) return;
      overlong = false;
      start = end + 1;
    }
    if (start == 0 && held == sizeof buffer) {
      overlong = true;
      held = 0;
      continue;
    }
    std::memmove(buffer, buffer + start, held - start);
    held -= start;
  }
}

// Takes the fields of a line one by one, split at runs of blanks; fills all of them or
// fails.
template <std::size_t N>
bool SplitFields(std::string_view line, std::string_view (&fields)[N]) {
  for (auto& field : fields) {
    const auto begin = line.find_first_not_of(" \t");
    if (begin == std::string_view::npos) return false;
    line.remove_prefix(begin);
    field = line.substr(0, line.find_first_of(" \t"));
    line.remove_prefix(field.size());
  }
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

// A route that is in use; the kernel lists "unreachable" defaults too (on lo, for IPv6).
bool Usable(unsigned long route_flags) {
  return (route_flags & RTF_UP) && !(route_flags & RTF_REJECT);
}

bool AllZeros(std::string_view hex) {
  return std::all_of(hex.begin(), hex.end(), [](char c) { return c == '0'; });
}

// net/route: "Iface Destination Gateway Flags RefCnt Use Metric Mask MTU Window IRTT",
// addresses and flags in hexadecimal.
bool IsIpv4DefaultRoute(std::string_view line, std::string_view& device) {
  std::string_view f[11];
  unsigned long route_flags = 0;
  if (!SplitFields(line, f) || f[1].size() != 8 || f[7].size() != 8 ||
      !ParseNumber(f[3], route_flags, 16)) {
    return false;
  }
  device = f[0];
  return AllZeros(f[1]) && AllZeros(f[7]) && Usable(route_flags);
}

// net/ipv6_route: "destination prefix-length source source-prefix-length next-hop metric
// refcount use flags interface", in hexadecimal.
bool IsIpv6DefaultRoute(std::string_view line, std::string_view& device) {
  std::string_view f[10];
  unsigned long route_flags = 0;
  if (!SplitFields(line, f) || f[0].size() != 32 || f[1].size() != 2 ||
      !ParseNumber(f[8], route_flags, 16)) {
    return false;
  }
  device = f[9];
  return AllZeros(f[0]) && AllZeros(f[1]) && Usable(route_flags);
}

// A name that can only mean a directory right under class/net.
bool IsInterfaceName(std::string_view name) {
  return !name.empty() && name.size() < IFNAMSIZ && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

bool HasLine(std::string_view text, std::string_view wanted) {
  while (!text.empty()) {
    const auto end = text.find('\n');
    if (text.substr(0, end) == wanted) return true;
    if (end == std::string_view::npos) return false;
    text.remove_prefix(end + 1);
  }
  return false;
}

// The link under an interface: false when it is not up, has no carrier or is not there;
// otherwise bits says what kind of link it is. Tunnels and loopback are neither kind.
bool LinkOf(const char* sysfs, std::string_view name, std::uint32_t& bits) {
  const int length = static_cast<int>(name.size());
  char path[PATH_MAX];
  char small[32];
  if (!FormatPath(path, "%s/class/net/%.*s/flags", sysfs, length, name.data())) return false;
  std::string_view text = TrimEnd(ReadAttribute(path, small, sizeof small));
  if (text.starts_with("0x")) text.remove_prefix(2);
  unsigned long interface_flags = 0;
  if (!ParseNumber(text, interface_flags, 16) || !(interface_flags & IFF_UP)) return false;

  // Up without a carrier (a modem that has not dialled in, a cable pulled out) is no way
  // out. PPP links say "unknown" here, with their carrier on while they are up.
  if (FormatPath(path, "%s/class/net/%.*s/carrier", sysfs, length, name.data()) &&
      TrimEnd(ReadAttribute(path, small, sizeof small)) == "0") {
    return false;
  }
  if (FormatPath(path, "%s/class/net/%.*s/operstate", sysfs, length, name.data())) {
    const std::string_view state = TrimEnd(ReadAttribute(path, small, sizeof small));
    if (state == "down" || state == "lowerlayerdown" || state == "notpresent") return false;
  }

  unsigned long type = 0;
  if (!FormatPath(path, "%s/class/net/%.*s/type", sysfs, length, name.data()) ||
      !ParseNumber(TrimEnd(ReadAttribute(path, small, sizeof small)), type, 10)) {
    return false;
  }
  // A mobile-broadband modem may present itself as an Ethernet link; its uevent says so.
  char uevent[1024];
  const bool wwan = FormatPath(path, "%s/class/net/%.*s/uevent", sysfs, length, name.data()) &&
                    HasLine(ReadAttribute(path, uevent, sizeof uevent), "DEVTYPE=wwan");
  bits = 0;
  if (type == ARPHRD_PPP || wwan) {
    bits = kConnectionModem;
  } else if (type == ARPHRD_ETHER) {
    bits = kConnectionLan;  // wired, wireless, bridge, bond, VLAN, veth
  }
  return true;
}

// Each interface is looked at once, though it may carry both an IPv4 and an IPv6 default.
class Links {
 public:
  explicit Links(const char* sysfs) : sysfs_(sysfs) {}

  // Adds what a default route through the named interface tells.
  void Add(std::string_view name) {
    if (!IsInterfaceName(name) || Seen(name)) return;
    std::uint32_t bits = 0;
    if (!LinkOf(sysfs_, name, bits)) return;
    connected_ = true;
    flags_ |= bits;
  }
  bool Connected() const { return connected_; }
  std::uint32_t Flags() const { return flags_; }
  bool Complete() const { return flags_ == kBothLinks; }

 private:
  bool Seen(std::string_view name) {
    for (std::size_t i = 0; i < seen_count_; ++i) {
      if (std::string_view(seen_[i]) == name) return true;
    }
    if (seen_count_ < std::size(seen_)) {
      std::memcpy(seen_[seen_count_], name.data(), name.size());
      seen_[seen_count_][name.size()] = '\0';
      ++seen_count_;
    }
    return false;
  }

  const char* sysfs_;
  bool connected_ = false;
  std::uint32_t flags_ = 0;
  char seen_[8][IFNAMSIZ];
  std::size_t seen_count_ = 0;
};

}  // namespace

bool GetConnectedState(std::uint32_t& flags, const SystemRoots& roots) {
  Links links(roots.sysfs);
  char path[PATH_MAX];
  if (FormatPath(path, "%s/net/route", roots.procfs)) {
    ForEachLine(path, [&links](std::string_view line) {
      std::string_view device;
      if (IsIpv4DefaultRoute(line, device)) links.Add(device);
      return !links.Complete();
    });
  }
  if (!links.Complete() && FormatPath(path, "%s/net/ipv6_route", roots.procfs)) {
    ForEachLine(path, [&links](std::string_view line) {
      std::string_view device;
      if (IsIpv6DefaultRoute(line, device)) links.Add(device);
      return !links.Complete();
    });
  }
  flags = links.Connected() ? links.Flags() : 0;
  return links.Connected();
}

bool GetConnectedState(std::uint32_t& flags) { return GetConnectedState(flags, SystemRoots{}); }

}  // namespace platform
