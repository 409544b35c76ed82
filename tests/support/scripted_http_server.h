#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

// An HTTP/1.1 server on 127.0.0.1 for the replies a real server would not
// give. Each request it receives is recorded and answered with the next
// queued response, or with the fallback when the queue is empty.
class ScriptedHttpServer : public QObject {
  Q_OBJECT

 public:
  using Headers = QList<QPair<QByteArray, QByteArray>>;

  struct Response {
    enum class Action {
      Reply,              // send status, headers and body, then close
      NeverAnswer,        // keep the connection open and say nothing (see answerHeld)
      CloseWithoutReply,  // close the connection at once
      Endless,            // send status and headers, then `body` over and over until the
                          // client closes; Content-Length only when `declaredLength` >= 0
      Trickle             // send status and headers, then `body` one byte per `intervalMs`
    };
    Action action = Action::Reply;
    int status = 200;
    Headers headers;  // besides Content-Length and Connection, which are always sent
    QByteArray body;
    qint64 declaredLength = -1;  // Endless: the Content-Length it claims, if any
    int intervalMs = 0;          // Trickle: the pause before each byte

    static Response json(int status, const QJsonValue &value);
    static Response text(int status, const QByteArray &body,
                         const QByteArray &contentType = "text/plain; charset=utf-8");
    static Response neverAnswer();
    static Response closeWithoutReply();
    // A redirect to `location` with a small JSON body.
    static Response redirect(int status, const QByteArray &location);
    // A JSON-looking body that never ends (64 KiB pieces of spaces after "[").
    static Response endless(qint64 declaredLength = -1);
    static Response trickle(const QByteArray &body, int intervalMs);
  };

  struct Request {
    QByteArray method;
    QByteArray path;  // the request target as sent
    Headers headers;  // in the order received, names as sent
    QByteArray body;

    // The value of the first header called `name` (any case); empty when absent.
    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
  };

  explicit ScriptedHttpServer(QObject *parent = nullptr);
  ~ScriptedHttpServer() override;

  bool isListening() const { return m_server.isListening(); }
  quint16 port() const { return m_server.serverPort(); }
  QString address() const;  // "127.0.0.1:PORT", a serverAddress setting

  void enqueue(const Response &response);
  // Used when the queue is empty; at first a 500 reply saying so.
  void setFallback(const Response &response) { m_fallback = response; }

  // Answers the oldest connection left without an answer by NeverAnswer;
  // false when there is none still open.
  bool answerHeld(const Response &response);

  const QList<Request> &requests() const { return m_requests; }
  // Body bytes handed to the sockets by Endless and Trickle replies so far.
  qint64 streamedBytes() const { return m_streamedBytes; }
  // Connections accepted so far.
  int connectionCount() const { return m_connections; }

  // "127.0.0.1:PORT" where nothing listens, so connections are refused.
  static QString refusingAddress();

 Q_SIGNALS:
  void requestReceived(const ScriptedHttpServer::Request &request);

 private:
  void onNewConnection();
  void onReadyRead(QTcpSocket *socket);
  void reply(QTcpSocket *socket, const Response &response);
  void stream(QTcpSocket *socket, const QByteArray &piece);

  QTcpServer m_server;
  QList<Response> m_queue;
  Response m_fallback;
  QList<Request> m_requests;
  QHash<QTcpSocket *, QByteArray> m_buffers;  // bytes received and not yet parsed
  QList<QPointer<QTcpSocket>> m_held;         // left without an answer, oldest first
  qint64 m_streamedBytes = 0;
  int m_connections = 0;
};
