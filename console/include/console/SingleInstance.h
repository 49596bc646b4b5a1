// How one user's starts of the program find each other: a lock file that the running copy
// holds for its whole life, and a local socket on which its window takes one short request to
// show itself. Both live in a folder only the user can enter and are named after the
// application's name, so a copy stored under another name keeps to itself.
#pragma once

#include <QObject>

#include <functional>
#include <string>

class QLocalServer;
class QLocalSocket;

namespace velmora {

// $XDG_RUNTIME_DIR/Velmora (made 0700, refused when it is a link or not the user's); the
// private temporary folder when XDG_RUNTIME_DIR is not set. Empty when neither is usable.
std::string InstanceFolder();

// What a start passes on to the running copy so its window may take the focus: the name of
// the variable that carried the token (XDG_ACTIVATION_TOKEN or DESKTOP_STARTUP_ID) and the
// token; both empty without one.
struct ACTIVATION_TOKEN {
  std::string variable;
  std::string token;
};
// The token this process was started with.
ACTIVATION_TOKEN StartActivationToken();

enum class ActivateAnswer {
  kNoListener,    // nobody listens: start-up goes on
  kSent,          // the request went out, the acknowledgement did not come in time
  kAcknowledged,  // the running copy took it
};
// Asks the copy listening at the socket to show itself, waiting at most timeoutMs for its
// acknowledgement.
ActivateAnswer AskToActivate(const std::string& socketPath, const ACTIVATION_TOKEN& token, int timeoutMs);

class CSingleInstance : public QObject {
  Q_OBJECT

 public:
  using ActivateHandler = std::function<void(const ACTIVATION_TOKEN& token)>;

  // Lock and socket named after appName in folder (empty: nothing is locked or heard).
  CSingleInstance(std::string appName, std::string folder);
  ~CSingleInstance() override;
  CSingleInstance(const CSingleInstance&) = delete;
  CSingleInstance& operator=(const CSingleInstance&) = delete;

  // Takes the lock: true when no other process holds it (this is the first copy); false
  // when one does, or when no lock file can be made.
  bool Acquire();
  bool HoldsLock() const { return m_nLockFd >= 0; }
  // Gives the lock up (once).
  void ReleaseLock();

  // Starts taking activation requests (only the lock's holder listens); false when the
  // socket cannot be made.
  bool Listen(ActivateHandler onActivate);
  void StopListening();
  bool IsListening() const;

  const std::string& LockPath() const { return m_strLockPath; }
  const std::string& SocketPath() const { return m_strSocketPath; }

 private:
  void OnConnection();
  void OnRequestBytes(QLocalSocket* connection);

  std::string m_strLockPath;
  std::string m_strSocketPath;
  int m_nLockFd = -1;
  QLocalServer* m_pServer = nullptr;
  ActivateHandler m_onActivate;
};

}  // namespace velmora
