/*
 * Lets one copy of the program hold a lock and lets later copies send it an activation request.
 * The lock is a flock on a file, and the request travels over a local socket beside it. A later
 * copy calls AskToActivate, which sends one line with an optional token and waits for the
 * acknowledgement; the holder parses that line in OnRequestBytes, answers, and passes the token to
 * its handler. Acquire must succeed before Listen, because Listen removes the socket it finds.
 */
#include "console/SingleInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "PrivateFolder.h"
#include "platform/folders.h"

namespace velmora {

namespace {

constexpr char kRequest[] = "ACTIVATE";
constexpr char kAcknowledgement[] = "OK\n";
// A request is one short line; anything longer, or slower, is dropped.
constexpr qint64 kMaxRequestBytes = 512;
constexpr int kRequestTimeoutMs = 1000;
// Keeps a full request below kMaxRequestBytes: "ACTIVATE XDG_ACTIVATION_TOKEN=" is 30 bytes, so
// with 400 more and the newline it takes 431.
constexpr size_t kMaxTokenLength = 400;
constexpr const char* kTokenVariables[] = {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"};

bool IsTokenVariable(const std::string& name) {
  for (const char* variable : kTokenVariables) {
    if (name == variable) return true;
  }
  return false;
}

// Printable, without blanks: what a token may hold.
bool IsTokenText(const std::string& token) {
  if (token.empty() || token.size() > kMaxTokenLength) return false;
  for (const char c : token) {
    // Bytes from 0x80 up are refused too: as signed char they are negative, as unsigned they
    // exceed '~'.
    if (c <= ' ' || c > '~') return false;
  }
  return true;
}

std::string RequestLine(const ACTIVATION_TOKEN& token) {
  std::string line = kRequest;
  // An unusable token is left out, and the plain request still goes.
  if (IsTokenVariable(token.variable) && IsTokenText(token.token))
    line += ' ' + token.variable + '=' + token.token;
  return line + '\n';
}

// "ACTIVATE" or "ACTIVATE NAME=TOKEN"; false for anything else.
bool ParseRequest(const std::string& line, ACTIVATION_TOKEN& token) {
  if (line == kRequest) return true;
  const std::string prefix = std::string(kRequest) + ' ';
  if (line.rfind(prefix, 0) != 0) return false;
  const std::string assignment = line.substr(prefix.size());
  // The first '=' splits name and value, so a token may itself hold one.
  const size_t equals = assignment.find('=');
  if (equals == std::string::npos) return false;
  token.variable = assignment.substr(0, equals);
  token.token = assignment.substr(equals + 1);
  return IsTokenVariable(token.variable) && IsTokenText(token.token);
}

int ConnectTo(const std::string& socketPath) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path must fit with its terminator; a longer one is refused, not cut, since a cut path
  // would name another socket.
  if (socketPath.empty() || socketPath.size() >= sizeof address.sun_path) return -1;
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool SendAll(int fd, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a closed peer into an error return where SIGPIPE would by default end the
    // process.
    const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

bool WaitForAcknowledgement(int fd, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  // One deadline spans the rounds, so an answer that arrives as "O" and then "K\n" gets no extra
  // time.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  std::string received;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd entry{fd, POLLIN, 0};
    if (poll(&entry, 1, static_cast<int>(left)) <= 0) return false;
    char buffer[16];
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    received.append(buffer, static_cast<size_t>(n));
    if (received.size() >= std::strlen(kAcknowledgement)) return received.rfind(kAcknowledgement, 0) == 0;
  }
}

}  // namespace

std::string InstanceFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return PrivateTempFolder();
  const std::string folder = JoinPath(runtime, "Velmora");
  return MakePrivateFolder(folder) ? folder : std::string();
}

ACTIVATION_TOKEN StartActivationToken() {
  for (const char* variable : kTokenVariables) {
    const char* value = std::getenv(variable);
    if (value != nullptr && IsTokenText(value)) return {variable, value};
  }
  return {};
}

ActivateAnswer AskToActivate(const std::string& socketPath, const ACTIVATION_TOKEN& token, int timeoutMs) {
  const int fd = ConnectTo(socketPath);
  if (fd < 0) return ActivateAnswer::kNoListener;
  // From here a listener exists, so a failed send or a missing answer still gives kSent, not
  // kNoListener.
  ActivateAnswer answer = ActivateAnswer::kSent;
  if (SendAll(fd, RequestLine(token)) && WaitForAcknowledgement(fd, timeoutMs))
    answer = ActivateAnswer::kAcknowledged;
  close(fd);
  return answer;
}

CSingleInstance::CSingleInstance(std::string appName, std::string folder) {
  // With either part empty both paths stay empty, and Acquire and Listen then return false.
  if (folder.empty() || appName.empty()) return;
  m_strLockPath = JoinPath(folder, appName + ".lock");
  m_strSocketPath = JoinPath(folder, appName + ".sock");
}

CSingleInstance::~CSingleInstance() {
  // The server closes first, while the lock still keeps a new holder from setting up the same
  // socket path.
  StopListening();
  ReleaseLock();
}

bool CSingleInstance::Acquire() {
  if (m_nLockFd >= 0) return true;
  if (m_strLockPath.empty()) return false;
  const int fd = open(m_strLockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // The kernel drops this lock when the descriptor closes, even after a crash, so a lock file left
  // on disk blocks nobody. O_CLOEXEC above keeps programs started with exec from inheriting the
  // descriptor and with it the lock.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return false;
  }
  m_nLockFd = fd;
  return true;
}

void CSingleInstance::ReleaseLock() {
  if (m_nLockFd < 0) return;
  close(m_nLockFd);
  m_nLockFd = -1;
}

bool CSingleInstance::Listen(ActivateHandler onActivate) {
  if (m_pServer != nullptr) return true;
  if (!HoldsLock() || m_strSocketPath.empty()) return false;
  // Whoever left this socket behind no longer holds the lock: it is stale.
  QLocalServer::removeServer(QString::fromStdString(m_strSocketPath));
  auto* server = new QLocalServer(this);
  server->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server->listen(QString::fromStdString(m_strSocketPath))) {
    delete server;
    return false;
  }
  m_onActivate = std::move(onActivate);
  m_pServer = server;
  connect(server, &QLocalServer::newConnection, this, &CSingleInstance::OnConnection);
  return true;
}

