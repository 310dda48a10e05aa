// The connection state read from route tables and interface attributes: small trees in
// the kernel's formats, and the real kernel inside a private network.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/connection_state_linux.h"
#include "tests/support/test_support.h"

namespace {

using platform::kConnectionLan;
using platform::kConnectionModem;
using test_support::ScratchDir;
using test_support::WriteBytes;
using namespace std::string_literals;  // "..."s keeps embedded NUL bytes

// An interface as sysfs shows it.
struct Link {
  const char* name;
  const char* type;   // link type: 1 Ethernet, 512 PPP, 772 loopback, 65534 none, ...
  const char* flags;  // 0x1 set: up
  const char* devtype;
  const char* carrier = nullptr;    // "1" or "0"; absent in the older trees
  const char* operstate = nullptr;  // "up", "unknown", "down", "lowerlayerdown", ...
};

// Every tree has all of these; the cases differ in their routes.
const Link kLinks[] = {
    {"lo", "772", "0x9", nullptr},
    {"ppp0", "512", "0x10d1", nullptr},
    {"wwan0", "65534", "0x1091", "wwan"},  // a mobile-broadband modem as a raw link
    {"wwan1", "1", "0x1003", "wwan"},      // one that presents itself as Ethernet
    {"eth0", "1", "0x1003", nullptr},
    {"eth1", "1", "0x1002", nullptr},  // down
    {"wlan0", "1", "0x1003", "wlan"},
    {"br0", "1", "0x1003", "bridge"},
    {"tun0", "65534", "0x1091", nullptr},
    {"wg0", "65534", "0x91", "wireguard"},
    {"gre1", "778", "0x91", nullptr},
    {"odd0", "ether", "up", nullptr},  // attributes in no known form
    // Up, but without a carrier: a modem that has not dialled in, a cable pulled out.
    {"ppp1", "512", "0x1091", nullptr, "0", "down"},
    {"wwan2", "65534", "0x1091", "wwan", "1", "lowerlayerdown"},
    {"eth2", "1", "0x1003", nullptr, "0", "down"},
    // PPP reports no operational state of its own; its carrier is on while it is up.
    {"ppp2", "512", "0x1091", nullptr, "1", "unknown"},
    {"eth3", "1", "0x1003", nullptr, "1", "up"},
};

const char kIpv4Header[] =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT"
    "                                                       \n";

// A gateway route to everywhere, as the kernel lists it; the metric in decimal.
std::string Ipv4Default(const std::string& device, const char* flags = "0003",
                        const char* metric = "100") {
  return device + "\t00000000\t0101A8C0\t" + flags + "\t0\t0\t" + metric + "\t00000000\t0\t0\t0" +
         std::string(79, ' ') + "\n";
}

// 192.168.1.0/24 on the device.
std::string Ipv4Subnet(const std::string& device) {
  return device + "\t0001A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0" +
         std::string(79, ' ') + "\n";
}

const std::string kZeros(32, '0');

// The metric in hexadecimal, as the kernel shows it here.
std::string Ipv6Default(const std::string& device, const char* metric = "00000400") {
  return kZeros + " 00 " + kZeros + " 00 fe800000000000000000000000000001 " + metric +
         " 00000001 00000000 00450003 " +
         std::string(8 - std::min<std::size_t>(8, device.size()), ' ') + device + "\n";
}

// fe80::/64 on the device: a link's own addresses, no way out.
std::string Ipv6LinkLocal(const std::string& device) {
  return "fe800000000000000000000000000000 40 " + kZeros + " 00 " + kZeros +
         " 00000100 00000001 00000000 00000001 " +
         std::string(8 - std::min<std::size_t>(8, device.size()), ' ') + device + "\n";
}

// What every network namespace has: "unreachable" to everywhere on lo.
const std::string kIpv6LoopbackReject =
    kZeros + " 00 " + kZeros + " 00 " + kZeros + " ffffffff 00000001 00000000 00200200       lo\n";

struct StateCase {
  const char* name;
  std::optional<std::string> route;       // net/route
  std::optional<std::string> ipv6_route;  // net/ipv6_route, absent without IPv6
  bool connected;
  std::uint32_t flags;
};

void PrintTo(const StateCase& c, std::ostream* os) { *os << c.name; }

// The same text with its last newline gone: a file cut short.
std::string WithoutNewline(std::string text) {
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

std::string Many(int count, const std::string& line) {
  std::string lines;
  for (int i = 0; i < count; ++i) lines += line;
  return lines;
}

const std::string kH = kIpv4Header;
const std::uint32_t kBoth = kConnectionModem | kConnectionLan;

const StateCase kStateCases[] = {
    {"ppp_modem", kH + Ipv4Default("ppp0", "0001"), std::nullopt, true, kConnectionModem},
    {"wwan_raw_link", kH + Ipv4Default("wwan0", "0001"), std::nullopt, true, kConnectionModem},
    {"wwan_as_ethernet_is_modem_only", kH + Ipv4Default("wwan1"), std::nullopt, true,
     kConnectionModem},
    {"wired", kH + Ipv4Subnet("eth0") + Ipv4Default("eth0"), kIpv6LoopbackReject, true,
     kConnectionLan},
    {"wireless", kH + Ipv4Default("wlan0"), std::nullopt, true, kConnectionLan},
    {"bridge", kH + Ipv4Default("br0"), std::nullopt, true, kConnectionLan},
    {"tun_tunnel_neither_bit", kH + Ipv4Default("tun0", "0001"), std::nullopt, true, 0},
    {"wireguard_neither_bit", kH + Ipv4Default("wg0", "0001"), std::nullopt, true, 0},
    {"gre_only_over_ipv6", kH, Ipv6Default("gre1"), true, 0},
    {"no_default_route", kH + Ipv4Subnet("eth0"), kIpv6LoopbackReject, false, 0},
    {"empty_tables", "", "", false, 0},
    {"no_tables_at_all", std::nullopt, std::nullopt, false, 0},
    {"default_on_a_down_link", kH + Ipv4Default("eth1"), Ipv6Default("eth1"), false, 0},
    {"route_not_up", kH + Ipv4Default("eth0", "0002"), std::nullopt, false, 0},
    {"unreachable_default", kH + Ipv4Default("*", "0201"), kIpv6LoopbackReject, false, 0},
    {"ipv6_only", kH, kIpv6LoopbackReject + Ipv6Default("eth0"), true, kConnectionLan},
    // With several ways out, the one the kernel prefers alone counts: the lowest metric,
    // whatever the order of the lines.
    {"modem_lower_metric_listed_last",
     kH + Ipv4Default("eth0", "0003", "20") + Ipv4Default("ppp0", "0001", "10"), std::nullopt, true,
     kConnectionModem},
    {"modem_lower_metric_listed_first",
     kH + Ipv4Default("ppp0", "0001", "10") + Ipv4Default("eth0", "0003", "20"), std::nullopt, true,
     kConnectionModem},
    {"lan_lower_metric_listed_last",
     kH + Ipv4Default("ppp0", "0001", "20") + Ipv4Default("eth0", "0003", "10"), std::nullopt, true,
     kConnectionLan},
    {"lan_lower_metric_listed_first",
     kH + Ipv4Default("wlan0", "0003", "600") + Ipv4Default("wwan1", "0003", "700"), std::nullopt,
     true, kConnectionLan},
    {"modem_ipv4_lan_ipv6", kH + Ipv4Default("ppp0", "0001"), Ipv6Default("br0"), true,
     kConnectionModem},
    {"lan_ipv6_lower_than_modem_ipv4", kH + Ipv4Default("ppp0", "0001", "1025"), Ipv6Default("br0"),
     true, kConnectionLan},
    // Equal metrics: within a table the route listed first, across them IPv4's.
    {"equal_metrics_lan_listed_first", kH + Ipv4Default("eth0") + Ipv4Default("ppp0", "0001"),
     std::nullopt, true, kConnectionLan},
    {"equal_metrics_modem_listed_first", kH + Ipv4Default("ppp0", "0001") + Ipv4Default("eth0"),
     std::nullopt, true, kConnectionModem},
    {"equal_metrics_ipv6_lan_listed_first", kH,
     Ipv6Default("eth0", "00000064") + Ipv6Default("ppp0", "00000064"), true, kConnectionLan},
    {"equal_metrics_ipv4_modem_before_ipv6_lan", kH + Ipv4Default("ppp0", "0001"),
     Ipv6Default("eth0", "00000064"), true, kConnectionModem},
    {"equal_metrics_ipv4_lan_before_ipv6_modem", kH + Ipv4Default("eth0"),
     Ipv6Default("ppp0", "00000064"), true, kConnectionLan},
    // Decimal in one table, hexadecimal in the other: read the other way, the choice flips.
    {"ipv6_metric_is_hexadecimal", kH + Ipv4Default("ppp0", "0001", "12"),
     Ipv6Default("eth0", "00000010"), true, kConnectionModem},
    {"ipv4_metric_is_decimal", kH + Ipv4Default("eth0", "0003", "20"),
     Ipv6Default("ppp0", "0000001a"), true, kConnectionLan},
    {"ipv6_only_modem_lower", kH, Ipv6Default("eth0", "00000020") + Ipv6Default("ppp0", "00000010"),
     true, kConnectionModem},
    {"ipv6_only_lan_lower", kH, Ipv6Default("ppp0", "00000020") + Ipv6Default("eth0", "0000001f"),
     true, kConnectionLan},
    {"lan_up_without_a_default_route", kH + Ipv4Subnet("eth0") + Ipv4Default("ppp0", "0001"),
     Ipv6LinkLocal("eth0") + kIpv6LoopbackReject, true, kConnectionModem},
    // Metrics of 2^31 and more, as older kernels print them: negative.
    {"metric_printed_negative_is_large",
     kH + Ipv4Default("ppp0", "0001", "2147483647") + Ipv4Default("eth0", "0003", "-2147483648"),
     std::nullopt, true, kConnectionModem},
    {"metrics_printed_negative_compared",
     kH + Ipv4Default("ppp0", "0001", "-1") + Ipv4Default("eth0", "0003", "-2"), std::nullopt, true,
     kConnectionLan},
    {"largest_metric_printed_unsigned", kH + Ipv4Default("eth0", "0003", "4294967295"),
     std::nullopt, true, kConnectionLan},
    {"metric_out_of_range",
     kH + Ipv4Default("eth0", "0003", "4294967296") + Ipv4Default("eth3", "0003", "-2147483649"),
     std::nullopt, false, 0},
    {"metric_not_a_number", kH + Ipv4Default("eth0", "0003", "1e3"),
     Ipv6Default("eth3", "0000004g"), false, 0},
    // A tunnel carrying the preferred route: online, through neither kind.
    {"tunnel_preferred_over_lan", kH + Ipv4Default("tun0", "0003", "10") + Ipv4Default("wlan0"),
     std::nullopt, true, 0},
    {"tunnel_listed_first_at_equal_metrics", kH + Ipv4Default("tun0") + Ipv4Default("wlan0"),
     std::nullopt, true, 0},
    {"lan_preferred_over_tunnel", kH + Ipv4Default("tun0") + Ipv4Default("wlan0", "0003", "50"),
     std::nullopt, true, kConnectionLan},
    // A preferred route that cannot carry traffic does not count: the next one does.
    {"preferred_modem_without_carrier_lan_next",
     kH + Ipv4Default("ppp1", "0001", "10") + Ipv4Default("eth3", "0003", "20") +
         Ipv4Default("ppp2", "0001", "30"),
     std::nullopt, true, kConnectionLan},
    {"preferred_lan_without_carrier_modem_next",
     kH + Ipv4Default("eth2", "0003", "5") + Ipv4Default("ppp2", "0001", "50") +
         Ipv4Default("eth3", "0003", "60"),
     Ipv6Default("eth2", "00000001"), true, kConnectionModem},
    {"preferred_links_down_or_missing_modem_next",
     kH + Ipv4Default("eth1", "0003", "1") + Ipv4Default("ppp9", "0003", "2") +
         Ipv4Default("ppp0", "0001"),
     Ipv6Default("eth7", "00000001") + Ipv6Default("eth1", "00000002"), true, kConnectionModem},
    {"preferred_routes_unusable_modem_next",
     kH + Ipv4Default("*", "0201", "0") + Ipv4Default("eth0", "0002", "1") +
         Ipv4Default("ppp0", "0001"),
     kIpv6LoopbackReject, true, kConnectionModem},
    {"link_missing_from_sysfs", kH + Ipv4Default("ppp9"), Ipv6Default("eth7"), false, 0},
    {"link_attributes_garbled", kH + Ipv4Default("odd0"), std::nullopt, false, 0},
    {"default_after_many_routes", kH + Many(400, Ipv4Subnet("eth1")) + Ipv4Default("eth0"),
     std::nullopt, true, kConnectionLan},
    {"overlong_line_skipped_next_counts", kH + std::string(9000, 'x') + "\n" + Ipv4Default("ppp0"),
     std::nullopt, true, kConnectionModem},
    {"garbage", "\x01\xff garbage\n\n\t\t\n" + std::string(5000, '0'), "::/0 eth0\n", false, 0},
    {"ipv4_cut_inside_the_default", kH + Ipv4Default("eth0").substr(0, 20), std::nullopt, false, 0},
    {"ipv4_cut_before_its_newline", kH + WithoutNewline(Ipv4Default("eth0")), std::nullopt, false,
     0},
    {"ipv6_cut_before_the_name", kH, Ipv6Default("eth0").substr(0, 140) + "\n", false, 0},
    {"ipv4_field_not_hex", kH + Ipv4Default("eth0", "00g3"), std::nullopt, false, 0},
    {"ipv4_extra_field", kH + "eth0\t00000000\t00000000\t0003\t0\t0\t0\t00000000\t0\t0\t0\t7\n",
     std::nullopt, false, 0},
    {"name_with_nul", kH + Ipv4Default("eth0\0x"s), std::nullopt, false, 0},
    {"modem_without_carrier", kH + Ipv4Default("ppp1", "0001"), std::nullopt, false, 0},
    {"wwan_whose_lower_layer_is_down", kH + Ipv4Default("wwan2", "0001"), std::nullopt, false, 0},
    {"cable_pulled", kH + Ipv4Default("eth2"), Ipv6Default("eth2"), false, 0},
    {"modem_without_carrier_beside_lan", kH + Ipv4Default("ppp1", "0001") + Ipv4Default("eth3"),
     std::nullopt, true, kConnectionLan},
    {"modem_state_unknown_carrier_on", kH + Ipv4Default("ppp2", "0001"), std::nullopt, true,
     kConnectionModem},
    {"name_leaving_class_net", kH + Ipv4Default("../escape"), Ipv6Default(".."), false, 0},
};

class ConnectionStateTest : public ::testing::TestWithParam<StateCase> {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(tree_ / "proc/net");
    int index = 0;
    for (const Link& link : kLinks) {
      const std::string dir = tree_ / "sys/class/net/" + link.name;
      std::filesystem::create_directories(dir);
      WriteBytes(dir + "/type", std::string(link.type) + "\n");
      WriteBytes(dir + "/flags", std::string(link.flags) + "\n");
      std::string uevent;
      if (link.devtype) uevent += "DEVTYPE=" + std::string(link.devtype) + "\n";
      uevent +=
          "INTERFACE=" + std::string(link.name) + "\nIFINDEX=" + std::to_string(++index) + "\n";
      WriteBytes(dir + "/uevent", uevent);
      if (link.carrier) WriteBytes(dir + "/carrier", std::string(link.carrier) + "\n");
      if (link.operstate) WriteBytes(dir + "/operstate", std::string(link.operstate) + "\n");
    }
    // An up Ethernet link just outside class/net, for names that try to climb out.
    for (const std::string& dir : {tree_ / "sys/class/escape", tree_ / "sys/class"}) {
      std::filesystem::create_directories(dir);
      WriteBytes(dir + "/type", "1\n");
      WriteBytes(dir + "/flags", "0x1003\n");
    }
  }

  ScratchDir tree_;
};

TEST_P(ConnectionStateTest, DefaultRoutesAndTheirLinks) {
  const StateCase& c = GetParam();
  if (c.route) WriteBytes(tree_ / "proc/net/route", *c.route);
  if (c.ipv6_route) WriteBytes(tree_ / "proc/net/ipv6_route", *c.ipv6_route);
  const std::string procfs = tree_ / "proc";
  const std::string sysfs = tree_ / "sys";
  std::uint32_t flags = 0xdead;
  const bool connected = platform::GetConnectedState(flags, {procfs.c_str(), sysfs.c_str()});
  EXPECT_EQ(connected, c.connected);
  EXPECT_EQ(flags, c.flags);
}

INSTANTIATE_TEST_SUITE_P(Tables, ConnectionStateTest, ::testing::ValuesIn(kStateCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Runs check in a child inside a network and mount namespace of its own, with a sysfs
// that shows that namespace's links. Returns the child's verdict: "" when it passed,
// "skip: why" when the namespaces were refused, else what failed.
std::string InPrivateNetwork(bool (*check)(std::string& failure)) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return "pipe failed";
  const pid_t child = fork();
  if (child < 0) return "fork failed";
  if (child == 0) {
    close(pipe_fds[0]);
    std::string verdict;
    if (unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) {
      verdict = std::string("skip: no private network namespace: ") + std::strerror(errno);
    } else if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
               mount("sysfs", "/sys", "sysfs", 0, nullptr) != 0) {
      verdict = std::string("skip: no private sysfs: ") + std::strerror(errno);
    } else if (std::system("ip link set lo up") != 0) {
      verdict = "skip: the ip command (iproute2) failed";
    } else {
      check(verdict);
    }
    [[maybe_unused]] const ssize_t written = write(pipe_fds[1], verdict.data(), verdict.size());
    _exit(0);
  }
  close(pipe_fds[1]);
  const test_support::ChildResult result = test_support::CollectChild(child, pipe_fds[0]);
  if (result.exit_code != 0) return "the child did not end normally";
  return result.output;
}

std::string Describe(bool connected, std::uint32_t flags) {
  return (connected ? "true, flags " : "false, flags ") + std::to_string(flags);
}

TEST(ConnectionStateKernelTest, AVethWithADefaultRouteIsALocalNetwork) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root for a private network namespace";
  const std::string verdict = InPrivateNetwork([](std::string& failure) {
    std::uint32_t flags = 0xdead;
    bool connected = platform::GetConnectedState(flags);
    if (connected || flags != 0) {
      failure = "only lo, no default route: " + Describe(connected, flags);
      return false;
    }
    if (std::system("ip link add vs0 type veth peer name vs1 && ip link set vs0 up && "
                    "ip link set vs1 up && ip route add default dev vs0") != 0) {
      failure = "could not set up the veth pair";
      return false;
    }
    connected = platform::GetConnectedState(flags);
    if (!connected || flags != kConnectionLan) {
      failure = "veth with the default route: " + Describe(connected, flags);
      return false;
    }
    // The peer taken down leaves the link up without a carrier, its route still listed.
    if (std::system("ip link set vs1 down") != 0) {
      failure = "could not take the peer down";
      return false;
    }
    connected = platform::GetConnectedState(flags);
    if (connected || flags != 0) {
      failure = "veth without carrier: " + Describe(connected, flags);
      return false;
    }
    if (std::system("ip link set vs1 up") != 0) {
      failure = "could not bring the peer back";
      return false;
    }
    // Taking the link down takes its routes with it.
    if (std::system("ip link set vs0 down") != 0) {
      failure = "could not take the veth down";
      return false;
    }
    connected = platform::GetConnectedState(flags);
    if (connected || flags != 0) {
      failure = "veth down: " + Describe(connected, flags);
      return false;
    }
    return true;
  });
  if (verdict.starts_with("skip: ")) GTEST_SKIP() << verdict.substr(6);
  EXPECT_EQ(verdict, "");
}

