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
#include <functional>
#include <optional>
#include <ostream>
#include <span>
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
  std::optional<std::string> if_inet6 = std::nullopt;  // net/if_inet6: the IPv6 addresses
  std::optional<std::string> gai_conf = std::nullopt;  // the address lookup's settings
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

// An IPv6 address of a link as net/if_inet6 shows it: the address in 32 hexadecimal
// digits, the link's index, the prefix length, the scope (00 global, 20 link) and the flags
// (80 permanent, 40 tentative, 08 duplicate found, 20 deprecated).
std::string Address(const std::string& hex, const std::string& device, const char* scope = "00",
                    const char* flags = "80") {
  return hex + " 02 40 " + scope + " " + flags + " " +
         std::string(8 - std::min<std::size_t>(8, device.size()), ' ') + device + "\n";
}

// What every link with IPv6 has: its loopback and link-local addresses, neither of which
// reaches a host on the internet.
const std::string kLocalAddresses = "00000000000000000000000000000001 01 80 10 80       lo\n" +
                                    Address("fe80000000000000021a2bfffe3c4d5e", "eth0", "20") +
                                    Address("fe80000000000000021a2bfffe3c4d5f", "ppp0", "20");
// 2001:db8:1::5, a global address.
const std::string kGlobal = kLocalAddresses + Address("20010db8000100000000000000000005", "eth0");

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
    // Equal metrics: within a table the route listed first, across them IPv4's.
    {"equal_metrics_lan_listed_first", kH + Ipv4Default("eth0") + Ipv4Default("ppp0", "0001"),
     std::nullopt, true, kConnectionLan},
    {"equal_metrics_modem_listed_first", kH + Ipv4Default("ppp0", "0001") + Ipv4Default("eth0"),
     std::nullopt, true, kConnectionModem},
    {"equal_metrics_ipv6_lan_listed_first", kH,
     Ipv6Default("eth0", "00000064") + Ipv6Default("ppp0", "00000064"), true, kConnectionLan},
    // Hexadecimal: read as decimal, the choice would flip.
    {"ipv6_metric_is_hexadecimal", kH,
     Ipv6Default("eth0", "00000010") + Ipv6Default("ppp0", "0000000c"), true, kConnectionModem},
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

// Both families with a way out: the program's connection goes over one of them, picked as
// the address lookup orders a host's addresses, and only that family's routes count; their
// metrics are never weighed against the other family's. IPv6 goes first when the machine
// has an IPv6 address that reaches the internet (not link-local, unique-local, 6to4 or
// Teredo, not still tentative) and /etc/gai.conf does not rank IPv4 first.
const std::string kIpv6Lan = Ipv6Default("eth0", "00000400");    // metric 1024
const std::string kIpv6Modem = Ipv6Default("ppp0", "00000400");  // metric 1024
const std::string kIpv4Lan = kH + Ipv4Default("eth0", "0003", "10");
const std::string kIpv4ModemFar = kH + Ipv4Default("ppp0", "0001", "2000");
const std::string kIpv4ModemNear = kH + Ipv4Default("ppp0", "0001", "10");
const std::string kIpv4Prefers = "precedence ::ffff:0:0/96  100\n";

