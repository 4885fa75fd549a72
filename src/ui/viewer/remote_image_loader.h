#pragma once
// Fetches the remote images of one message once the user allows it: http and
// https only (redirects too), no cookies, no referrer, no cache, a short
// time-out and caps on the size of each image and of the whole message.
// Deleting the loader stops what is still running.
#include <QObject>
#include <QUrl>
#include <string>

#include "platform/text_lines.h"

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace qm {

struct RemoteFetchLimits {
  int silence_ms = 10'000;      // no data for this long ends a fetch
  int message_ms = 30'000;      // everything still running after this stops
  qint64 image_bytes = 5 << 20;
  qint64 message_bytes = 25 << 20;
  int images = 200;             // references past these are not fetched
  int redirects = 5;
};

class TRemoteImageLoader : public QObject {
  Q_OBJECT
 public:
  explicit TRemoteImageLoader(QObject* parent = nullptr, const RemoteFetchLimits& limits = DefaultLimits());
  ~TRemoteImageLoader() override;

  // The limits of loaders made from now on; tests shorten them.
  static RemoteFetchLimits& DefaultLimits();

  // Starts fetching; ImageFetched for each that arrives whole, then Finished
  // once (also when nothing could be fetched at all).
  void Fetch(const StringList& urls);
  bool IsFinished() const { return running_ == 0 && started_; }
  int Failures() const { return failures_; }

 signals:
  void ImageFetched(const QString& url, const QByteArray& data);
  void Finished();

 private:
  void Start(const QUrl& url, const QString& key, int redirects);
  void Progress(QNetworkReply* reply, qint64 received);
  void Done(QNetworkReply* reply, const QString& key);
  void StopAll();

  RemoteFetchLimits limits_;
  QNetworkAccessManager* manager_;
  QTimer* deadline_;
  int running_ = 0;
  int failures_ = 0;
  qint64 received_ = 0;  // by every fetch of this message together
  bool started_ = false;
  bool finished_ = false;
  bool stopped_ = false;  // by the deadline or the cap of the message
};

}  // namespace qm
