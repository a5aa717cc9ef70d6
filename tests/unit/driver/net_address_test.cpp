// Network device names.
#include <gtest/gtest.h>

#include "driver/net/net_address.h"
#include "driver/scheme_table.h"

namespace comterm {
namespace {

// Each case is one host form: a name, dotted IPv4, bracketed IPv6, and bracketed IPv6 with a zone
// after '%'. The brackets are stripped from the parsed host, and ports 1 and 65535 are the two
// ends of the accepted range.
TEST(NetAddress, ParsesHostsOfEveryForm) {
  const struct {
    const char* name;
    NetAddress address;
  } cases[] = {
      {"tcp://localhost:2000", {NetScheme::Raw, "localhost", 2000}},
      {"tcp://192.168.1.5:1", {NetScheme::Raw, "192.168.1.5", 1}},
      {"rfc2217://[::1]:65535", {NetScheme::Rfc2217, "::1", 65535}},
      {"rfc2217://[fe80::1%eth0]:7000", {NetScheme::Rfc2217, "fe80::1%eth0", 7000}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseNetAddress(c.name), c.address) << c.name;
    // Every name that parses also has a scheme entry.
    EXPECT_NE(FindScheme(c.name), nullptr) << c.name;
  }
}

// Refused: a missing host or port, port 0 or above 65535, a port with a non-digit, IPv6 without
// brackets, unclosed, empty or colon-less brackets, an unknown scheme, and an upper-case scheme.
TEST(NetAddress, RefusesWhatDoesNotParse) {
  for (const char* name :
       {"tcp://", "tcp://host", "tcp://host:", "tcp://:2000", "tcp://host:0", "tcp://host:65536",
        "tcp://host:20a0", "tcp://host:123456", "tcp://::1:2000", "rfc2217://[::1:2000",
        "rfc2217://[::1]2000", "rfc2217://[]:2000", "telnet://host:23", "TCP://host:23"}) {
    EXPECT_FALSE(ParseNetAddress(name).has_value()) << name;
  }
  EXPECT_EQ(FindScheme("/dev/ttyUSB0"), nullptr);
  // Scheme matching is case-sensitive.
  EXPECT_EQ(FindScheme("TCP://host:23"), nullptr);
}

}  // namespace
}  // namespace comterm
