// Full-chip or page erase, and the reset pin's level as the chip description sets it (shown,
// not chosen). The chip's switches decide which erase buttons show and which is checked; the
// caller's mode, when it gives one, the preselection before them.
#pragma once

#include <QRadioButton>

#include <cstdint>

#include "platform/ui/kit/KitDialog.h"
#include "program/BodyInfo.h"

namespace velmora {

class CEraseConfig : public CKitDialog {
 public:
  // Erase choice 0, no mode.
  explicit CEraseConfig(const BODY_INFO& body, QWidget* parent = nullptr);
  // Erase choice 1; mode 1: page erase not offered, 0: page erase preselected.
  CEraseConfig(const BODY_INFO& body, int32_t mode, QWidget* parent = nullptr);

  static constexpr int32_t kNoMode = -1;

  // After IDOK: 1 full chip, 0 page erase; the reset level 1 low, 2 high, 3 not used.
  int32_t m_nEraseChoice;
  int32_t m_nResetLevel = 1;
  int32_t m_nMode;
  BODY_INFO m_body;

  QRadioButton* ChipEraseButton() const { return m_chipErase; }
  QRadioButton* PageEraseButton() const { return m_pageErase; }
  QRadioButton* LowButton() const { return m_low; }
  QRadioButton* HighButton() const { return m_high; }
  QRadioButton* UnusedButton() const { return m_unused; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  CEraseConfig(const BODY_INFO& body, int32_t eraseChoice, int32_t mode, QWidget* parent);

  QRadioButton* m_chipErase;
  QRadioButton* m_pageErase;
  QRadioButton* m_low;
  QRadioButton* m_high;
  QRadioButton* m_unused;
};

}  // namespace velmora