const StateCase kBothFamilyCases[] = {
    // No IPv6 address that reaches the internet: the lookup puts IPv4 first, whatever the
    // IPv6 route's metric.
    {"ipv6_lower_metric_without_address_ipv4_counts", kIpv4ModemFar, kIpv6Lan, true,
     kConnectionModem, kLocalAddresses},
    {"ipv6_lower_metric_no_address_table_ipv4_counts", kIpv4ModemFar, kIpv6Lan, true,
     kConnectionModem},
    {"ipv6_higher_metric_without_address_ipv4_counts", kIpv4Lan, kIpv6Modem, true, kConnectionLan,
     kLocalAddresses},
    // With one, IPv6 goes first, whatever the IPv4 route's metric.
    {"ipv6_modem_with_address_over_lower_ipv4_lan", kIpv4Lan, kIpv6Modem, true, kConnectionModem,
     kGlobal},
    {"ipv6_lan_with_address_over_lower_ipv4_modem", kIpv4ModemNear, kIpv6Lan, true, kConnectionLan,
     kGlobal},
    {"ipv6_lan_with_address_over_higher_ipv4_modem", kIpv4ModemFar, kIpv6Lan, true, kConnectionLan,
     kGlobal},
    {"address_on_another_link_counts", kIpv4Lan, kIpv6Modem, true, kConnectionModem,
     kLocalAddresses + Address("2a0104f8000000000000000000000002", "wlan0")},
    {"deprecated_address_counts", kIpv4Lan, kIpv6Modem, true, kConnectionModem,
     kLocalAddresses + Address("20010db8000100000000000000000005", "ppp0", "00", "a0")},
    {"address_flags_beyond_a_byte", kIpv4Lan, kIpv6Modem, true, kConnectionModem,
     kLocalAddresses + Address("20010db8000100000000000000000005", "ppp0", "00", "280")},
    // Within IPv6, its own lowest metric; IPv4's lower one does not matter.
    {"within_ipv6_lowest_metric", kH + Ipv4Default("eth0", "0003", "1"),
     Ipv6Default("eth3", "00000020") + Ipv6Default("ppp0", "00000010"), true, kConnectionModem,
     kGlobal},
    {"within_ipv6_lowest_metric_lan", kH + Ipv4Default("ppp0", "0001", "1"),
     Ipv6Default("ppp2", "00000020") + Ipv6Default("eth3", "00000010"), true, kConnectionLan,
     kGlobal},
    {"equal_metrics_ipv6_first_with_address", kH + Ipv4Default("ppp0", "0001", "100"),
     Ipv6Default("eth0", "00000064"), true, kConnectionLan, kGlobal},
    {"equal_metrics_ipv4_first_without_address", kH + Ipv4Default("ppp0", "0001", "100"),
     Ipv6Default("eth0", "00000064"), true, kConnectionModem, kLocalAddresses},
    // Addresses the lookup does not take as reaching the internet.
    {"unique_local_address_ipv4_counts", kIpv4ModemFar, kIpv6Lan, true, kConnectionModem,
     kLocalAddresses + Address("fd123456789a00010000000000000001", "eth0")},
    {"six_to_four_address_ipv4_counts", kIpv4ModemFar, kIpv6Lan, true, kConnectionModem,
     kLocalAddresses + Address("2002c0a8010100010000000000000001", "eth0")},
    {"teredo_address_ipv4_counts", kIpv4ModemFar, kIpv6Lan, true, kConnectionModem,
     kLocalAddresses + Address("20010000413655550000f227bc35fefe", "eth0")},
    {"site_local_scope_ipv4_counts", kIpv4ModemFar, kIpv6Lan, true, kConnectionModem,
     kLocalAddresses + Address("fec00000000000000000000000000001", "eth0", "40")},
    {"tentative_address_ipv4_counts", kIpv4ModemFar, kIpv6Lan, true, kConnectionModem,
     kLocalAddresses + Address("20010db8000100000000000000000005", "eth0", "00", "c0")},
    {"duplicate_address_ipv4_counts", kIpv4ModemFar, kIpv6Lan, true, kConnectionModem,
     kLocalAddresses + Address("20010db8000100000000000000000005", "eth0", "00", "88")},
    {"ipv4_mapped_address_ipv4_counts", kIpv4ModemFar, kIpv6Lan, true, kConnectionModem,
     kLocalAddresses + Address("00000000000000000000ffffc0a80101", "eth0")},
    {"address_table_garbled_ipv4_counts", kIpv4ModemFar, kIpv6Lan, true, kConnectionModem,
     "20010db8000100000000000000000005 02 40 zz 80 eth0\n"
     "20010db80001000000000000000000 02 40 00 80 eth0\n"
     "20010db8000100000000000000000005 02 40 00 80\n" +
         WithoutNewline(Address("20010db8000100000000000000000005", "eth0"))},
    // The first family has no way out: the connection goes over the other one.
    {"ipv6_link_without_carrier_ipv4_counts", kIpv4ModemFar, Ipv6Default("eth2", "00000001"), true,
     kConnectionModem, kGlobal},
    {"ipv6_route_unreachable_ipv4_counts", kIpv4ModemFar, kIpv6LoopbackReject, true,
     kConnectionModem, kGlobal},
    {"ipv4_without_a_way_out_ipv6_counts", kH + Ipv4Default("ppp1", "0001", "1"), kIpv6Lan, true,
     kConnectionLan, kLocalAddresses},
    {"ipv4_preferred_but_without_a_way_out", kH, kIpv6Lan, true, kConnectionLan, kGlobal,
     kIpv4Prefers},
    {"neither_has_a_way_out", kH + Ipv4Default("ppp1", "0001"), Ipv6Default("eth2"), false, 0,
     kGlobal},
    // /etc/gai.conf may rank IPv4 first: its precedence lines replace the default table.
    {"gai_conf_ranks_ipv4_first", kIpv4ModemFar, kIpv6Lan, true, kConnectionModem, kGlobal,
     kIpv4Prefers},
    {"gai_conf_dotted_ipv4_form", kIpv4ModemFar, kIpv6Lan, true, kConnectionModem, kGlobal,
     "# prefer IPv4\n\tprecedence\t::ffff:0.0.0.0/96\t100  # as the comment says\n"},
    {"gai_conf_last_line_without_newline", kIpv4ModemFar, kIpv6Lan, true, kConnectionModem, kGlobal,
     "label ::1/128 0\nprecedence ::ffff:0:0/96 100"},
    {"gai_conf_ipv6_still_higher", kIpv4ModemFar, kIpv6Lan, true, kConnectionLan, kGlobal,
     "precedence ::/0 60\nprecedence ::ffff:0:0/96 50\n"},
    {"gai_conf_ipv4_above_ipv6_line", kIpv4ModemFar, kIpv6Lan, true, kConnectionModem, kGlobal,
     "precedence ::/0 40\nprecedence ::ffff:0:0/96 41\n"},
    {"gai_conf_ipv4_equal_ipv6_first", kIpv4ModemFar, kIpv6Lan, true, kConnectionLan, kGlobal,
     "precedence ::/0 40\nprecedence ::ffff:0:0/96 40\n"},
    {"gai_conf_only_ipv6_line_ipv4_takes_it", kIpv4ModemFar, kIpv6Lan, true, kConnectionLan,
     kGlobal, "precedence ::/0 40\n"},
    {"gai_conf_only_ipv4_line", kIpv4ModemFar, kIpv6Lan, true, kConnectionModem, kGlobal,
     "precedence ::ffff:0:0/96 1\n"},
    {"gai_conf_as_shipped_all_commented", kIpv4ModemFar, kIpv6Lan, true, kConnectionLan, kGlobal,
     "#precedence  ::1/128       50\n#precedence  ::/0          40\n"
     "#precedence ::ffff:0:0/96  100\n"},
    {"gai_conf_empty", kIpv4ModemFar, kIpv6Lan, true, kConnectionLan, kGlobal, ""},
    {"gai_conf_garbled_lines_ignored", kIpv4ModemFar, kIpv6Lan, true, kConnectionLan, kGlobal,
     "precedence ::ffff:0:0/96\nprecedence ::ffff:0:0 100\nprecedence nowhere/96 100\n"
     "precedence ::ffff:0:0/96 100 7\nprecedence ::ffff:0:0/96 x\nprecedences ::ffff:0:0/96 9\n"
     "precedence " +
         std::string(60, ':') + "/96 100\n"},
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
  if (c.if_inet6) WriteBytes(tree_ / "proc/net/if_inet6", *c.if_inet6);
  std::filesystem::create_directories(tree_ / "etc");
  if (c.gai_conf) WriteBytes(tree_ / "etc/gai.conf", *c.gai_conf);
  const std::string procfs = tree_ / "proc";
  const std::string sysfs = tree_ / "sys";
  const std::string gai_conf = tree_ / "etc/gai.conf";
  std::uint32_t flags = 0xdead;
  const bool connected =
      platform::GetConnectedState(flags, {procfs.c_str(), sysfs.c_str(), gai_conf.c_str()});
  EXPECT_EQ(connected, c.connected);
  EXPECT_EQ(flags, c.flags);
}

