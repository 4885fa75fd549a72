// The new-mail notice goes to the desktop's notification service (here one of
// the test's own on a private bus), names the count, the sender and the
// subject, brings the window back on the mailbox when clicked, and stays away
// while the window is in front or the option is off.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QTest>
#include <QVariantMap>
#include <vector>

#include "main_window_test_support.h"
#include "store/store_lock.h"
#include "test_support/temp_dir.h"
#include "transport/task_ui.h"
#include "ui/test_support_ui.h"

namespace qm {

// Stands in for the desktop's notification daemon.
class FakeNotifications : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
 public:
  struct Call {
    QString app, summary, body;
    QStringList actions;
  };
  std::vector<Call> calls;

 public slots:
  uint Notify(const QString& app_name, uint, const QString&, const QString& summary, const QString& body,
              const QStringList& actions, const QVariantMap&, int) {
    calls.push_back({app_name, summary, body, actions});
    return 40 + static_cast<uint>(calls.size());
  }
};

namespace {

class NewMailNoticeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    daemon_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    ASSERT_TRUE(daemon_.waitForStarted(5000)) << "dbus-daemon is not installed";
    ASSERT_TRUE(WaitUntil([&] { return daemon_.canReadLine(); }, 10000));
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    old_address_ = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8());
    QDBusConnection bus = QDBusConnection::connectToBus(address_, "fake-notifications");
    ASSERT_TRUE(bus.isConnected());
    ASSERT_TRUE(bus.registerObject("/org/freedesktop/Notifications", &fake_, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService("org.freedesktop.Notifications"));

    InitialisePaths(dir_.path());
    lists_ = MailDir + "Home/Lists.zqf";
    StoreOneMessageIn({MailDir + "Home/Inbox.zqf", lists_});
    win_ = std::make_unique<TfrmMain>();
  }
  void TearDown() override {
    CloseMainWindowAndStore(win_);
    QDBusConnection::disconnectFromBus("fake-notifications");
    qputenv("DBUS_SESSION_BUS_ADDRESS", old_address_);
    daemon_.kill();
    daemon_.waitForFinished(5000);
  }
  cNewMailNote Note() const {
    cNewMailNote n;
    n.Count = 3;
    n.From = "Ann <ann@example.invalid>";
    n.Subject = "Quarterly figures";
    n.MailboxPath = lists_;
    return n;
  }
  void Click(uint id) {
    QDBusMessage signal = QDBusMessage::createSignal("/org/freedesktop/Notifications",
                                                     "org.freedesktop.Notifications", "ActionInvoked");
    signal << id << QString("default");
    QDBusConnection("fake-notifications").send(signal);
  }

  QProcess daemon_;
  QString address_;
  QByteArray old_address_;
  FakeNotifications fake_;
  class TempDir dir_;
  std::string lists_;
  std::unique_ptr<TfrmMain> win_;
};

TEST_F(NewMailNoticeTest, ANoticeNamesTheMailAndItsClickShowsTheMailbox) {
  ASSERT_FALSE(win_->isActiveWindow());
  // Through the task host, as the end of a run calls it.
  GetTaskHost()->NotifyNewMail(Note());
  ASSERT_TRUE(WaitUntil([&] { return !fake_.calls.empty(); }, 10000));
  const FakeNotifications::Call& c = fake_.calls[0];
  EXPECT_EQ(c.app, "Torvane Quillmar");
  EXPECT_EQ(c.summary, "3 new message(s)");
  EXPECT_EQ(c.body, "Ann &lt;ann@example.invalid&gt;\nQuarterly figures") << "the body is escaped for markup";
  EXPECT_TRUE(c.actions.contains("default"));

  Click(999);  // someone else's notification
  QTest::qWait(200);
  EXPECT_FALSE(win_->isVisible());
  Click(41);
  ASSERT_TRUE(WaitUntil([&] { return win_->isVisible(); }, 10000));
  cFolderNode* lists = nullptr;
  {
    StoreLock lock;
    lists = FolderTree().FindNodeByPath(lists_);
  }
  ASSERT_NE(lists, nullptr);
  EXPECT_EQ(win_->SelectedNode(), lists);
}

TEST_F(NewMailNoticeTest, NoNoticeWhileTheWindowIsInFrontOrWhenTurnedOff) {
  const cNewMailNote note = Note();
  OptionsIni->WriteBool("Options", "NotifyNewMail", false);
  win_->NotifyNewMail(note);
  OptionsIni->WriteBool("Options", "NotifyNewMail", true);
  win_->show();
  win_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(win_.get()));
  win_->NotifyNewMail(note);
  QTest::qWait(300);
  EXPECT_TRUE(fake_.calls.empty());
  // The same notice goes out once the user is elsewhere.
  win_->hide();
  win_->NotifyNewMail(note);
  EXPECT_TRUE(WaitUntil([&] { return fake_.calls.size() == 1; }, 10000));
}

}  // namespace
}  // namespace qm

#include "new_mail_notice_test.moc"
