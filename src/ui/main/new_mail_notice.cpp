/*
 * Shows new-mail notices, either as a balloon of the tray icon or as a desktop notification sent
 * over a private session-bus connection, and turns a click on either back into the mailbox path it
 * named. Show picks the tray while the icon is visible and a tray exists. Otherwise ConnectBus
 * opens the connection once, at the first bus notice, and a failure is kept, so later notices
 * return None without retrying. Bus notices are tracked by the id the service sends back.
 * ActionInvoked and NotificationClosed both drop that entry, so a bus notice reports a click at
 * most once.
 */
#include "ui/main/new_mail_notice.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QSystemTrayIcon>
#include <QVariantMap>

namespace qm {

namespace {

const char* const kService = "org.freedesktop.Notifications";
const char* const kPath = "/org/freedesktop/Notifications";
const char* const kInterface = "org.freedesktop.Notifications";

}  // namespace

// Only the mailbox of the latest tray balloon is kept, so a click reports that one. Nothing is
// emitted before a first balloon sets it.
TNewMailNotice::TNewMailNotice(QSystemTrayIcon* tray, QObject* parent) : QObject(parent), tray_(tray) {
  if (tray_)
    connect(tray_, &QSystemTrayIcon::messageClicked, this, [this] {
      if (!tray_mailbox_.isEmpty()) emit Clicked(tray_mailbox_);
    });
}

TNewMailNotice::~TNewMailNotice() {
  // The connection only stays registered when it connected; a failed one was already removed in
  // ConnectBus.
  if (bus_ok_) QDBusConnection::disconnectFromBus(bus_name_);
}

bool TNewMailNotice::ConnectBus() {
  // Tries once: every later call returns the first outcome.
  if (bus_tried_) return bus_ok_;
  bus_tried_ = true;
  // A connection of our own, made when the first notice goes out.
  bus_name_ = QString("quillmar-notice-%1").arg(reinterpret_cast<quintptr>(this));
  // The bus library keeps the first session address it saw, so a set
  // address is passed on as it is now.
  const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
  QDBusConnection bus = address.isEmpty() ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, bus_name_)
                                          : QDBusConnection::connectToBus(address, bus_name_);
  bus_ok_ = bus.isConnected();
  if (!bus_ok_) {
    // A failed connection is still registered under bus_name_, so it is removed to free the name.
    QDBusConnection::disconnectFromBus(bus_name_);
    return false;
  }
  // An empty service matches these signals from any sender on the notification path.
  bus.connect(QString(), kPath, kInterface, "ActionInvoked", this, SLOT(ActionInvoked(uint,QString)));
  bus.connect(QString(), kPath, kInterface, "NotificationClosed", this, SLOT(NotificationClosed(uint,uint)));
  return true;
}

TNewMailNotice::Via TNewMailNotice::Show(const QString& title, const QString& body, const QString& mailbox_path) {
  if (tray_ && tray_->isVisible() && QSystemTrayIcon::isSystemTrayAvailable()) {
    tray_mailbox_ = mailbox_path;
    tray_->showMessage(title, body, QSystemTrayIcon::Information);
    return Via::Tray;
  }
  if (!ConnectBus()) return Via::None;
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Notify");
  QVariantMap hints;
  hints.insert("category", QString("email.arrived"));
  hints.insert("desktop-entry", QString("torvane-quillmar"));
  // The service may read the body as markup; addresses have angle brackets.
  call << QString("Torvane Quillmar") << uint(0) << QString("mail-unread") << title << body.toHtmlEscaped()
       << QStringList{"default", "Show"} << hints << int(-1);
  // The call is asynchronous, so Show never blocks on the service. The id is recorded only on a
  // successful reply, so a click that comes before the reply is ignored.
  auto* watcher = new QDBusPendingCallWatcher(QDBusConnection(bus_name_).asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, mailbox_path] {
    QDBusPendingReply<uint> reply = *watcher;
    if (!reply.isError()) shown_.insert(reply.value(), mailbox_path);
    watcher->deleteLater();
  });
  return Via::Bus;
}

void TNewMailNotice::ActionInvoked(uint id, const QString& action_key) {
  auto it = shown_.find(id);
  // Only the "default" action counts, which is the key given to the single "Show" action above.
  if (it == shown_.end() || action_key != "default") return;
  QString path = it.value();
  shown_.erase(it);
  emit Clicked(path);
}

// Closing for any reason forgets the id, so a later action for it is ignored.
void TNewMailNotice::NotificationClosed(uint id, uint) { shown_.remove(id); }

}  // namespace qm
