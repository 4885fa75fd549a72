/*
 * Tests PopDataUnstuffer, which takes the bytes after a POP3 status line in pieces, removes
 * dot-stuffing, recognises the end marker and writes the text to a stream. The table test feeds
 * every case whole, cut at each one and each two points, and byte by byte. Every way of cutting
 * must store the same text, so the class must carry its state across Feed calls. Other tests cover
 * data that stops before the marker, FlushHeld, and a long line without an end.
 */
#include "transport/lite_pop3_unstuffer.h"

#include <gtest/gtest.h>

#include <sstream>

namespace qm {
namespace {

struct Case {
  const char* name;
  std::string wire;    // what follows the status line, end marker included
  std::string stored;  // what the stream must hold
};

// The CR LF that opens the end marker is never stored, so "B\r\n\r\n.\r\n" keeps only one CR LF
// after B.
const Case kCases[] = {
    {"plain", "Subject: a\r\n\r\nbody\r\n.\r\n", "Subject: a\r\n\r\nbody"},
    {"stuffed line", "A\r\n..dot\r\nB\r\n.\r\n", "A\r\n.dot\r\nB"},
    {"stuffed single period", "A\r\n..\r\nB\r\n.\r\n", "A\r\n.\r\nB"},
    {"three periods", "...x\r\n.\r\n", "..x"},
    {"stuffed first line", "..first\r\n.\r\n", ".first"},
    {"stuffed last line", "A\r\n..\r\n.\r\n", "A\r\n."},
    {"period inside a line", "a.b\r\n x.\r\n.\r\n", "a.b\r\n x."},
    {"empty lines kept", "A\r\n\r\n\r\nB\r\n\r\n.\r\n", "A\r\n\r\n\r\nB\r\n"},
    {"empty message", ".\r\n", ""},
    {"lone LF lines", "A\n..b\nC\r\n.\r\n", "A\n.b\nC"},
    // After a lone LF, a period line is text, not the end marker.
    {"period after lone LF", "A\n.\r\nB\r\n.\r\n", "A\n.\r\nB"},
    {"period then CR", "A\r\n.\rX\r\n.\r\n", "A\r\n\rX"},
    {"bare CR kept", "a\rb\r\n.\r\n", "a\rb"},
    {"bytes after the marker ignored", "A\r\n.\r\n+OK next\r\n", "A"},
    // A NUL becomes a blank: the text after it is kept.
    {"binary bytes", std::string("\x00\xff\r\n..\x01\r\n.\r\n", 12), std::string(" \xff\r\n.\x01", 6)},
    {"NUL inside a line", std::string("Subject: a\0" "b\r\nTo: c\r\n.\r\n", 26), "Subject: a b\r\nTo: c"},
    // CR CR LF (a CR LF file sent with its CRs doubled) is one line end.
    {"CR CR LF", "Subject: a\r\r\nTo: b\r\r\n\r\r\nbody\r\r\n.\r\n", "Subject: a\r\nTo: b\r\n\r\nbody"},
    {"CR CR LF before a stuffed line", "A\r\r\n..b\r\r\n.\r\n", "A\r\n.b"},
};

// The cuts must be ascending and below wire.size(). done becomes true if any Feed returned true,
// so later pieces fed after the marker cannot clear it.
std::string FeedInPieces(const std::string& wire, const std::vector<size_t>& cuts, bool& done) {
  std::ostringstream out;
  PopDataUnstuffer u(out);
  size_t from = 0;
  done = false;
  for (size_t cut : cuts) {
    if (u.Feed(std::string_view(wire).substr(from, cut - from))) done = true;
    from = cut;
  }
  if (u.Feed(std::string_view(wire).substr(from))) done = true;
  return out.str();
}

TEST(PopDataUnstuffer, StoredTextIsTheSameHoweverTheDataIsCut) {
  for (const Case& c : kCases) {
    const std::string& w = c.wire;
    bool done = false;
    EXPECT_EQ(FeedInPieces(w, {}, done), c.stored) << c.name << " (whole)";
    EXPECT_TRUE(done) << c.name;
    for (size_t a = 1; a < w.size(); ++a) {
      EXPECT_EQ(FeedInPieces(w, {a}, done), c.stored) << c.name << " cut at " << a;
      EXPECT_TRUE(done) << c.name << " cut at " << a;
      for (size_t b = a + 1; b < w.size(); ++b) {
        // ASSERT stops at the first mismatch, which keeps a broken case from repeating its failure
        // for every pair of cuts.
        ASSERT_EQ(FeedInPieces(w, {a, b}, done), c.stored) << c.name << " cut at " << a << "," << b;
        ASSERT_TRUE(done);
      }
    }
    std::vector<size_t> every;
    for (size_t i = 1; i < w.size(); ++i) every.push_back(i);
    // Byte by byte, only the stored text is compared; done is not checked here.
    EXPECT_EQ(FeedInPieces(w, every, done), c.stored) << c.name << " byte by byte";
  }
}

TEST(PopDataUnstuffer, UnfinishedDataIsNotDoneAndCanBeFlushed) {
  const struct {
    std::string wire;
    std::string flushed;
  } cases[] = {
      {"A\r\n.", "A\r\n."},       // the marker's start only
      {"A\r\n.\r", "A\r\n.\r"},
      {"A\r\nB\r", "A\r\nB\r"},
      {"A\r\n", "A\r\n"},
  };
  for (const auto& c : cases) {
    std::ostringstream out;
    PopDataUnstuffer u(out);
    // Data ending at the marker's start, inside it, or after a CR is not done. Even a final
    // "A\r\n" is not written out until FlushHeld, since a marker could still follow.
    EXPECT_FALSE(u.Feed(c.wire)) << c.wire;
    EXPECT_FALSE(u.Done());
    // FlushHeld writes the held bytes as they arrived, with no unstuffing of the partial marker.
    u.FlushHeld();
    EXPECT_EQ(out.str(), c.flushed);
  }
}

TEST(PopDataUnstuffer, HoldsBackOnlyAFewBytesOfALongLine) {
  std::ostringstream out;
  PopDataUnstuffer u(out);
  std::string big(1 << 20, 'q');
  EXPECT_FALSE(u.Feed(big));
  // Bytes of a line with no end are written as they are fed. Only the few bytes that could start a
  // line end are held back, and BytesFed counts all bytes fed.
  EXPECT_EQ(out.str().size(), big.size()) << "a line without an end still goes straight through";
  EXPECT_EQ(u.BytesFed(), static_cast<int64_t>(big.size()));
  EXPECT_TRUE(u.Feed("\r\n.\r\n"));
  // The final "\r\n.\r\n" adds nothing to the output: its CR LF belongs to the marker.
  EXPECT_EQ(out.str().size(), big.size());
}

}  // namespace
}  // namespace qm
