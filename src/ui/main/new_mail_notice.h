#pragma once
// The desktop's notice of new mail: a balloon of the tray icon when a tray is
// there, else a notification through the desktop's notification service on
// the session bus. Clicking it reports the mailbox it named.
#include <QHash>
#include <QObject>
#include <QString>

class QSystemTrayIcon;

namespace qm {

class TNewMailNotice : public QObject {
  Q_OBJECT
 public:
  enum class Via { None, Tray, Bus };

  TNewMailNotice(QSystemTrayIcon* tray, QObject* parent);
  ~TNewMailNotice() override;

  // Shows the notice; returns where it went (Bus: asked for, the service
  // answers later or not at all).
  Via Show(const QString& title, const QString& body, const QString& mailbox_path);

 signals:
  void Clicked(const QString& mailbox_path);

 private slots:
  void ActionInvoked(uint id, const QString& action_key);
  void NotificationClosed(uint id, uint reason);

 private:
  bool ConnectBus();

  QSystemTrayIcon* tray_;
  QString tray_mailbox_;
  QString bus_name_;  // our own connection, made at the first notice
  bool bus_tried_ = false;
  bool bus_ok_ = false;
  QHash<uint, QString> shown_;  // notification id -> mailbox path
};

}  // namespace qm
