// Indicator values of a document: one run list per indicator number in use, kept in step
// with the text.
#pragma once

#include "model/runstyles.h"

namespace velmora {

class CDecoration {
 public:
  explicit CDecoration(int indicator) : indicator(indicator) {}

  // True when no position holds a value.
  bool IsEmpty() const;

  CDecoration* next = nullptr;
  CRunStyles values;
  int indicator;
};

class CDecorationList {
 public:
  CDecorationList() = default;
  ~CDecorationList();
  CDecorationList(const CDecorationList&) = delete;
  CDecorationList& operator=(const CDecorationList&) = delete;

  CDecoration* Find(int indicator) const;
  CDecoration* AddIndicatorLayer(int indicator, int length);
  void Remove(int indicator);
  void RemoveEmpty();

  void SelectIndicator(int indicator);
  // 0 is not a fill value: it stores 1.
  void SelectFillValue(int value);
  int ActiveIndicator() const { return activeIndicator_; }
  int ActiveValue() const { return activeValue_; }

  // Fills with value on the active indicator; position and fillLength come back trimmed to
  // the part that changed.
  bool Fill(int& position, int value, int& fillLength);
  void GrowAt(int position, int insertLength);
  void DeleteRange(int position, int deleteLength);

  // Bit (indicator & 31) for every indicator with a non-zero value at the position.
  unsigned int IndicatorMaskAt(int position) const;
  int ValueAt(int indicator, int position) const;
  int RunBeginOf(int indicator, int position) const;
  int RunLimitOf(int indicator, int position) const;

 private:
  CDecoration* root_ = nullptr;
  int activeIndicator_ = 0;
  int activeValue_ = 1;
  CDecoration* current_ = nullptr;
  int coveredLength_ = 0;
};

}  // namespace velmora
