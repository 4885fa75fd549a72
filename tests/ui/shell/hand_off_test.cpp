// The single-instance marker in this process, and two real client processes on
// one data directory: the second hands its request to the first and ends.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTest>
#include <cstring>

#include "platform/file_system.h"
#include "test_support/leftover_socket.h"
#include "test_support/temp_dir.h"
#include "ui/shell/single_instance.h"

namespace qm {
namespace {

// --- The marker ------------------------------------------------------------------

bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
  // Polls every 10 ms through qWait so the event loop keeps running and socket and timer events
  // still arrive. After the time limit it checks done once more, so a condition that turned true
  // during the last wait still counts.
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QTest::qWait(10);
  return done();
}

// A second marker's claim on a taken name must report kRunning. Ending the inner scope destroys
// that second marker, and the contact after it shows the first one's socket file survived that
// destruction.
TEST(InstanceMarker, ASecondClaimFindsTheRunningInstanceAndLeavesItTheName) {
  TempDir dir;
  const QString name = QString::fromStdString(dir.path() + "QM-AppID");
  TfrmAppID first;
  ASSERT_EQ(first.Claim(name), InstanceClaim::kClaimed);
  // Delivery starts before any notification arrives, so the one sent below is emitted at once
  // rather than held, unlike in the held-notification test further down.
  first.StartDelivering();
  QSignalSpy heard(&first, &TfrmAppID::NewMsgMessage);

  {
    TfrmAppID second;
    EXPECT_EQ(second.Claim(name), InstanceClaim::kRunning);
  }
  // The socket file is the first one's still: a notification reaches it.
  ASSERT_TRUE(ContactRunningInstance(name, true));
  EXPECT_TRUE(WaitFor([&] { return heard.count() == 1; })) << heard.count();

  // Only the owner may connect.
  struct stat st {};
  ASSERT_EQ(::stat(name.toLocal8Bit().constData(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  // The mask 077 keeps the group and other permission bits; zero means only the owning user may
  // connect. std::oct prints the mode in octal on failure.
  EXPECT_EQ(st.st_mode & 077, 0u) << std::oct << st.st_mode;
}

// MakeLeftoverSocket leaves a socket file with nobody listening, so contact fails. Claim must
// still return kClaimed and answer afterwards: a dead socket is replaced, not taken for a running
// instance.
TEST(InstanceMarker, TakesOverASocketLeftByAnInstanceThatDied) {
  TempDir dir;
  const std::string path = dir.path() + "QM-AppID";
  ASSERT_TRUE(MakeLeftoverSocket(path));
  ASSERT_EQ(::access(path.c_str(), F_OK), 0);
  EXPECT_FALSE(ContactRunningInstance(QString::fromStdString(path), false));

  TfrmAppID marker;
  EXPECT_EQ(marker.Claim(QString::fromStdString(path)), InstanceClaim::kClaimed);
  EXPECT_TRUE(ContactRunningInstance(QString::fromStdString(path), false));
}

TEST(InstanceMarker, ASocketOfAnotherUserIsNeverConnectedToNorTakenOver) {
  // Handing a file to another user's id needs root, so ordinary runs skip this test.
  if (::getuid() != 0) GTEST_SKIP() << "giving a socket to another user needs root";
  TempDir dir;
  const QString name = QString::fromStdString(dir.path() + "QM-AppID");
  // Someone else's program, listening where a running instance would.
  QLocalServer stranger;
  ASSERT_TRUE(stranger.listen(name));
  // lchown changes the socket file itself, giving it a uid and gid other than the test's.
  ASSERT_EQ(::lchown(name.toLocal8Bit().constData(), 65534, 65534), 0);
  int connections = 0;
  // Counts each connection the stranger accepts; any contact from the marker code would raise it
  // above zero.
  QObject::connect(&stranger, &QLocalServer::newConnection, [&] {
    while (QLocalSocket* s = stranger.nextPendingConnection()) {
      ++connections;
      s->deleteLater();
    }
  });
  TfrmAppID marker;
  // A socket owned by another user is reported as kForeign: neither claimed nor contacted.
  EXPECT_EQ(marker.Claim(name), InstanceClaim::kForeign);
  EXPECT_FALSE(ContactRunningInstance(name, true));
  // Gives a connection, had one been made, time to reach the newConnection handler before the
  // count is checked.
  QTest::qWait(100);
  EXPECT_EQ(connections, 0);
  // Still there: not removed to make room.
  struct stat st {};
  // lstat checks the socket path itself, so success means the stranger's file was left in place.
  EXPECT_EQ(::lstat(name.toLocal8Bit().constData(), &st), 0);
}

TEST(InstanceMarker, TheNameLivesInADirectoryOnlyTheUserCanEnter) {
  TempDir dir;
  // TMPDIR points at the test directory and XDG_RUNTIME_DIR is unset, so InstanceServerName has to
  // work from the temporary directory. Both are restored at once so later tests see the old
  // environment.
  const QByteArray old_tmp = qgetenv("TMPDIR"), old_run = qgetenv("XDG_RUNTIME_DIR");
  qputenv("TMPDIR", QByteArray::fromStdString(dir.path()));
  qunsetenv("XDG_RUNTIME_DIR");
  const QString name = InstanceServerName(dir.path());
  // isNull tells an unset variable from an empty one, so a TMPDIR that was unset is unset again
  // rather than left empty.
  if (old_tmp.isNull()) qunsetenv("TMPDIR"); else qputenv("TMPDIR", old_tmp);
  // XDG_RUNTIME_DIR was unset above, so it is put back only when it had a value.
  if (!old_run.isNull()) qputenv("XDG_RUNTIME_DIR", old_run);
  // Not straight in the shared temporary directory, where anyone may put a
  // socket of that name first.
  const std::string parent = ExcludeTrailingSlash(ExtractFilePath(name.toStdString()));
  // The parent differs from the temporary directory itself, so the name sits in a subdirectory of
  // it.
  EXPECT_NE(parent + "/", dir.path());
  struct stat st {};
  ASSERT_EQ(::lstat(parent.c_str(), &st), 0) << parent;
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // Owned by the test's user and with no group or other bits, so no other user can enter it or
  // plant a socket there.
  EXPECT_EQ(st.st_uid, ::getuid());
  EXPECT_EQ(st.st_mode & 077, 0u) << std::oct << st.st_mode;
}

TEST(InstanceMarker, NotificationsBeforeTheWindowExistsAreHeldThenDeliveredFromTheLoop) {
  TempDir dir;
  const QString name = QString::fromStdString(dir.path() + "QM-AppID");
  TfrmAppID marker;
  ASSERT_EQ(marker.Claim(name), InstanceClaim::kClaimed);
  QSignalSpy heard(&marker, &TfrmAppID::NewMsgMessage);

  ASSERT_TRUE(ContactRunningInstance(name, true));
  ASSERT_TRUE(ContactRunningInstance(name, true));
  // This contact succeeds, yet the held count below must reach 2, not 3.
  ASSERT_TRUE(ContactRunningInstance(name, false)) << "a bare look is no notification";
  // Waits for the server to accept both notifications; without StartDelivering they are held, so
  // the spy stays at zero.
  EXPECT_TRUE(WaitFor([&] { return marker.HeldNotifications() == 2; })) << marker.HeldNotifications();
  EXPECT_EQ(heard.count(), 0);

  // StartDelivering emits nothing synchronously: the held notifications are posted and emitted
  // only once the loop runs, as WaitFor's qWait lets it.
  marker.StartDelivering();
  EXPECT_EQ(heard.count(), 0) << "held ones wait for the event loop";
  EXPECT_TRUE(WaitFor([&] { return heard.count() == 2; })) << heard.count();
  EXPECT_EQ(marker.HeldNotifications(), 0);

  // Once delivery has started, a new notification is emitted without being held.
  ASSERT_TRUE(ContactRunningInstance(name, true));
  EXPECT_TRUE(WaitFor([&] { return heard.count() == 3; })) << heard.count();
}

// --- Two client processes ----------------------------------------------------------

class HandOffTest : public ::testing::Test {
 protected:
  // Prepares one data directory that every process in a test shares, including the settings file
  // they read at start.
  void SetUp() override {
    WriteFileAtomically(dir_.path() + "Options.ini", "[Options]\r\nVerifyDefClient=0\r\n");
    // The run directory gets mode 0700, the private mode the marker test expects of the socket's
    // parent directory.
    ForceDirectories(dir_.path() + "run");
    ::chmod((dir_.path() + "run").c_str(), 0700);
    // Starts from the test's own environment so PATH and the like reach the children. The
    // overrides send home, config, data and runtime paths into the temporary directory.
    env_ = QProcessEnvironment::systemEnvironment();
    env_.insert("QUILLMAR_HOME", QString::fromStdString(dir_.path()));
    // The offscreen platform lets the client run without a display.
    env_.insert("QT_QPA_PLATFORM", "offscreen");
    env_.insert("XDG_CONFIG_HOME", QString::fromStdString(dir_.path() + "config"));
    env_.insert("XDG_DATA_HOME", QString::fromStdString(dir_.path() + "share"));
    // The instance socket goes into the test's own directory.
    env_.insert("XDG_RUNTIME_DIR", QString::fromStdString(dir_.path() + "run"));
  }
  void TearDown() override {
    // Only the first process keeps running as the instance; the other starts end by themselves, so
    // only it may need killing.
    if (first_.state() != QProcess::NotRunning) {
      first_.kill();
      first_.waitForFinished(5000);
    }
  }
  // A user who has set up an account, so the first start asks nothing.
  void AddAccount() { ForceDirectories(dir_.path() + "Mail/Home"); }

  void Start(QProcess& p, const QStringList& args) {
    p.setProcessEnvironment(env_);
    // Keeps stderr apart from stdout, so ReadFirstStderrUntil sees only the error stream.
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(exe_, args);
    ASSERT_TRUE(p.waitForStarted(5000));
  }
  // The name the client computes from the same environment.
  QString ServerName() {
    // Sets this process's environment to the children's values so InstanceServerName computes the
    // same name as the client. It then restores each variable, unsetting those that were unset.
    const QByteArray old_home = qgetenv("QUILLMAR_HOME"), old_run = qgetenv("XDG_RUNTIME_DIR");
    qputenv("QUILLMAR_HOME", env_.value("QUILLMAR_HOME").toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", env_.value("XDG_RUNTIME_DIR").toLocal8Bit());
    QString name = InstanceServerName(dir_.path());
    if (old_home.isNull()) qunsetenv("QUILLMAR_HOME"); else qputenv("QUILLMAR_HOME", old_home);
    if (old_run.isNull()) qunsetenv("XDG_RUNTIME_DIR"); else qputenv("XDG_RUNTIME_DIR", old_run);
    return name;
  }
  // Waits until the first instance listens for other starts.
  bool WaitUntilListening() {
    // Polls every 50 ms for up to 15 s with a bare look, which sends no notification. It gives up
    // at once if the first process has exited.
    const QString name = ServerName();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 15000) {
      if (ContactRunningInstance(name, false)) return true;
      if (first_.state() == QProcess::NotRunning) return false;
      QTest::qWait(50);
    }
    return false;
  }
  // Appends to err_ across calls, so a later call still sees text read earlier, and returns
  // everything gathered so far. It stops when the needle appears or after ms milliseconds.
  std::string ReadFirstStderrUntil(const std::string& needle, int ms = 10000) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
      first_.waitForReadyRead(100);
      err_ += first_.readAllStandardError().toStdString();
      if (err_.find(needle) != std::string::npos) break;
    }
    return err_;
  }

  TempDir dir_;
  QProcessEnvironment env_;
  // QUILL_BINARY_DIR is a string literal joined at compile time with the path of the built client.
  QString exe_ = QUILL_BINARY_DIR "/src/app/quillmar";
  QProcess first_;
  std::string err_;
};

// AddAccount lets the first start reach its main window, so requests are handled on arrival rather
// than held.
TEST_F(HandOffTest, SecondStartHandsTheMailtoRequestOverAndEnds) {
  AddAccount();
  Start(first_, {});
  ASSERT_TRUE(WaitUntilListening()) << first_.readAllStandardError().toStdString();

  // Without arguments a second start ends at once; the first only raises its
  // window and opens nothing.
  QProcess quiet;
  Start(quiet, {});
  ASSERT_TRUE(quiet.waitForFinished(10000));
  EXPECT_EQ(quiet.exitCode(), 0);
  // Temp_info.ini is where a request waits; an argument-less start leaves none.
  EXPECT_FALSE(FileExists(dir_.path() + "Temp_info.ini"));

  QProcess second;
  Start(second, {"-NEWMAIL", "mailto:Ann.Smith@Example.COM?subject=Lunch At Noon"});
  ASSERT_TRUE(second.waitForFinished(10000));
  EXPECT_EQ(second.exitCode(), 0);

  std::string err = ReadFirstStderrUntil("new message request");
  // The first instance writes each received request to stderr with the address and subject exactly
  // as given, and an empty attachment.
  EXPECT_NE(err.find("new message request: address=\"Ann.Smith@Example.COM\" subject=\"Lunch At Noon\" attach=\"\""),
            std::string::npos)
      << err;
  // Searches past the first match; npos means exactly one request line was written.
  EXPECT_EQ(err.find("new message request", err.find("new message request") + 1), std::string::npos)
      << "the argument-less start asked for no message";
  EXPECT_FALSE(FileExists(dir_.path() + "Temp_info.ini")) << "receiving deletes the file";
  EXPECT_EQ(first_.state(), QProcess::Running);
}

TEST_F(HandOffTest, AFileArgumentFromTheDesktopEntryBecomesTheAttachment) {
  AddAccount();
  Start(first_, {});
  ASSERT_TRUE(WaitUntilListening());
  QProcess second;
  // The desktop entry passes files through the same "-newmail %u".
  Start(second, {"-newmail", "file:///tmp/Some%20Report.PDF"});
  ASSERT_TRUE(second.waitForFinished(10000));
  std::string err = ReadFirstStderrUntil("new message request");
  // The file URL's %20 is decoded to a space and the file path becomes the attachment.
  EXPECT_NE(err.find("attach=\"/tmp/Some Report.PDF\""), std::string::npos) << err;
}

TEST_F(HandOffTest, FirstStartWithAFileOpensAComposeRequest) {
  AddAccount();
  // A bare path as the only argument to a first start is composed as an attachment. The start also
  // creates the data subdirectories checked below.
  Start(first_, {"/Tmp/Notes.TXT"});
  std::string err = ReadFirstStderrUntil("new message request");
  EXPECT_NE(err.find("attach=\"/Tmp/Notes.TXT\""), std::string::npos) << err;
  for (const char* d : {"Contacts", "Temp", "Signatures", "Attachments"})
    EXPECT_TRUE(DirectoryExists(dir_.path() + d)) << d;
}

// A first run stops in the dialog for the first account before its main window
// exists. A start meanwhile must hand over and end, not wait for that dialog or
// start a second instance beside it; the request waits in the file.
TEST_F(HandOffTest, AStartWhileTheFirstRunAsksForAnAccountHandsOverAndEnds) {
  // Without AddAccount the first run stops in the account dialog, yet it already listens, as
  // WaitUntilListening shows.
  Start(first_, {});
  ASSERT_TRUE(WaitUntilListening()) << first_.readAllStandardError().toStdString();
  EXPECT_TRUE(DirectoryExists(dir_.path() + "Mail"));

  QProcess second;
  Start(second, {"-newmail", "mailto:bob@example.org"});
  ASSERT_TRUE(second.waitForFinished(10000));
  EXPECT_EQ(second.exitCode(), 0);
  // Only one second of stderr is read; no request line may appear while the dialog is up.
  EXPECT_EQ(ReadFirstStderrUntil("new message request", 1000).find("new message request"), std::string::npos)
      << "held until the main window exists";
  // The handed-over request is kept in Temp_info.ini as an Address= line until the main window
  // exists.
  ASSERT_TRUE(FileExists(dir_.path() + "Temp_info.ini"));
  const std::string handed = ReadFileBytes(dir_.path() + "Temp_info.ini");
  EXPECT_NE(handed.find("Address=bob@example.org"), std::string::npos) << handed;
  EXPECT_EQ(first_.state(), QProcess::Running);

  QProcess quiet;
  Start(quiet, {});
  ASSERT_TRUE(quiet.waitForFinished(10000));
  EXPECT_EQ(quiet.exitCode(), 0);
}

}  // namespace
}  // namespace qm
