/*
 * A test HTTP/1.1 server on loopback that answers each request from a queue of scripted responses.
 * onNewConnection gives each socket a byte buffer. onReadyRead accumulates bytes until the head
 * and the Content-Length body are complete, then records the request, takes the next queued
 * Response (or the fallback) and passes it to reply(). reply() can write a whole response and
 * close, stay silent while the socket waits in m_held for answerHeld(), close at once, or feed
 * body pieces through stream(), which counts the bytes. Removing a socket's buffer marks it as
 * answered, so each connection serves exactly one request.
 */
#include "scripted_http_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

namespace {
// Builds the status line and headers. Content-Length is left out when the length is negative, as
// for Endless without declaredLength, and Connection: close is always added. Example: head(404,
// {{"X","1"}}, 3) gives "HTTP/1.1 404 Scripted\r\nX: 1\r\nContent-Length: 3\r\nConnection:
// close\r\n\r\n".
QByteArray head(int status, const ScriptedHttpServer::Headers &headers, qint64 contentLength) {
  QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " Scripted\r\n";
  for (const auto &[name, value] : headers) head += name + ": " + value + "\r\n";
  if (contentLength >= 0) head += "Content-Length: " + QByteArray::number(contentLength) + "\r\n";
  head += "Connection: close\r\n\r\n";
  return head;
}
}  // namespace

ScriptedHttpServer::Response ScriptedHttpServer::Response::json(int status,
                                                                const QJsonValue &value) {
  QByteArray body;
  if (value.isObject()) {
    body = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
  } else if (value.isArray()) {
    body = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
  } else {
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    body = wrapped.mid(1, wrapped.size() - 2);
  }
  return text(status, body, "application/json; charset=utf-8");
}

ScriptedHttpServer::Response ScriptedHttpServer::Response::text(int status, const QByteArray &body,
                                                                const QByteArray &contentType) {
  Response response;
  response.status = status;
  response.headers = {{"Content-Type", contentType}};
  response.body = body;
  return response;
}

ScriptedHttpServer::Response ScriptedHttpServer::Response::neverAnswer() {
  Response response;
  response.action = Action::NeverAnswer;
  return response;
}

ScriptedHttpServer::Response ScriptedHttpServer::Response::closeWithoutReply() {
  Response response;
  response.action = Action::CloseWithoutReply;
  return response;
}

ScriptedHttpServer::Response ScriptedHttpServer::Response::redirect(int status,
                                                                    const QByteArray &location) {
  // The body is a success-looking JSON answer too, so a client that reads it instead of following
  // Location gets a token it should not use.
  Response response = text(status, R"({"jwt_token":"redirected-token","code":"success"})",
                           "application/json; charset=utf-8");
  response.headers.append({"Location", location});
  return response;
}

ScriptedHttpServer::Response ScriptedHttpServer::Response::endless(qint64 declaredLength) {
  Response response;
  response.action = Action::Endless;
  response.headers = {{"Content-Type", "application/json; charset=utf-8"}};
  // After the leading "[" written by reply(), the spaces stay valid JSON whitespace, but the array
  // is never closed.
  response.body = QByteArray(64 * 1024, ' ');
  response.declaredLength = declaredLength;
  return response;
}

ScriptedHttpServer::Response ScriptedHttpServer::Response::trickle(const QByteArray &body,
                                                                   int intervalMs) {
  // The head carries the full body length, so the client keeps waiting for every byte.
  Response response = text(200, body, "application/json; charset=utf-8");
  response.action = Action::Trickle;
  response.intervalMs = intervalMs;
  return response;
}

QByteArray ScriptedHttpServer::Request::header(const QByteArray &name) const {
  for (const auto &[key, value] : headers) {
    if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
  }
  return {};
}

