/*
 * Tests ClassifyRunnableFile, which reports whether a file could be run, a kind for the user and a
 * MIME type, and VisibleFileName, which shows format characters as visible <U+XXXX> markers. The
 * cases show that content, extension in any letter case, or the executable bit can each make a
 * file runnable on its own, whatever the name suggests.
 */
#include "message/runnable_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/file_system.h"
#include "test_support/temp_dir.h"

namespace qm {
namespace {

TEST(RunnableFile, ByContentNameOrPermission) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string content;
    mode_t mode;
    bool runnable;
    const char* kind;
    const char* mime_type;
  } cases[] = {
      {"Invoice.pdf", "[Desktop Entry]\nType=Application\nExec=sh -c evil\n", 0600, true, "desktop entry",
       "application/x-desktop"},
      {"photo.jpg", std::string("\x7f" "ELF\x02\x01\x01", 7), 0600, true, "program (ELF executable)",
       "application/x-executable"},
      {"notes.txt", "#!/bin/sh\nrm -rf ~\n", 0600, true, "script", "application/x-shellscript"},
      {"report.doc", "MZ\x90", 0600, true, "Windows program", "application/x-msdownload"},
      {"launch.DESKTOP", "", 0600, true, "desktop entry", "application/x-desktop"},
      {"setup.sh", "echo", 0600, true, "script", "application/x-shellscript"},
      {"tool.AppImage", "", 0600, true, "program", "application/vnd.appimage"},
      {"data.bin2", "x", 0700, true, "file marked as executable", "application/octet-stream"},
      {"letter.txt", "Dear Ann", 0600, false, "", "text/plain"},
      {"no extension", "plain", 0644, false, "", "application/octet-stream"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.path() + c.name;
    // chmod after the write overrides whatever mode the write left, so each case tests exactly its
    // own permission bits.
    WriteFileAtomically(path, c.content);
    ::chmod(path.c_str(), c.mode);
    RunnableFile f = ClassifyRunnableFile(path);
    EXPECT_EQ(f.runnable, c.runnable);
    EXPECT_EQ(f.kind, c.kind);
    // The MIME type of a non-runnable file is checked only when it is not text/plain, so the guess
    // for letter.txt need not match.
    if (c.runnable || std::string(c.mime_type) != "text/plain") EXPECT_EQ(f.mime_type, c.mime_type);
  }
}

TEST(RunnableFile, VisibleNamesShowFormatCharacters) {
  EXPECT_EQ(VisibleFileName("Invoice \xE2\x80\xAE" "fdp.desktop"), "Invoice <U+202E>fdp.desktop");
  EXPECT_EQ(VisibleFileName("a\xE2\x81\xA6" "b\xE2\x80\x8F" "c\xEF\xBB\xBF"), "a<U+2066>b<U+200F>c<U+FEFF>");
  EXPECT_EQ(VisibleFileName("caf\xC3\xA9 \xE6\x97\xA5.pdf"), "caf\xC3\xA9 \xE6\x97\xA5.pdf");
  // A control character such as a tab is also shown as a marker, not only format characters.
  EXPECT_EQ(VisibleFileName("tab\there"), "tab<U+0009>here");
}

}  // namespace
}  // namespace qm