void CSingleInstance::StopListening() {
  if (m_pServer == nullptr) return;
  m_pServer->close();
  delete m_pServer;
  m_pServer = nullptr;
  m_onActivate = nullptr;
}

bool CSingleInstance::IsListening() const { return m_pServer != nullptr && m_pServer->isListening(); }

void CSingleInstance::OnConnection() {
  while (QLocalSocket* connection = m_pServer->nextPendingConnection()) {
    connect(connection, &QLocalSocket::disconnected, connection, &QObject::deleteLater);
    connect(connection, &QLocalSocket::readyRead, this, [this, connection] { OnRequestBytes(connection); });
    // The connection is the timer's context, so the timeout is dropped if the socket is deleted
    // earlier.
    QTimer::singleShot(kRequestTimeoutMs, connection, [connection] { connection->abort(); });
  }
}

void CSingleInstance::OnRequestBytes(QLocalSocket* connection) {
  // A partial line waits for the next readyRead, up to the size limit.
  if (!connection->canReadLine()) {
    if (connection->bytesAvailable() > kMaxRequestBytes) connection->abort();
    return;
  }
  const std::string line = connection->readLine(kMaxRequestBytes).trimmed().toStdString();
  ACTIVATION_TOKEN token;
  if (!ParseRequest(line, token)) {
    connection->abort();
    return;
  }
  connection->write(kAcknowledgement);
  connection->flush();
  connection->disconnectFromServer();
  // Runs last so that a slow handler does not use up the sender's waiting time.
  if (m_onActivate) m_onActivate(token);
}

}  // namespace velmora
