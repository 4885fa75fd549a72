/*
 * Tests address-list parsing and formatting. ParseAddressList reads header text into name and
 * address pairs, and FormatAddressList writes pairs back to text. The cases cover quoting,
 * comments, groups, encoded words, broken input and round trips, and each list is compared as one
 * flat string.
 */
#include "message/address_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm {
namespace {

// Renders each entry as "[name|address]" so a whole list compares as one string; an empty list
// gives "".
std::string Shown(const std::vector<MailAddress>& list) {
  std::string out;
  for (const MailAddress& a : list) out += "[" + a.name + "|" + a.address + "]";
  return out;
}

TEST(AddressList, ParsesTheShapesHeadersHold) {
  struct Case {
    const char* text;
    const char* parsed;
  };
  // Commas and angle brackets inside a quoted name or comment stay in the name, a comment after
  // the address becomes the name, one between name and address is dropped, and groups are
  // flattened. Empty entries are dropped, and only the first angle address counts.
  const Case cases[] = {
      {"jane@x.test", "[|jane@x.test]"},
      {"<jane@x.test>", "[|jane@x.test]"},
      {"Jane Doe <jane@x.test>", "[Jane Doe|jane@x.test]"},
      {"\"Doe, Jane\" <jane@x.test>", "[Doe, Jane|jane@x.test]"},
      {"\"Doe, Jane\" <jane@x.test>, bob@x.test", "[Doe, Jane|jane@x.test][|bob@x.test]"},
      // A name that holds an address and a comma gives no extra recipient.
      {"\"Bob <spy@evil.test>, Jr.\" <bob@x.test>", "[Bob <spy@evil.test>, Jr.|bob@x.test]"},
      {"\"a\\\"b\\\\c\" <q@x.test>", "[a\"b\\c|q@x.test]"},
      {"jane@x.test (Jane, Doe)", "[Jane, Doe|jane@x.test]"},
      {"Jane (the boss, really) <jane@x.test>", "[Jane|jane@x.test]"},
      {"(<spy@evil.test>, x) bob@x.test", "[<spy@evil.test>, x|bob@x.test]"},
      {"Team: ann@x.test, \"Bob, B\" <bob@x.test>;, carl@x.test",
       "[|ann@x.test][Bob, B|bob@x.test][|carl@x.test]"},
      {"undisclosed-recipients:;", ""},
      {"=?utf-8?Q?Doe=2C_J=C3=BCrgen?= <j@x.test>", "[Doe, J\xC3\xBCrgen|j@x.test]"},
      {"=?utf-8?B?Qm9iIDxzcHlAZXZpbC50ZXN0Pg==?= <bob@x.test>", "[Bob <spy@evil.test>|bob@x.test]"},
      {"a@x.test,,b@x.test,", "[|a@x.test][|b@x.test]"},
      {"a@x.test; b@x.test", "[|a@x.test][|b@x.test]"},
      {"\"john doe\"@x.test", "[|\"john doe\"@x.test]"},
      {"<@relay.test:jane@x.test>", "[|jane@x.test]"},
      {"Jane Doe jane@x.test", "[Jane Doe|jane@x.test]"},
      {"user@[IPv6:::1]", "[|user@[IPv6:::1]]"},
      // An open quote runs to the end: no recipient hides inside.
      {"\"unterminated <a@x.test>", "[|\"unterminated <a@x.test>\"]"},
      {"Jane <jane@x.test", "[Jane|jane@x.test]"},
      {"Jane <jane@x.test> <spy@evil.test>", "[Jane|jane@x.test]"},
      {"", ""},
      {" , ; ", ""},
  };
  for (const Case& c : cases) {
    // The trace names the input for the case that failed.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Shown(ParseAddressList(c.text)), c.parsed);
  }
}

TEST(AddressList, FormatsWhatItParsesBackToTheSameEntries) {
  const std::vector<MailAddress> list = {
      {"Doe, Jane", "jane@x.test"}, {"Bob <spy@evil.test>", "bob@x.test"}, {"", "c@x.test"},
      {"Plain Name", "p@x.test"},   {"a\"b\\c", "q@x.test"},                {"J\xC3\xBCrgen", "j@x.test"}};
  // A name holding a comma, angle bracket, quote or backslash is quoted with escapes, a plain name
  // is not, and an empty name leaves the bare address.
  const std::string text = FormatAddressList(list);
  EXPECT_EQ(text,
            "\"Doe, Jane\" <jane@x.test>, \"Bob <spy@evil.test>\" <bob@x.test>, c@x.test, Plain Name "
            "<p@x.test>, \"a\\\"b\\\\c\" <q@x.test>, J\xC3\xBCrgen <j@x.test>");
  // Parsing the formatted text must give back the same pairs.
  EXPECT_EQ(Shown(ParseAddressList(text)), Shown(list));
}

TEST(AddressList, NamesNeverCarryLineBreaks) {
  // The decoded name must not keep the line breaks, so it cannot start a new header line when
  // written out again.
  auto list = ParseAddressList("=?utf-8?Q?a=0D=0ABcc:_x@evil.test?= <a@x.test>");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name.find_first_of("\r\n"), std::string::npos);
  EXPECT_EQ(list[0].address, "a@x.test");
}

}  // namespace
}  // namespace qm
