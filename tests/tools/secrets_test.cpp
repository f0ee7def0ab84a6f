// Secrets stay out of what is printed for bug reports.
#include "simulated_host/secrets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string_view>

#include "simulated_host/event_printers.h"
#include "support/temporary_folder.h"

namespace tvx::tool {
namespace {

TEST(Secrets, AreHiddenByTheirNamesAndOnceKnownWhereverTheyTurnUp) {
  Secrets secrets;
  secrets.Learn(
      "<tDVR><Web address='http://u:webword@host'/><A password='a&lt;b\"c\\d'/>"
      "<A password='xyz'/></tDVR>");
  secrets.Learn("<tDVR><A password='from a damaged one'");
  const char* const cases[][2] = {
      {"<A username=\"u\" password=\"p &quot;q\" b=\"2\"/>",
       "<A username=\"u\" password=\"[hidden]\" b=\"2\"/>"},
      {"<A Password = 'p\"q' b='2'/>", "<A Password = '[hidden]' b='2'/>"},
      {"<A password=\"never ends", "<A password=\"[hidden]"},
      {"{\"loginToken\": \"abc\", \"id\": 7}", "{\"loginToken\": \"[hidden]\", \"id\": 7}"},
      {"Set-Cookie: a=b; c=d\r\nHost: e", "Set-Cookie: [hidden]\r\nHost: e"},
      {"authorization: Basic dTpw\nx", "authorization: [hidden]\nx"},
      {"at http://u:p:q@host:80/x@y", "at http://u:[hidden]@host:80/x@y"},
      {"at http://host:80/x:y@z, tokens: 3, passwordless=1, password=",
       "at http://host:80/x:y@z, tokens: 3, passwordless=1, password="},
      {"said a<b\"c\\d, a&lt;b&quot;c\\d, a<b\\\"c\\\\d, a%3cb%22c%5cd, webword",
       "said [hidden], [hidden], [hidden], [hidden], [hidden]"},
      {"a line cut within from a dam", "a line cut within [hidden]"},
      {"xyz", "xyz"},  // too short to be looked for
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(secrets.Hide(text), shown);
  EXPECT_EQ(Secrets::HideInput("user = \"nvr:secret\"\nheader: x\n\nsecret = user"),
            "user = [hidden]\nheader = [hidden]\n\n[hidden]");
}

TEST(Secrets, AreNotInWhatIsPrintedOfCalls) {
  const test::TemporaryFolder folder;
  test::WriteFile("notify.xml", "<A password='f1led'/>");
  testing::internal::CaptureStdout();
  JsonPrinter printer(stdout, true);
  const ChunkHeader output{0, 1, 1, 0};
  printer.Print(0, HostAction{"load f1led"});
  printer.Print(0, CallBegin{1, "IOCTL 2", "", "", "<A password='s3cret'/>", nullptr});
  printer.Print(0, CallBegin{2, "IOCTL 4", "", "\x01\xff", "said s3c", &output});
  printer.Print(0, CallBegin{3, "IOCTL 4", "", "", "ret\n", &output});
  const auto request = [&printer](HostCommand command, std::string_view payload) {
    HostRequest it{};
    it.command = command;
    it.payload = payload.data();
    it.length = static_cast<std::uint32_t>(payload.size());
    printer.Print(0, RequestTaken{it, true});
  };
  using namespace std::string_view_literals;
  request(HostCommand::ChannelMessage, "\x23\0\0\0\1\0\0\0\0\0\0\0\1\0\0\0user = \"a:s3cond\""sv);
  request(HostCommand::ConfigDocument, "<A password='publ1shed'/>");
  request(HostCommand::Log, "cut within publ1sh\0"sv);
  EXPECT_THAT(testing::internal::GetCapturedStdout(),
              testing::AllOf(testing::Not(testing::ContainsRegex("s3c|f1led|publ1")),
                             testing::HasSubstr("01ff"), testing::HasSubstr("said [hidden]\\n"),
                             testing::HasSubstr("cut within [hidden]"),
                             testing::HasSubstr("user = [hidden]")));
}

}  // namespace
}  // namespace tvx::tool