// The kernel's own tables with two ways out: the one of the lowest metric counts, over
// IPv4 and IPv6 alike, as long as its link has a carrier.
TEST(ConnectionStateKernelTest, TheLinkOfThePreferredDefaultRouteCounts) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root for a private network namespace";
  const std::string verdict = InPrivateNetwork([](std::string& failure) {
    // vm0 reads as a modem through a file holding the PPP link type over its attribute.
    const char* const kSetUp =
        "ip link add vl0 type veth peer name vl1 && ip link add vm0 type veth peer name vm1 && "
        "for l in vl0 vl1 vm0 vm1; do ip link set $l up; done && "
        "t=$(mktemp) && echo 512 >$t && mount --bind $t /sys/class/net/vm0/type && rm $t && "
        "ip route add default dev vl0 metric 20 && ip route add default dev vm0 metric 10";
    const struct Step {
      const char* what;
      const char* command;
      std::uint32_t flags;
    } steps[] = {
        {"modem at 10, local network at 20", kSetUp, kConnectionModem},
        {"modem moved to 30",
         "ip route del default dev vm0 && ip route add default dev vm0 metric 30", kConnectionLan},
        {"modem over IPv6 at 5", "ip -6 route add default dev vm0 metric 5", kConnectionModem},
        {"modem's peer down", "ip link set vm1 down", kConnectionLan},
        {"local network gone", "ip route del default dev vl0", 0},
    };
    for (const Step& step : steps) {
      if (std::system(step.command) != 0) {
        failure = std::string("could not set up: ") + step.what;
        return false;
      }
      std::uint32_t flags = 0xdead;
      const bool connected = platform::GetConnectedState(flags);
      if (connected != (step.flags != 0) || flags != step.flags) {
        failure = std::string(step.what) + ": " + Describe(connected, flags);
        return false;
      }
    }
    return true;
  });
  if (verdict.starts_with("skip: ")) GTEST_SKIP() << verdict.substr(6);
  EXPECT_EQ(verdict, "");
}

}  // namespace
