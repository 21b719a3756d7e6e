// The sample's ULMAR_LAN forms: hosting, joining, and an address alone for
// the LAN scripts; anything but dotted IPv4 addresses is refused.
#include <gtest/gtest.h>

#include <string>

#include "samplegame/samplelan.h"

namespace engine {
namespace {

// Runs a table of texts through ParseSampleLan, checking the parsed request for accepted ones and
// the error for refused ones.
TEST(SampleLan, ReadsTheThreeFormsAndRefusesOthers) {
  struct Case {
    const char* text;
    // A join has both flags false: neither host nor addressOnly is set.
    bool ok, host, addressOnly;
    const char* own;
    const char* hostAddress;
  };
  const Case cases[] = {
      {"host:127.0.0.1", true, true, false, "127.0.0.1", ""},
      {"join:127.0.0.1@127.0.0.2", true, false, false, "127.0.0.2", "127.0.0.1"},
      {"at:127.0.0.2", true, false, true, "127.0.0.2", ""},
      {"at:localhost", false, false, false, "", ""},
      {"at:", false, false, false, "", ""},
      {"join:127.0.0.1", false, false, false, "", ""},
      {"join:example.org@127.0.0.2", false, false, false, "", ""},
      {"127.0.0.1", false, false, false, "", ""},
  };
  for (const Case& c : cases) {
    // Declared inside the loop so no field carries over from an earlier case.
    samplegame::SampleLanRequest request;
    std::string error;
    // A wrong verdict ends the whole test, leaving later rows unrun.
    ASSERT_EQ(samplegame::ParseSampleLan(c.text, request, error), c.ok) << c.text << ": " << error;
    if (!c.ok) {
      EXPECT_NE(error.find("ULMAR_LAN"), std::string::npos) << c.text;
      // The request's contents after a refusal are not checked.
      continue;
    }
    EXPECT_EQ(request.host, c.host) << c.text;
    EXPECT_EQ(request.addressOnly, c.addressOnly) << c.text;
    EXPECT_EQ(request.ownAddress, c.own) << c.text;
    EXPECT_EQ(request.hostAddress, c.hostAddress) << c.text;
  }
}

}  // namespace
}  // namespace engine
