// A plain choice from a sorted drop-down list, with a hexadecimal start-address edit: the writer
// library's "SelectChip" (the body and start address of a program file without header).
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>

namespace velmora {

class CChoiceListDlg : public QDialog {
 public:
  struct SETUP {
    QString title;
    QString prompt;
    QStringList items;
    QString okText;
    bool askStartAddress = false;
  };

  explicit CChoiceListDlg(const SETUP& setup, QWidget* parent = nullptr);

  QString Choice() const { return m_list->currentText(); }
  QString StartAddress() const { return m_start != nullptr ? m_start->text() : QString(); }
  QComboBox* List() const { return m_list; }
  QLineEdit* StartEdit() const { return m_start; }
  QPushButton* OkButton() const { return m_ok; }

  // Closes with Accepted unless the start address is empty or not a multiple of 4, which the
  // operator is told while the dialog stays open.
  void accept() override;

 private:
  QComboBox* m_list;
  QLineEdit* m_start = nullptr;
  QPushButton* m_ok;
};

}  // namespace velmora
