/*
 * Accepts loopback connections and gathers the bytes of each in a buffer of its own. Every arrival
 * parses that buffer again from the start, until the headers and the announced body are complete;
 * then the request is recorded and answered. The status and body are shared by all connections and
 * read at that moment, so a test sets them before the request completes. Nothing moves unless the
 * event loop runs.
 */
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vemble::test {

// A small HTTP/1.1 server on 127.0.0.1 for the real HTTP client: it records each request and
// answers it with the status and body set, or not at all. Runs on the main loop.
class LocalHttpServer {
 public:
  struct Request {
    std::string method, target;
    std::map<std::string, std::string> headers;  // names lower-cased
    std::string body;
  };

  LocalHttpServer() {
    // Port 0 lets the system pick a free port, which base() then reads back.
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
          buffer->append(s->readAll());
          serve(s, *buffer);
        });
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      }
    });
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(server_.serverPort()); }
  // Answers from now on (none: keeps every connection open without a word).
  void answer(std::optional<int> status, std::string body = {}) {
    status_ = status;
    body_ = std::move(body);
  }
  const std::vector<Request>& requests() const { return requests_; }

  // An address where nothing listens.
  static std::string refusingBase() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    // Read before close(), after which the server reports port 0.
    quint16 port = probe.serverPort();
    probe.close();
    return "http://127.0.0.1:" + std::to_string(port);
  }

 private:
  void serve(QTcpSocket* s, const QByteArray& buffer) {
    qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0) return;
    Request r;
    QList<QByteArray> lines = buffer.left(end).split('\n');
    QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    r.method = first.value(0).toStdString();
    r.target = first.value(1).toStdString();
    for (qsizetype i = 1; i < lines.size(); ++i) {
      qsizetype colon = lines[i].indexOf(':');
      if (colon < 0) continue;
      r.headers[lines[i].left(colon).trimmed().toLower().toStdString()] =
          lines[i].mid(colon + 1).trimmed().toStdString();
    }
    size_t length = r.headers.count("content-length") ? std::stoul(r.headers["content-length"]) : 0;
    // The 4 is the blank line's length. With end at 100 and a length of 20, 110 buffered bytes
    // hold 6 of the body, so this waits for more.
    if (static_cast<size_t>(buffer.size() - end - 4) < length) return;
    r.body = buffer.mid(end + 4, static_cast<qsizetype>(length)).toStdString();
    // Recorded before the status is looked at, so unanswered requests are listed too.
    requests_.push_back(r);
    if (!status_) return;
    std::string reply = "HTTP/1.1 " + std::to_string(*status_) + " X\r\nContent-Type: " +
                        "application/json\r\nContent-Length: " + std::to_string(body_.size()) +
                        "\r\nConnection: close\r\n\r\n" + body_;
    s->write(reply.data(), static_cast<qint64>(reply.size()));
    s->disconnectFromHost();
  }

  QTcpServer server_;
  std::optional<int> status_ = 200;
  std::string body_;
  std::vector<Request> requests_;
};

}  // namespace vemble::test
