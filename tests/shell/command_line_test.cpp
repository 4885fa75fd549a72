/*
 * Tests ParseCommandLine, which turns program arguments into a CommandLineInfo holding a new-mail
 * request from a mailto URL or a file to attach. It also tests the hand-off file for such a
 * request: WriteHandOffFile stores it in a [Msg] section and TakeHandOffFile reads it back and
 * deletes the file. The table shows the switch and the mailto scheme matched in any case, query
 * values percent-decoded, and has_command_line false when no usable request or path was given.
 */
#include "shell/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "shell/hand_off.h"
#include "platform/file_system.h"
#include "test_support/temp_dir.h"

namespace qm {
namespace {

// One table row: the arguments and the expected flag, address, subject and attachment.
struct CmdCase {
  std::vector<std::string> args;
  bool has;
  std::string address, subject, attach;
};

TEST(CommandLine, Table) {
  // An address in the URL path and a to= parameter are joined with ", "; cc and body reach neither
  // address nor subject, and a lone % that starts no escape stays as it is.
  const CmdCase cases[] = {
      {{}, false, "", "", ""},
      // The request keeps its case and is percent-decoded.
      {{"-newmail", "mailto:Ann@Example.COM?subject=Hello%20World"}, true, "Ann@Example.COM", "Hello World", ""},
      {{"-NEWMAIL", "mailto:bob@x.org"}, true, "bob@x.org", "", ""},
      {{"-NewMail", "MAILTO:a@b?Subject=X"}, true, "a@b", "X", ""},
      {{"-newmail", "mailto:a@b?body=Line%0D%0ATwo&subject=Re%3A%20A%26B"}, true, "a@b", "Re: A&B", ""},
      {{"-newmail", "mailto:a@b?cc=c@d&subject=s"}, true, "a@b", "s", ""},
      {{"-newmail", "mailto:a%40b.test?to=c@d.test"}, true, "a@b.test, c@d.test", "", ""},
      {{"-newmail", "mailto:a@b?subject=100%"}, true, "a@b", "100%", ""},
      // The desktop entry started without a URL asks for nothing.
      {{"-newmail"}, false, "", "", ""},
      {{"-newmail", ""}, false, "", "", ""},
      {{"-newmail", "mail"}, false, "", "", ""},
      // Paths keep their case.
      {{"/Home/U/Report.PDF"}, true, "", "", "/Home/U/Report.PDF"},
      {{"/a/First.txt", "/b/Second.TXT"}, true, "", "", "/b/Second.TXT"},  // last wins
      {{"--weird"}, true, "", "", "--weird"},
      {{"/f.txt", "-newmail", "mailto:x@y"}, true, "x@y", "", "/f.txt"},
  };
  for (const auto& c : cases) {
    CommandLineInfo info = ParseCommandLine(c.args);
    std::string label = c.args.empty() ? "(none)" : c.args.front();
    EXPECT_EQ(info.has_command_line, c.has) << label;
    EXPECT_EQ(info.address, c.address) << label;
    EXPECT_EQ(info.subject, c.subject) << label;
    EXPECT_EQ(info.attach, c.attach) << label;
  }
  // The body is checked apart from the table, which has no column for it; %0D%0A decodes to CRLF.
  EXPECT_EQ(ParseCommandLine({"-newmail", "mailto:a@b?body=Line%0D%0ATwo"}).body, "Line\r\nTwo");
}

TEST(HandOff, FileRoundTripDeletesTheFile) {
  class TempDir dir;
  std::string path = dir.path() + "Temp_info.ini";
  CommandLineInfo info;
  info.has_command_line = true;
  info.address = "a@b";
  WriteHandOffFile(path, info);
  // Every key is written, even when empty, and each line ends in CRLF.
  EXPECT_EQ(ReadFileBytes(path), "[Msg]\r\nAddress=a@b\r\nSubject=\r\nAttach=\r\n");
  auto back = TakeHandOffFile(path);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->address, "a@b");
  EXPECT_FALSE(FileExists(path));
  EXPECT_FALSE(TakeHandOffFile(path).has_value()) << "a vanished file is no request";
}

TEST(HandOff, BodySurvivesTheFileExactly) {
  class TempDir dir;
  std::string path = dir.path() + "Temp_info.ini";
  const std::string bodies[] = {
      "Line one\r\nLine two\r\n",
      "\n  leading blanks, 100% sure\tand=signs [Msg]\n\nlast",
      "%0D%0A stays literal",
      "Gr\xC3\xBC\xC3\x9F" "e ",
  };
  for (const std::string& body : bodies) {
    CommandLineInfo info;
    info.has_command_line = true;
    info.subject = "Hi";
    info.body = body;
    WriteHandOffFile(path, info);
    const std::string file = ReadFileBytes(path);
    // Five newlines, for the section line and four keys, show line breaks inside the body are not
    // written raw; the round trip must still restore them byte for byte.
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 5) << "a section line and one line per key";
    auto back = TakeHandOffFile(path);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->body, body);
    EXPECT_EQ(back->subject, "Hi");
  }
  // A file from before bodies were handed over.
  WriteFileAtomically(path, "[Msg]\r\nAddress=a@b\r\nSubject=s\r\nAttach=\r\n");
  // A file with no body key still reads, with an empty body.
  auto old = TakeHandOffFile(path);
  ASSERT_TRUE(old.has_value());
  EXPECT_EQ(old->body, "");
  EXPECT_EQ(old->subject, "s");
}

}  // namespace
}  // namespace qm
