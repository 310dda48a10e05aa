// The connection state from the kernel's own tables: the default routes in procfs, and
// the links that carry them in sysfs. Works without any network manager running.
//
// The answer is the kind of the one link that the program's own traffic would leave
// through. The kernel never weighs an IPv4 route against an IPv6 one: a connection is of
// one family, and its routes are of that family alone. So the family comes first, as the
// program's connection picks it: the system's address lookup lists a host's IPv6 addresses
// first when the machine has an IPv6 address that reaches the internet and a way out over
// IPv6 (RFC 6724, as glibc sorts; /etc/gai.conf may rank IPv4 first), and the connection
// goes to the first family that has a way out. Within that family the usable default route
// with the lowest metric counts, on equal metrics the one listed first, as the kernel lists
// the one it prefers first.
#include "platform/connection_state_linux.h"

#include <arpa/inet.h>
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
#include <optional>
#include <string_view>

namespace platform {
namespace {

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

// Hands every complete line of the file to on_line. One fixed buffer, however long the
// file. A line too long for the buffer is left out (no table here has one), and so is a
// last line without its newline: in the kernel's tables it was cut short. A file written
// by hand may well end so (last_line_whole).
template <typename OnLine>
void ForEachLine(const char* path, OnLine on_line, bool last_line_whole = false) {
  File file(path);
  if (!file.IsOpen()) return;
  char buffer[4096];
  std::size_t held = 0;
  bool overlong = false;  // the bytes held belong to a line that did not fit
  for (;;) {
    const ssize_t got = file.Read(buffer + held, sizeof buffer - held);
    if (got == 0 && held > 0 && !overlong && last_line_whole)
      on_line(std::string_view(buffer, held));
    if (got <= 0) return;
    held += static_cast<std::size_t>(got);
    std::size_t start = 0;
    while (const void* found = std::memchr(buffer + start, '\n', held - start)) {
      const auto end = static_cast<std::size_t>(static_cast<const char*>(found) - buffer);
      if (!overlong) on_line(std::string_view(buffer + start, end - start));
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

struct DefaultRoute {
  std::string_view device;
  std::uint32_t metric = 0;
};

// net/route shows the metric in decimal; older kernels print it as a signed number, so
// the largest ones come out negative there.
bool ParseIpv4Metric(std::string_view text, std::uint32_t& metric) {
  const bool negative = text.starts_with('-');
  if (negative) text.remove_prefix(1);
  unsigned long value = 0;
  if (!ParseNumber(text, value, 10)) return false;
  if (negative ? value == 0 || value > 0x80000000UL : value > 0xffffffffUL) return false;
  metric = static_cast<std::uint32_t>(negative ? 0x100000000ULL - value : value);
  return true;
}

// net/route: "Iface Destination Gateway Flags RefCnt Use Metric Mask MTU Window IRTT",
// addresses and flags in hexadecimal.
bool ParseIpv4DefaultRoute(std::string_view line, DefaultRoute& route) {
  std::string_view f[11];
  unsigned long route_flags = 0;
  if (!SplitFields(line, f) || f[1].size() != 8 || f[7].size() != 8 ||
      !ParseNumber(f[3], route_flags, 16) || !ParseIpv4Metric(f[6], route.metric)) {
    return false;
  }
  route.device = f[0];
  return AllZeros(f[1]) && AllZeros(f[7]) && Usable(route_flags);
}

// net/ipv6_route: "destination prefix-length source source-prefix-length next-hop metric
// refcount use flags interface", all numbers in hexadecimal.
bool ParseIpv6DefaultRoute(std::string_view line, DefaultRoute& route) {
  std::string_view f[10];
  unsigned long route_flags = 0;
  unsigned long metric = 0;
  if (!SplitFields(line, f) || f[0].size() != 32 || f[1].size() != 2 || f[5].size() != 8 ||
      !ParseNumber(f[5], metric, 16) || !ParseNumber(f[8], route_flags, 16)) {
    return false;
  }
  route.device = f[9];
  route.metric = static_cast<std::uint32_t>(metric);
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

// The links looked at in one query, each once: whether it can carry traffic, and its kind.
class Links {
 public:
  explicit Links(const char* sysfs) : sysfs_(sysfs) {}

  bool CarriesTraffic(std::string_view name, std::uint32_t& bits) {
    if (!IsInterfaceName(name)) return false;
    for (std::size_t i = 0; i < count_; ++i) {
      if (std::string_view(links_[i].name) == name) {
        bits = links_[i].bits;
        return links_[i].usable;
      }
    }
    const bool usable = LinkOf(sysfs_, name, bits);
    if (count_ < std::size(links_)) {
      Link& link = links_[count_++];
      std::memcpy(link.name, name.data(), name.size());
      link.name[name.size()] = '\0';
      link.usable = usable;
      link.bits = bits;
    }
    return usable;
  }

 private:
  struct Link {
    char name[IFNAMSIZ];
    bool usable;
    std::uint32_t bits;
  };

  const char* sysfs_;
  Link links_[8];
  std::size_t count_ = 0;
};

// The default route the kernel would take within one family, from that family's routes
// offered one by one in the order of preference on equal metrics. A link is looked at only
// when its route would be preferred to the best so far.
class PreferredRoute {
 public:
  explicit PreferredRoute(Links& links) : links_(links) {}

  void Offer(const DefaultRoute& route) {
    if (found_ && route.metric >= metric_) return;
    std::uint32_t bits = 0;
    if (!links_.CarriesTraffic(route.device, bits)) return;
    found_ = true;
    metric_ = route.metric;
    bits_ = bits;
  }
  bool Found() const { return found_; }
  // The kind of its link: one bit, or none for a tunnel.
  std::uint32_t Flags() const { return bits_; }

 private:
  Links& links_;
  bool found_ = false;
  std::uint32_t metric_ = 0;
  std::uint32_t bits_ = 0;
};

// 32 hexadecimal digits as the 16 bytes of an IPv6 address.
bool ParseIpv6Address(std::string_view hex, unsigned char (&address)[16]) {
  if (hex.size() != 32) return false;
  for (std::size_t i = 0; i < 16; ++i) {
    unsigned long byte = 0;
    if (!ParseNumber(hex.substr(2 * i, 2), byte, 16)) return false;
    address[i] = static_cast<unsigned char>(byte);
  }
  return true;
}

// An address the machine can reach a host on the internet from, as the address lookup
// judges it (RFC 6724's scope and label rules): of global scope, and none of the kinds
// whose label differs from an ordinary global address's, so that the lookup puts IPv4 first
// beside them: unique-local (fc00::/7), 6to4 (2002::/16), Teredo (2001::/32), the old
// IPv4-compatible and IPv4-mapped forms. One still being checked for duplicates, or found
// to be one, is no source address for the kernel.
bool ReachesTheInternet(const unsigned char (&a)[16], unsigned long scope, unsigned long flags) {
  constexpr unsigned long kTentative = 0x40;  // IFA_F_TENTATIVE
  constexpr unsigned long kDadFailed = 0x08;  // IFA_F_DADFAILED
  if (scope != 0 || (flags & (kTentative | kDadFailed))) return false;
  const bool first_80_bits_zero = std::all_of(a, a + 10, [](unsigned char b) { return b == 0; });
  if (first_80_bits_zero) return false;  // ::/96, ::ffff:0:0/96, loopback
  if ((a[0] & 0xfe) == 0xfc) return false;
  if (a[0] == 0x20 && a[1] == 0x02) return false;
  if (a[0] == 0x20 && a[1] == 0x01 && a[2] == 0 && a[3] == 0) return false;
  return true;
}

// net/if_inet6: "address ifindex prefix-length scope flags interface", in hexadecimal.
bool HasInternetIpv6Address(const char* procfs) {
  char path[PATH_MAX];
  if (!FormatPath(path, "%s/net/if_inet6", procfs)) return false;
  bool found = false;
  ForEachLine(path, [&found](std::string_view line) {
    std::string_view f[6];
    unsigned char address[16];
    unsigned long scope = 0;
    unsigned long flags = 0;
    if (!found && SplitFields(line, f) && ParseIpv6Address(f[0], address) &&
        ParseNumber(f[3], scope, 16) && ParseNumber(f[4], flags, 16)) {
      found = ReachesTheInternet(address, scope, flags);
    }
  });
  return found;
}

// Whether /etc/gai.conf ranks IPv4 above IPv6 for the address lookup: a "precedence"
// line for ::ffff:0:0/96 (IPv4) with a higher value than that for ::/0 (IPv6 at large).
// Lines of the file replace the whole default table, where IPv6 comes first; an IPv4
// address then takes the value of ::/0 too unless it has a line of its own, and IPv6 one of
// 0 when ::/0 has none.
bool GaiConfRanksIpv4First(const char* gai_conf) {
  if (!gai_conf) return false;
  bool any = false;
  std::optional<unsigned long> ipv4;
  std::optional<unsigned long> ipv6;
  ForEachLine(
      gai_conf,
      [&](std::string_view line) {
        line = line.substr(0, line.find('#'));
        std::string_view f[3];
        if (!SplitFields(line, f) || f[0] != "precedence") return;
        const auto slash = f[1].find('/');
        unsigned long bits = 0;
        unsigned long value = 0;
        char text[INET6_ADDRSTRLEN];
        unsigned char address[16];
        if (slash == std::string_view::npos || slash >= sizeof text ||
            !ParseNumber(f[1].substr(slash + 1), bits, 10) || !ParseNumber(f[2], value, 10)) {
          return;
        }
        std::memcpy(text, f[1].data(), slash);
        text[slash] = '\0';
        if (inet_pton(AF_INET6, text, address) != 1) return;
        any = true;
        static constexpr unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
        if (bits == 0) {
          ipv6 = value;
        } else if (bits == 96 && std::memcmp(address, kMapped, sizeof kMapped) == 0) {
          ipv4 = value;
        }
      },
      /*last_line_whole=*/true);
  if (!any) return false;
  const unsigned long ipv6_value = ipv6.value_or(0);
  return ipv4.value_or(ipv6_value) > ipv6_value;
}

}  // namespace

bool GetConnectedState(std::uint32_t& flags, const SystemRoots& roots) {
  Links links(roots.sysfs);
  PreferredRoute ipv4(links);
  PreferredRoute ipv6(links);
  char path[PATH_MAX];
  if (FormatPath(path, "%s/net/route", roots.procfs)) {
    ForEachLine(path, [&ipv4](std::string_view line) {
      DefaultRoute route;
      if (ParseIpv4DefaultRoute(line, route)) ipv4.Offer(route);
    });
  }
  if (FormatPath(path, "%s/net/ipv6_route", roots.procfs)) {
    ForEachLine(path, [&ipv6](std::string_view line) {
      DefaultRoute route;
      if (ParseIpv6DefaultRoute(line, route)) ipv6.Offer(route);
    });
  }
  // The family the connection goes over: the first in the lookup's order that has a way
  // out. The files that order the families are read only when both have one.
  const bool over_ipv6 =
      ipv6.Found() && (!ipv4.Found() || (HasInternetIpv6Address(roots.procfs) &&
                                         !GaiConfRanksIpv4First(roots.gai_conf)));
  const PreferredRoute& chosen = over_ipv6 ? ipv6 : ipv4;
  flags = chosen.Found() ? chosen.Flags() : 0;
  return chosen.Found();
}

bool GetConnectedState(std::uint32_t& flags) { return GetConnectedState(flags, SystemRoots{}); }

}  // namespace platform