INSTANTIATE_TEST_SUITE_P(Tables, ConnectionStateTest, ::testing::ValuesIn(kStateCases),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(BothFamilies, ConnectionStateTest, ::testing::ValuesIn(kBothFamilyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Runs check in a child inside a network and mount namespace of its own, with a sysfs
// that shows that namespace's links. Returns the child's verdict: "" when it passed,
// "skip: why" when the namespaces were refused, else what failed.
std::string InPrivateNetwork(const std::function<bool(std::string& failure)>& check) {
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

// The kernel's own tables, without /etc/gai.conf (whatever this machine's says).
bool KernelState(std::uint32_t& flags) {
  return platform::GetConnectedState(flags, {"/proc", "/sys", nullptr});
}

struct KernelStep {
  const char* what;
  const char* command;
  std::uint32_t flags;
};

// Runs the steps one after another in a private network, the state checked after each.
std::string RunSteps(std::span<const KernelStep> steps) {
  return InPrivateNetwork([steps](std::string& failure) {
    for (const KernelStep& step : steps) {
      if (std::system(step.command) != 0) {
        failure = std::string("could not set up: ") + step.what;
        return false;
      }
      std::uint32_t flags = 0xdead;
      const bool connected = KernelState(flags);
      if (connected != (step.flags != 0) || flags != step.flags) {
        failure = std::string(step.what) + ": " + Describe(connected, flags);
        return false;
      }
    }
    return true;
  });
}

// vm0 reads as a modem through a file holding the PPP link type over its attribute.
const char* const kTwoLinks =
    "ip link add vl0 type veth peer name vl1 && ip link add vm0 type veth peer name vm1 && "
    "for l in vl0 vl1 vm0 vm1; do ip link set $l up; done && "
    "t=$(mktemp) && echo 512 >$t && mount --bind $t /sys/class/net/vm0/type && rm $t";

// The kernel's own tables with two ways out of one family: the one of the lowest metric
// counts, as long as its link has a carrier.
TEST(ConnectionStateKernelTest, TheLinkOfThePreferredDefaultRouteCounts) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root for a private network namespace";
  static const std::string set_up = std::string(kTwoLinks) +
                                    " && ip route add default dev vl0 metric 20 && "
                                    "ip route add default dev vm0 metric 10";
  static const KernelStep steps[] = {
      {"modem at 10, local network at 20", set_up.c_str(), kConnectionModem},
      {"modem moved to 30",
       "ip route del default dev vm0 && ip route add default dev vm0 metric 30", kConnectionLan},
      {"modem's peer down", "ip link set vm1 down", kConnectionLan},
      {"local network gone", "ip route del default dev vl0", 0},
  };
  const std::string verdict = RunSteps(steps);
  if (verdict.starts_with("skip: ")) GTEST_SKIP() << verdict.substr(6);
  EXPECT_EQ(verdict, "");
}

// Both families with a way out, in the kernel's own tables: only the routes of the family
// the program's connection would use count, never the other family's metrics. IPv6 is that
// family once the machine has an IPv6 address that reaches the internet.
TEST(ConnectionStateKernelTest, TheFamilyOfTheConnectionDecides) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root for a private network namespace";
  static const std::string set_up = std::string(kTwoLinks) +
                                    " && ip route add default dev vl0 metric 20 && "
                                    "ip route add default dev vm0 metric 30";
  static const KernelStep steps[] = {
      {"IPv4: local network at 20, modem at 30", set_up.c_str(), kConnectionLan},
      // An IPv6 way out of a lower metric, but no address to reach the internet from over
      // IPv6: the connection goes over IPv4.
      {"IPv6 modem at 5 without an address", "ip -6 route add default dev vm0 metric 5",
       kConnectionLan},
      {"a link-local address only", "ip -6 addr add fe80::7/64 dev vm0 nodad", kConnectionLan},
      {"a unique-local address", "ip -6 addr add fd00:7::7/64 dev vl0 nodad", kConnectionLan},
      {"an address of the internet's", "ip -6 addr add 2001:db8:7::7/64 dev vm0 nodad",
       kConnectionModem},
      // IPv6 goes first now: its own route counts, whatever IPv4's metric.
      {"IPv6 modem moved to 2000, above IPv4's",
       "ip -6 route del default dev vm0 && ip -6 route add default dev vm0 metric 2000",
       kConnectionModem},
      {"IPv6 local network at 3000", "ip -6 route add default dev vl0 metric 3000",
       kConnectionModem},
      {"IPv6 local network at 1000",
       "ip -6 route del default dev vl0 && "
       "ip -6 route add default dev vl0 metric 1000",
       kConnectionLan},
      {"IPv4 modem moved to 1",
       "ip route del default dev vm0 && "
       "ip route add default dev vm0 metric 1",
       kConnectionLan},
      {"IPv6 gone", "ip -6 route del default dev vl0 && ip -6 route del default dev vm0",
       kConnectionModem},
      // The address goes: IPv4 first even with an IPv6 way out of a lower metric.
      {"IPv6 local network at 0, address gone",
       "ip -6 route add default dev vl0 metric 0 && ip -6 addr del 2001:db8:7::7/64 dev vm0",
       kConnectionModem},
      // IPv4 without a way out: the connection goes over IPv6 all the same.
      {"IPv4 gone", "ip route del default dev vm0 && ip route del default dev vl0", kConnectionLan},
  };
  const std::string verdict = RunSteps(steps);
  if (verdict.starts_with("skip: ")) GTEST_SKIP() << verdict.substr(6);
  EXPECT_EQ(verdict, "");
}

}  // namespace
