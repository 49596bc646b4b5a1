/*
 * Stores indicator values in a linked list of layers sorted by indicator number, each layer
 * holding runs over the whole text. A fill works on the selected indicator, creates its layer on
 * first use and drops it once it holds nothing. Insertions and deletions must be passed on for
 * every text change, since they keep the layers and the covered length in step with the text.
 */
#include "model/decorationlist.h"

namespace velmora {

// A deletion can prune the closing 0 run, so one run left may still carry a value.
bool CDecoration::IsEmpty() const {
  return values.RunCount() == 1 && (values.ValueAt(0) == 0 || values.Length() == 0);
}

CDecorationList::~CDecorationList() {
  while (root_ != nullptr) {
    CDecoration* next = root_->next;
    delete root_;
    root_ = next;
  }
  current_ = nullptr;
}

CDecoration* CDecorationList::Find(int indicator) const {
  for (CDecoration* deco = root_; deco != nullptr; deco = deco->next) {
    if (deco->indicator == indicator) return deco;
  }
  return nullptr;
}

CDecoration* CDecorationList::AddIndicatorLayer(int indicator, int length) {
  activeIndicator_ = indicator;
  auto* added = new CDecoration(indicator);
  added->values.GrowAt(0, length);
  CDecoration* previous = nullptr;
  for (CDecoration* deco = root_; deco != nullptr && deco->indicator < indicator; deco = deco->next) {
    previous = deco;
  }
  // The reference stands for either the head or a next pointer, so both cases share one insertion.
  // Adding 5 to layers 2 and 8 changes the link of 2, and 5 then points to 8.
  CDecoration*& link = previous != nullptr ? previous->next : root_;
  added->next = link;
  link = added;
  return added;
}

void CDecorationList::Remove(int indicator) {
  for (CDecoration** link = &root_; *link != nullptr; link = &(*link)->next) {
    if ((*link)->indicator == indicator) {
      CDecoration* removed = *link;
      *link = removed->next;
      delete removed;
      break;
    }
  }
  // The cached layer may be the one just deleted, so it is forgotten; the next fill looks it up
  // again.
  current_ = nullptr;
}

void CDecorationList::RemoveEmpty() {
  for (CDecoration* deco = root_; deco != nullptr;) {
    // Read first, because Remove may delete this node.
    CDecoration* next = deco->next;
    if (deco->IsEmpty()) Remove(deco->indicator);
    deco = next;
  }
}

void CDecorationList::SelectIndicator(int indicator) {
  activeIndicator_ = indicator;
  current_ = Find(indicator);
  activeValue_ = 1;
}

void CDecorationList::SelectFillValue(int value) { activeValue_ = value == 0 ? 1 : value; }

bool CDecorationList::Fill(int& position, int value, int& fillLength) {
  if (current_ == nullptr) {
    current_ = Find(activeIndicator_);
    if (current_ == nullptr) current_ = AddIndicatorLayer(activeIndicator_, coveredLength_);
  }
  const bool changed = current_->values.Fill(position, value, fillLength);
  // A fill with 0 can wipe out the last value, and the layer then goes.
  if (current_->IsEmpty()) Remove(activeIndicator_);
  return changed;
}

void CDecorationList::GrowAt(int position, int insertLength) {
  coveredLength_ += insertLength;
  for (CDecoration* deco = root_; deco != nullptr; deco = deco->next)
    deco->values.GrowAt(position, insertLength);
}

void CDecorationList::DeleteRange(int position, int deleteLength) {
  coveredLength_ -= deleteLength;
  for (CDecoration* deco = root_; deco != nullptr; deco = deco->next) {
    deco->values.DeleteRange(position, deleteLength);
  }
  RemoveEmpty();
}

unsigned int CDecorationList::IndicatorMaskAt(int position) const {
  unsigned int mask = 0;
  for (CDecoration* deco = root_; deco != nullptr; deco = deco->next) {
    // Indicators 32 apart share a bit: 1 and 33 both set bit 1.
    if (deco->values.ValueAt(position) != 0) mask |= 1u << (deco->indicator & 31);
  }
  return mask;
}

int CDecorationList::ValueAt(int indicator, int position) const {
  const CDecoration* deco = Find(indicator);
  return deco != nullptr ? deco->values.ValueAt(position) : 0;
}

int CDecorationList::RunBeginOf(int indicator, int position) const {
  const CDecoration* deco = Find(indicator);
  // Without a layer, start and limit are both 0, an empty run.
  return deco != nullptr ? deco->values.RunBeginAt(position) : 0;
}

int CDecorationList::RunLimitOf(int indicator, int position) const {
  const CDecoration* deco = Find(indicator);
  return deco != nullptr ? deco->values.RunLimitAt(position) : 0;
}

}  // namespace velmora
