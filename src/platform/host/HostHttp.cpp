/*
 * Sends a request through Qt's network manager and hands the reply to the callback from the event
 * loop, not from inside send(). Completion and timeout both end in the finished handler, where the
 * result is built. Status 0 stands for no usable answer, while an HTTP error such as 404 keeps its
 * status and body.
 */
#include "platform/host/HostHttp.h"

#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace vemble::plat::host {

HostHttp::HostHttp() = default;
HostHttp::~HostHttp() = default;

void HostHttp::send(HttpRequest request, std::function<void(HttpReply)> done) {
  QUrl url(QString::fromStdString(request.url), QUrl::StrictMode);
  QString scheme = url.scheme().toLower();
  if (!url.isValid() || url.host().isEmpty() || (scheme != "http" && scheme != "https")) {
    QTimer::singleShot(0, [done = std::move(done)] { done(HttpReply{}); });
    return;
  }
  if (!nam_) nam_ = std::make_unique<QNetworkAccessManager>();
  QNetworkRequest q(url);
  q.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                 QNetworkRequest::NoLessSafeRedirectPolicy);
  for (const auto& [name, value] : request.headers)
    q.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
  QByteArray body = request.body ? QByteArray::fromStdString(*request.body) : QByteArray();
  QNetworkReply* reply =
      nam_->sendCustomRequest(q, QByteArray::fromStdString(request.method), body);
  // The whole exchange has one limit, not only the silence between two packets.
  auto* timer = new QTimer(reply);
  timer->setSingleShot(true);
  // abort() makes the reply emit finished with OperationCanceledError, so a timeout takes the same
  // path as a normal end.
  QObject::connect(timer, &QTimer::timeout, reply, &QNetworkReply::abort);
  timer->start(static_cast<int>(request.timeoutSeconds * 1000));
  QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done = std::move(done)] {
    HttpReply out;
    QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // An aborted exchange may already have its status, but it still reports 0 because the body was
    // cut short.
    if (status.isValid() && reply->error() != QNetworkReply::OperationCanceledError)
      out.status = status.toInt();
    if (out.status != 0) out.body = reply->readAll().toStdString();
    // Deferred, since this runs inside the reply's own signal; the timer, its child, goes with it.
    reply->deleteLater();
    done(std::move(out));
  });
}

}  // namespace vemble::plat::host
