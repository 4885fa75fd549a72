/*
 * Fetches a message's remote images over HTTP or HTTPS within per-image, per-message, time and
 * redirect limits from RemoteFetchLimits. Fetch starts one request per URL up to limits_.images,
 * Start wires each reply to size checks, Progress totals the bytes across replies, and Done emits
 * ImageFetched, follows a redirect by starting again, or counts a failure. running_ counts the
 * replies in flight, and when it reaches zero Finished is emitted once, guarded by finished_.
 * StopAll runs on the message deadline or the byte limit and aborts the running replies, whose
 * finished signals then reach Done.
 */
#include "ui/viewer/remote_image_loader.h"

#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include "ui/widgets/qt_text.h"

namespace qm {

namespace {

// Images in mail are how senders see who read what: nothing is kept from
// one fetch for the next.
class TNoCookieJar : public QNetworkCookieJar {
 public:
  using QNetworkCookieJar::QNetworkCookieJar;
  // Sends no cookies and refuses every cookie offered.
  QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
  bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

bool IsWebUrl(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  // Only http or https with a host passes; file:, data: and host-less URLs are rejected, for
  // redirects as well.
  return url.isValid() && (scheme == "http" || scheme == "https") && !url.host().isEmpty();
}

// Names of dynamic properties kept on each reply: bytes counted so far and redirect hops taken.
constexpr const char* kReceived = "quillReceived";
constexpr const char* kRedirects = "quillRedirects";

}  // namespace

RemoteFetchLimits& TRemoteImageLoader::DefaultLimits() {
  static RemoteFetchLimits limits;
  return limits;
}

TRemoteImageLoader::TRemoteImageLoader(QObject* parent, const RemoteFetchLimits& limits)
    : QObject(parent), limits_(limits) {
  manager_ = new QNetworkAccessManager(this);
  manager_->setCookieJar(new TNoCookieJar(manager_));
  // Redirects are followed here, where their targets are checked.
  manager_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
  deadline_ = new QTimer(this);
  // A single-shot deadline for the whole message; when it fires, StopAll aborts whatever is still
  // running.
  deadline_->setSingleShot(true);
  connect(deadline_, &QTimer::timeout, this, &TRemoteImageLoader::StopAll);
}

TRemoteImageLoader::~TRemoteImageLoader() {
  // A reply aborted now must not call back into a loader half gone.
  for (QNetworkReply* reply : manager_->findChildren<QNetworkReply*>()) {
    disconnect(reply, nullptr, this, nullptr);
    reply->abort();
  }
}

void TRemoteImageLoader::Fetch(const StringList& urls) {
  started_ = true;
  int count = 0;
  for (const std::string& text : urls) {
    // Every URL counts, usable or not, so with images=2 the list [bad, good, good] starts only one
    // fetch.
    if (count++ >= limits_.images) break;
    const QUrl url(Q(text).trimmed());
    if (IsWebUrl(url)) {
      Start(url, Q(text), 0);
    } else {
      ++failures_;
    }
  }
  // No request went out (an empty list or every URL rejected), so Finished is posted instead of
  // waiting for replies.
  if (running_ == 0) {
    // Said after the caller has connected, as for a real fetch.
    QTimer::singleShot(0, this, [this] {
      if (!finished_) {
        finished_ = true;
        emit Finished();
      }
    });
    return;
  }
  deadline_->start(limits_.message_ms);
}

void TRemoteImageLoader::Start(const QUrl& url, const QString& key, int redirects) {
  QNetworkRequest request(url);
  // silence_ms aborts a reply that stays silent that long; images are neither read from nor saved
  // to a cache.
  request.setTransferTimeout(limits_.silence_ms);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
  request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
  request.setRawHeader("Accept", "image/*");
  QNetworkReply* reply = manager_->get(request);
  reply->setProperty(kRedirects, redirects);
  ++running_;
  connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    // An announced Content-Length over the per-image cap aborts the reply at once.
    if (length.isValid() && length.toLongLong() > limits_.image_bytes) reply->abort();
  });
  connect(reply, &QNetworkReply::downloadProgress, this,
          [this, reply](qint64 received, qint64) { Progress(reply, received); });
  connect(reply, &QNetworkReply::finished, this, [this, reply, key] { Done(reply, key); });
}

void TRemoteImageLoader::Progress(QNetworkReply* reply, qint64 received) {
  // Progress gives a running total per reply, so only the increase since the last report is added;
  // reports of 4000 then 9000 add 4000, then 5000.
  const qint64 before = reply->property(kReceived).toLongLong();
  reply->setProperty(kReceived, received);
  received_ += received - before;
  // Passing the message-wide cap stops every reply; passing the per-image cap aborts only this
  // one.
  if (received_ > limits_.message_bytes) {
    StopAll();
  } else if (received > limits_.image_bytes) {
    reply->abort();
  }
}

void TRemoteImageLoader::Done(QNetworkReply* reply, const QString& key) {
  // Decremented first; a redirect's Start increments it again, so running_ stays above zero across
  // the hop.
  --running_;
  reply->deleteLater();
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
  if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300) {
    const QByteArray data = reply->readAll();
    // The last data may come with the end, before any progress said so.
    Progress(reply, data.size());
    // Counted as a success only when both caps still hold after this final accounting.
    if (data.size() <= limits_.image_bytes && received_ <= limits_.message_bytes) {
      emit ImageFetched(key, data);
    } else {
      ++failures_;
    }
  } else if (reply->error() == QNetworkReply::NoError && target.isValid()) {
    // Never to a local file or any other kind of address, and not round
    // and round.
    const QUrl next = reply->url().resolved(target);
    // The hop count travels on the reply; with redirects=3, a fourth hop is counted as a failure.
    const int redirects = reply->property(kRedirects).toInt() + 1;
    // !stopped_ keeps a new request from undoing a stop.
    if (IsWebUrl(next) && redirects <= limits_.redirects && !stopped_) {
      Start(next, key, redirects);
    } else {
      ++failures_;
    }
  } else {
    ++failures_;
  }
  // Finished fires once, and the deadline is stopped so it cannot fire later.
  if (running_ == 0 && !finished_) {
    finished_ = true;
    deadline_->stop();
    emit Finished();
  }
}

void TRemoteImageLoader::StopAll() {
  // Aborted replies still emit finished, so Done counts them as failures and then emits Finished.
  stopped_ = true;
  for (QNetworkReply* reply : manager_->findChildren<QNetworkReply*>()) {
    if (reply->isRunning()) reply->abort();
  }
}

}  // namespace qm
