// Date header text to local date-time and back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>

#include "message/internet_dates.h"
#include "platform/file_system.h"

namespace qm {
namespace {

// Runs a test body with the process time zone set, restoring it afterwards.
class ZoneGuard {
 public:
  // Copies any existing TZ into old_ before overwriting it, because POSIX lets the pointer
  // returned by getenv become invalid after a later setenv.
  explicit ZoneGuard(const char* tz) {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("TZ", tz, 1);
    // tzset makes the C library read TZ again; without it localtime-based conversions could keep
    // the previous zone.
    tzset();
  }
  // Puts TZ back as it was, removing it if it was unset, and calls tzset again so that later tests
  // do not run in this test's zone.
  ~ZoneGuard() {
    if (had_) setenv("TZ", old_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  // Tells an unset TZ apart from a set one, so that an unset variable is restored as unset rather
  // than set.
  bool had_ = false;
  std::string old_;
};

// TDateTime counts days, with the time of day as the fraction, as the tolerances below assume;
// milliseconds are always zero here.
TDateTime At(int y, int mo, int d, int h, int mi, int s) { return EncodeDate(y, mo, d) + EncodeTime(h, mi, s, 0); }

void ExpectSameSecond(TDateTime got, TDateTime want, const std::string& text) {
  // Half a second expressed in days, about 5.8e-6, so a result one whole second off fails.
  EXPECT_LT(std::fabs(got - want), 0.5 / 86400) << text << " gave " << got << " want " << want;
}

// Under UTC0 local time equals GMT, so each expected value is the instant in UTC. For example,
// 11:25:32 PM at -0500 is 23:25:32 + 5h = 04:25:32 on the 13th. A year of 99 becomes 2099. +2300
// at 23:59:59 on Feb 29 gives 00:59:59 on the same day. In "PMT" only "PM" is read, so 23:25:32 is
// taken with no zone.
TEST(ParseInternetDate, ReadsTheShapesMailCarries) {
  ZoneGuard utc("UTC0");
  struct Case {
    const char* text;
    TDateTime want;
  } cases[] = {
      {"Tue, 12 Dec 2000 11:25:32 -0500", At(2000, 12, 12, 16, 25, 32)},
      {"12 Dec 2000 11:25:32 +0000 (GMT)", At(2000, 12, 12, 11, 25, 32)},
      {"Tue, 12 Dec 2000 11:25:32 0500", At(2000, 12, 12, 11, 25, 32)},  // no sign: GMT
      {"Tue, 12 Dec 2000 11:25 -0500", At(2000, 12, 12, 16, 25, 0)},
      {"Tue, 12 Dec 00 11:25:32 -0500", At(2000, 12, 12, 16, 25, 32)},
      {"Tue, 12 Dec 99 11:25:32 +0000", At(2099, 12, 12, 11, 25, 32)},
      {"Tue, 12 Dec 2000 11:25:32 PM -0500", At(2000, 12, 13, 4, 25, 32)},
      {"Tue, 12 Dec 2000 11:25:32 AM +0000", At(2000, 12, 12, 11, 25, 32)},
      {"Tue, 12 Dec 2000 11:25:32", At(2000, 12, 12, 11, 25, 32)},  // local time
      {"Tue,  12   DEC 2000  11:25:32   +0130", At(2000, 12, 12, 9, 55, 32)},
      {"12\xC2\xA0" "dec\xC2\xA0" "2000 11:25:32 +0000", At(2000, 12, 12, 11, 25, 32)},
      {"Tue, 12 December 2000 11:25:32 +0000 extra tokens", At(2000, 12, 12, 11, 25, 32)},
      {"Thu, 29 Feb 2024 23:59:59 +2300", At(2024, 2, 29, 0, 59, 59)},
      {"Tue, 12 Dec 2000 11:25:32 PMT", At(2000, 12, 12, 23, 25, 32)},  // only two letters count
      // Folded fields, short hours and the zone names of the old standard.
      {"Tue, 12 Dec 2000\t11:25:32 -0500", At(2000, 12, 12, 16, 25, 32)},      // folded with a tab
      {"Tue, 12 Dec 2000\r\n\t11:25:32 -0500", At(2000, 12, 12, 16, 25, 32)},  // fold kept in the text
      {"\t12\tDec\t2000\t11:25:32\t+0100", At(2000, 12, 12, 10, 25, 32)},
      {"Tue, 12 Dec 2000 9:25:32 -0500", At(2000, 12, 12, 14, 25, 32)},       // one-digit hour
      {"Tue, 2 Dec 2000 9:05 +0000", At(2000, 12, 2, 9, 5, 0)},
      {"Tue, 12 Dec 2000 9:25:32 PM +0000", At(2000, 12, 12, 21, 25, 32)},
      {"Tue, 12 Dec 2000 11:25:32 EST", At(2000, 12, 12, 16, 25, 32)},
      {"Tue, 12 Dec 2000 11:25:32 EDT", At(2000, 12, 12, 15, 25, 32)},
      {"Tue, 12 Dec 2000 11:25:32 CST", At(2000, 12, 12, 17, 25, 32)},
      {"Tue, 12 Dec 2000 11:25:32 CDT", At(2000, 12, 12, 16, 25, 32)},
      {"Tue, 12 Dec 2000 11:25:32 MST", At(2000, 12, 12, 18, 25, 32)},
      {"Tue, 12 Dec 2000 11:25:32 MDT", At(2000, 12, 12, 17, 25, 32)},
      {"Tue, 12 Dec 2000 11:25:32 pst", At(2000, 12, 12, 19, 25, 32)},
      {"Tue, 12 Dec 2000 11:25:32 PDT", At(2000, 12, 12, 18, 25, 32)},
      {"Tue, 12 Dec 2000 11:25:32 UT", At(2000, 12, 12, 11, 25, 32)},
      {"Tue, 12 Dec 2000 11:25:32 Z", At(2000, 12, 12, 11, 25, 32)},   // military: -0000
      {"Tue, 12 Dec 2000 11:25:32 Q", At(2000, 12, 12, 11, 25, 32)},
      {"Tue, 12 Dec 2000 11:25:32 CEST", At(2000, 12, 12, 11, 25, 32)},  // unknown names: -0000
  };
  for (const auto& c : cases) ExpectSameSecond(ParseInternetDate(c.text), c.want, c.text);
}

// Each malformed header must yield exactly 0.0, the failure value; for example "12:10:00 PM" would
// become hour 24 and is rejected.
TEST(ParseInternetDate, BrokenShapesGiveZero) {
  ZoneGuard utc("UTC0");
  const char* cases[] = {
      "Tue, 12 Dec 2000",                      // three tokens
      "Tue, 12 Dec 2000 111:25:32 -0500",      // three-digit hour
      "Tue, 12 Dec 2000 11:25:32:10 -0500",    // four fields
      "Tue, 12 Dec 2000 11: -0500",
      "Tue, 12 Dec 2000 11:+5:00 -0500",
      "Tue, 12 Dec 2000 12:10:00 PM -0500",    // hour 24
      "Tue, 31 Feb 2000 11:25:32 +0000",       // no such day
      "Tue, 0 Dec 2000 11:25:32 +0000",
      "Tue, 12 Foo 2000 11:25:32 +0000",
      "Tue, xx Dec 2000 11:25:32 +0000",
      "Tue, 12 Dec 2000 11:61:32 +0000",
      "Tue, 12 Dec 2000 11:25:75 +0000",
      "Tue, 12 Dec 20x0 11:25:32 +0000",
      "Tue, 12 Dec 99999 11:25:32 +0000",
      "1 Dec -1974 05:00:01",
      "Tue, 12 Dec 2000 ab:cd:ef +0000",
      ",,,,",
      "(((",
      "a b c d",
      "12 D 2000 11:25:32",
  };
  for (const char* c : cases) EXPECT_EQ(ParseInternetDate(c), 0.0) << c;
}

// The ASSERT stops a missing or empty fixture directory from passing with nothing checked. Each
// fixture must parse to a finite value, and any nonzero result must survive a format-and-parse
// round trip within one second.
TEST(ParseInternetDate, FuzzFindings) {
  ZoneGuard utc("UTC0");
  std::string dir = std::string(QUILL_FIXTURES_DIR) + "/message/fuzz_dates/";
  auto entries = ListDirectory(dir);
  ASSERT_FALSE(entries.empty());
  for (const auto& e : entries) {
    TDateTime v = ParseInternetDate(ReadFileBytes(dir + e.name));
    EXPECT_TRUE(std::isfinite(v)) << e.name;
    if (v != 0) ExpectSameSecond(ParseInternetDate(FormatInternetDate(v)), v, e.name);
  }
}

// No ZoneGuard is used here: an empty header gives the current time, compared with Now() within
// five seconds expressed in days.
TEST(ParseInternetDate, EmptyTextIsNow) {
  TDateTime got = ParseInternetDate("");
  EXPECT_LT(std::fabs(got - Now()), 5.0 / 86400);
}

TEST(ParseInternetDate, ConvertsIntoTheLocalZone) {
  // POSIX TZ signs count west as positive, so "XXX-2" is UTC+2. For example, 11:25:32 -0500 is
  // 16:25:32 UTC and therefore 18:25:32 local.
  ZoneGuard cet("XXX-2");  // two hours east
  ExpectSameSecond(ParseInternetDate("Tue, 12 Dec 2000 11:25:32 -0500"), At(2000, 12, 12, 18, 25, 32), "-0500");
  ExpectSameSecond(ParseInternetDate("Tue, 12 Dec 2000 11:25:32 +0200"), At(2000, 12, 12, 11, 25, 32), "+0200");
  ExpectSameSecond(ParseInternetDate("Tue, 12 Dec 2000 11:25:32 GMT"), At(2000, 12, 12, 13, 25, 32), "GMT");
  // Text with no zone is taken as local time already and is not shifted.
  ExpectSameSecond(ParseInternetDate("Tue, 12 Dec 2000 11:25:32"), At(2000, 12, 12, 11, 25, 32), "none");
}

TEST(ParseInternetDate, UsesTheOffsetInForceAtThatDate) {
  // This zone is CET, with summer time from the last Sunday of March to the last Sunday of
  // October, and each case needs the offset of its own instant. 00:30 UTC on 31 Mar 2024 falls
  // before the switch, so +1h gives 01:30. 01:30 UTC falls after it, so +2h gives 03:30.
  ZoneGuard berlin("CET-1CEST,M3.5.0,M10.5.0/3");
  struct Case {
    const char* text;
    TDateTime want;
  } cases[] = {
      {"Mon, 1 Jul 2024 12:00:00 +0000", At(2024, 7, 1, 14, 0, 0)},   // summer time
      {"Sun, 1 Dec 2024 12:00:00 +0000", At(2024, 12, 1, 13, 0, 0)},  // standard time
      {"Sun, 31 Mar 2024 00:30:00 +0000", At(2024, 3, 31, 1, 30, 0)}, // just before the change
      {"Sun, 31 Mar 2024 01:30:00 +0000", At(2024, 3, 31, 3, 30, 0)}, // just after it
      {"Mon, 1 Jul 2024 12:00:00", At(2024, 7, 1, 12, 0, 0)},         // no zone: as written
  };
  for (const auto& c : cases) ExpectSameSecond(ParseInternetDate(c.text), c.want, c.text);
}

// GetLocalZoneOffset returns minutes with west positive, so UTC+2 gives -120. GetLocalZoneText
// uses the header sign, east positive, and writes a zero offset as "GMT".
TEST(LocalZone, OffsetAndText) {
  {
    ZoneGuard z("XXX-2");
    EXPECT_EQ(GetLocalZoneOffset(), -120);
    EXPECT_EQ(GetLocalZoneText(), "+0200");
  }
  {
    ZoneGuard z("XXX5");
    EXPECT_EQ(GetLocalZoneOffset(), 300);
    EXPECT_EQ(GetLocalZoneText(), "-0500");
  }
  {
    ZoneGuard z("XXX-5:30");
    EXPECT_EQ(GetLocalZoneText(), "+0530");
  }
  {
    ZoneGuard z("UTC0");
    EXPECT_EQ(GetLocalZoneText(), "GMT");
  }
  // ZoneTextForOffset takes minutes with the same west-positive sign as GetLocalZoneOffset.
  EXPECT_EQ(ZoneTextForOffset(-120), "+0200");
  EXPECT_EQ(ZoneTextForOffset(300), "-0500");
  EXPECT_EQ(ZoneTextForOffset(0), "GMT");
}

// GetZoneOffset returns days and accepts only a sign followed by four digits, with blanks around
// it and junk after it allowed. Names such as "GMT", an hour of 24, a minute of 60, a missing sign
// and short forms all give 0. For example, "+0130" gives 1/24 + 30/1440.
TEST(GetZoneOffset, Table) {
  struct Case {
    const char* text;
    double want;
  } cases[] = {
      {"+0200", 2.0 / 24},  {"-0500", -5.0 / 24}, {" +0130 ", 1.0 / 24 + 30.0 / 1440},
      {"+2359", 23.0 / 24 + 59.0 / 1440},       {"+2400", 0},  {"+0060", 0}, {"GMT", 0},
      {"UT", 0},            {"EST", 0},          {"0500", 0},   {"+05", 0},   {"+ab00", 0},
      {"", 0},              {"-", 0},            {"+0200junk", 2.0 / 24},
  };
  for (const auto& c : cases) EXPECT_NEAR(GetZoneOffset(c.text), c.want, 1e-12) << c.text;
}

// The header text has the weekday, the day without a leading zero, a four-digit year, a
// zero-padded time and the local offset, or "GMT" under UTC.
TEST(FormatInternetDate, WritesTheHeaderText) {
  {
    ZoneGuard z("XXX-1");
    EXPECT_EQ(FormatInternetDate(At(2001, 3, 5, 9, 7, 3)), "Mon, 5 Mar 2001 09:07:03 +0100");
  }
  {
    ZoneGuard z("UTC0");
    EXPECT_EQ(FormatInternetDate(At(2000, 12, 31, 23, 59, 59)), "Sun, 31 Dec 2000 23:59:59 GMT");
    // What is written reads back unchanged.
    TDateTime v = At(2024, 2, 29, 12, 0, 1);
    ExpectSameSecond(ParseInternetDate(FormatInternetDate(v)), v, "round trip");
  }
  {
    // Each value carries the offset of its own season, so it reads back.
    ZoneGuard z("CET-1CEST,M3.5.0,M10.5.0/3");
    // Under the CET rules 1 July is in summer time, so the offset written is +0200, while 1
    // December gets +0100.
    EXPECT_EQ(FormatInternetDate(At(2024, 7, 1, 14, 0, 0)), "Mon, 1 Jul 2024 14:00:00 +0200");
    EXPECT_EQ(FormatInternetDate(At(2024, 12, 1, 13, 0, 0)), "Sun, 1 Dec 2024 13:00:00 +0100");
    for (TDateTime v : {At(2024, 7, 1, 14, 0, 0), At(2024, 12, 1, 13, 0, 0)})
      ExpectSameSecond(ParseInternetDate(FormatInternetDate(v)), v, "round trip");
  }
}

}  // namespace
}  // namespace qm
