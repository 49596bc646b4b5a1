// The output pane (control 1003), first form: a read-only text pane that appends each message
// as given and keeps the end in view.
#pragma once

#include <QWidget>

class QPlainTextEdit;

namespace velmora {

class COutputView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kControlId = 1003;

  explicit COutputView(QWidget* parent = nullptr);

  // A visible child of parent; owner hears the pane (the main dialog).
  bool Create(QWidget* parent, QObject* owner);
  QObject* Owner() const { return m_pOwner; }

  // Appends the text (line feeds included) and shows the end. From any thread: a call off
  // the UI thread is carried there and waited for.
  void AppendText(const char* text);

  void SetReadOnly(bool readOnly);
  bool IsReadOnly() const;
  void ClearAll();
  QString Text() const;

 private:
  void AppendOnUiThread(const QString& text);

  QObject* m_pOwner = nullptr;
  QPlainTextEdit* m_pText;
};

}  // namespace velmora
