// Secrets stay out of a transcript, and an hour of frames makes no long one.
#include "simulated_host/transcript_printer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "simulated_host/secrets.h"
#include "support/temporary_folder.h"

namespace tvx::tool {
namespace {

TEST(Secrets, AreHiddenByTheirNames) {
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {
      {"<A username=\"u\" password=\"p &quot;q\" b=\"2\"/>",
       "<A username=\"u\" password=\"[hidden]\" b=\"2\"/>"},
      {"<A Password = 'p\"q' b='2'/>", "<A Password = '[hidden]' b='2'/>"},
      {"<A password=\"never ends", "<A password=\"[hidden]"},
      {"password=", "password="},
      {"{\"loginToken\": \"abc\", \"id\": 7}", "{\"loginToken\": \"[hidden]\", \"id\": 7}"},
      {"Set-Cookie: a=b; c=d\r\nHost: e", "Set-Cookie: [hidden]\r\nHost: e"},
      {"authorization: Basic dTpw\nx", "authorization: [hidden]\nx"},
      {"at http://u:p:q@host:80/x@y", "at http://u:[hidden]@host:80/x@y"},
      {"at http://host:80/x:y@z", "at http://host:80/x:y@z"},
      {"the password is wrong", "the password is wrong"},
      {"tokens: 3, passwordless=1", "tokens: 3, passwordless=1"},
  };
  for (const auto& one : cases) EXPECT_EQ(Secrets().Hide(one.text), one.shown);
}

TEST(Secrets, AreHiddenWhereverTheyTurnUp) {
  Secrets secrets;
  secrets.Learn(
      "<tDVR><Web address='http://u:webword@host'/><A password='a&lt;b\"c\\d'/>"
      "<A password='xyz'/></tDVR>");
  secrets.Learn("<tDVR><A password='from a damaged one'");
  EXPECT_EQ(secrets.Hide("said a<b\"c\\d, a&lt;b&quot;c\\d, a<b\\\"c\\\\d, a%3cb%22c%5cd"),
            "said [hidden], [hidden], [hidden], [hidden]");
  EXPECT_EQ(secrets.Hide("webword, from a damaged one"), "[hidden], [hidden]");
  EXPECT_EQ(secrets.Hide("a line cut within from a dam"), "a line cut within [hidden]");
  // Too short to be looked for.
  EXPECT_EQ(secrets.Hide("xyz"), "xyz");
}

TEST(Secrets, NothingOfAnInputIsShownButItsOption) {
  EXPECT_EQ(Secrets::HideInput("user = \"nvr:secret\"\nheader: x\n\nsecret = user"),
            "user = [hidden]\nheader = [hidden]\n\n[hidden]");
  EXPECT_EQ(Secrets::HideInput(""), "");
}

TEST(TranscriptPrinter, CountsWhatIsManyAndAlike) {
  const test::TemporaryFolder folder;
  TranscriptPrinter printer("transcript", 60);
  constexpr int kFrames = 3600 * 25;
  for (int i = 0; i < kFrames; ++i) {
    const double seconds = 60.0 * i / 25;  // an hour of the world
    printer.Observe(seconds, FrameWrite{7, 1000, i % 25 == 0, true});
    printer.Observe(seconds, FrameReturn{7});
    if (i % 25 == 0) printer.Observe(seconds, TickWrite{0});
    if (i % 5 == 0) printer.Refresh(seconds);
  }
  printer.Finish(3600 * 60);
  std::ostringstream text;
  text << std::ifstream("transcript").rdbuf();
  EXPECT_LT(text.str().size(), 20000u);
  unsigned long counted = 0;
  unsigned long keys = 0;
  std::istringstream lines(text.str());
  for (std::string line; std::getline(lines, line);) {
    unsigned long more = 0;
    unsigned long moreKeys = 0;
    const std::size_t at = line.find("stream 7: ");
    if (at == std::string::npos) continue;
    ASSERT_EQ(
        std::sscanf(line.c_str() + at, "stream 7: %lu more, %*u bytes, %lu", &more, &moreKeys), 2);
    counted += more;
    keys += moreKeys;
  }
  EXPECT_EQ(counted, kFrames - 5u);
  EXPECT_EQ(keys, 3600u - 1);
}

}  // namespace
}  // namespace tvx::tool