bool ScriptedHttpServer::Request::hasHeader(const QByteArray &name) const {
  for (const auto &header : headers) {
    if (header.first.compare(name, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

ScriptedHttpServer::ScriptedHttpServer(QObject *parent)
    : QObject(parent), m_fallback(Response::text(500, "no scripted response left")) {
  connect(&m_server, &QTcpServer::newConnection, this, &ScriptedHttpServer::onNewConnection);
  // Port 0 picks a free port; a failure to listen shows through isListening().
  m_server.listen(QHostAddress::LocalHost, 0);
}

ScriptedHttpServer::~ScriptedHttpServer() {
  // The sockets are children of m_server, which outlives the members their
  // handlers use; cut them loose first.
  const auto sockets = m_server.findChildren<QTcpSocket *>();
  for (QTcpSocket *socket : sockets) {
    // After this, no disconnected or bytesWritten handler of these sockets can run against a
    // half-destroyed server.
    socket->disconnect(this);
    delete socket;
  }
}

QString ScriptedHttpServer::address() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }

void ScriptedHttpServer::enqueue(const Response &response) { m_queue.append(response); }

QString ScriptedHttpServer::refusingAddress() {
  // A port just released by a listener is free; nothing else of ours binds it.
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  const quint16 port = probe.serverPort();
  // Closing releases the port, so connections to it are refused.
  probe.close();
  return QStringLiteral("127.0.0.1:%1").arg(port);
}

void ScriptedHttpServer::onNewConnection() {
  while (QTcpSocket *socket = m_server.nextPendingConnection()) {
    ++m_connections;
    // An entry in m_buffers means the socket's request has not been answered yet.
    m_buffers.insert(socket, {});
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
      m_buffers.remove(socket);
      // deleteLater, because this runs inside the socket's own signal.
      socket->deleteLater();
    });
  }
}

void ScriptedHttpServer::onReadyRead(QTcpSocket *socket) {
  const auto buffer = m_buffers.find(socket);
  if (buffer == m_buffers.end()) {  // answered or silenced: ignore whatever else comes
    socket->readAll();
    return;
  }
  buffer->append(socket->readAll());

  const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
  // The head is not complete yet, so wait for the next readyRead.
  if (headerEnd < 0) return;
  // Lines are split on '\n' and later trimmed, which drops the '\r' of each "\r\n".
  const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
  const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
  // A request line with fewer than two words, such as an empty one, cannot give a method and a
  // path, so the connection is dropped.
  if (requestLine.size() < 2) {
    socket->abort();
    return;
  }
  Request request;
  request.method = requestLine[0];
  request.path = requestLine[1];
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QByteArray line = lines[i].trimmed();
    const qsizetype colon = line.indexOf(':');
    if (colon > 0)
      request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
  }
  // A missing or non-numeric Content-Length gives 0, which means no body. Example: with headerEnd
  // 100 and Content-Length 20, the buffer needs 124 bytes.
  const qsizetype length = request.header("Content-Length").toLongLong();
  const qsizetype bodyStart = headerEnd + 4;
  if (buffer->size() < bodyStart + length) return;  // the rest of the body is on its way
  request.body = buffer->mid(bodyStart, length);

  m_buffers.erase(buffer);  // one request per connection: we always close after it
  m_requests.append(request);
  const Response response = m_queue.isEmpty() ? m_fallback : m_queue.takeFirst();
  // The socket is kept before reply() so that answerHeld() can answer it later. QPointer becomes
  // null if the socket is deleted meanwhile.
  if (response.action == Response::Action::NeverAnswer) m_held.append(socket);
  reply(socket, response);
  // Emitted after the request is recorded and the reply started, so listeners already see both.
  Q_EMIT requestReceived(request);
}

bool ScriptedHttpServer::answerHeld(const Response &response) {
  while (!m_held.isEmpty()) {
    // Sockets that are gone or no longer connected are dropped from the list on the way to the
    // oldest open one.
    const QPointer<QTcpSocket> socket = m_held.takeFirst();
    if (socket && socket->state() == QAbstractSocket::ConnectedState) {
      reply(socket, response);
      return true;
    }
  }
  return false;
}

void ScriptedHttpServer::reply(QTcpSocket *socket, const Response &response) {
  switch (response.action) {
    case Response::Action::NeverAnswer:
      return;
    case Response::Action::CloseWithoutReply:
      socket->disconnectFromHost();
      return;
    case Response::Action::Reply:
      socket->write(head(response.status, response.headers, response.body.size()) + response.body);
      socket->disconnectFromHost();  // closes once everything is written
      return;
    case Response::Action::Endless: {
      // The "[" makes the body start like a JSON array.
      socket->write(head(response.status, response.headers, response.declaredLength) + "[");
      // Keep a few pieces queued; more whenever they drain, until the client closes.
      const QByteArray piece = response.body;
      // The handler lives in the socket's context, so it goes away with the socket. With a 64 KiB
      // piece, it refills whenever less than 128 KiB is still waiting to be written.
      connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket, piece] {
        if (socket->bytesToWrite() < 2 * piece.size()) stream(socket, piece);
      });
      // Primes the socket with four pieces, 256 KiB for the default piece.
      for (int i = 0; i < 4; ++i) stream(socket, piece);
      return;
    }
    case Response::Action::Trickle: {
      socket->write(head(response.status, response.headers, response.body.size()));
      // The timer is a child of the socket, so it is deleted with it.
      auto *timer = new QTimer(socket);
      // A shared counter, because the lambda's captured copies are const; it holds the index of
      // the next byte to send.
      auto next = std::make_shared<qsizetype>(0);
      connect(timer, &QTimer::timeout, socket, [this, socket, timer, next, body = response.body] {
        // One tick after the last byte, the timer stops and the connection closes. A 5-byte body
        // at 10 ms therefore closes after about 60 ms.
        if (*next >= body.size()) {
          timer->stop();
          socket->disconnectFromHost();
          return;
        }
        stream(socket, body.mid((*next)++, 1));
      });
      timer->start(response.intervalMs);
      return;
    }
  }
}

void ScriptedHttpServer::stream(QTcpSocket *socket, const QByteArray &piece) {
  // Nothing is written, or counted, once the client has gone.
  if (socket->state() != QAbstractSocket::ConnectedState) return;
  socket->write(piece);
  m_streamedBytes += piece.size();
}
