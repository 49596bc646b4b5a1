/*
 * Holds the data of one property or group together with its sub-items, and tells the owning list
 * when something changes. Changes to a name, description, value or enabled state ask for a redraw,
 * while new sub-items and expanding alter the rows and ask for a full layout. As long as m_pList
 * is null, changes are just stored.
 */
#include "platform/ui/kit/KitProp.h"

#include "platform/ui/kit/KitPropList.h"

namespace velmora {

CKitProp::CKitProp(const QString& groupName) : m_bGroup(true), m_name(groupName) {}

CKitProp::CKitProp(const QString& name, const QVariant& value, const QString& description, uintptr_t data,
                   const QString& editMask, const QString& editTemplate, const QString& validChars)
    : m_bGroup(false),
      m_name(name),
      m_value(value),
      m_original(value),
      m_description(description),
      m_data(data),
      m_mask(editMask),
      m_template(editTemplate),
      m_validChars(validChars) {}

CKitProp::~CKitProp() = default;

void CKitProp::SetName(const QString& name) {
  m_name = name;
  Redraw();
}

void CKitProp::SetDescription(const QString& description) {
  m_description = description;
  Redraw();
}

// Does not emit PropertyChanged; the list emits that itself after storing a user's edit in
// CommitValueText.
void CKitProp::SetValue(const QVariant& value) {
  m_value = value;
  Redraw();
}

void CKitProp::SetOriginalValue(const QVariant& value) {
  m_original = value;
  Redraw();
}

QString CKitProp::FormatValue() const { return m_value.toString(); }

void CKitProp::Enable(bool enable) {
  m_bEnabled = enable;
  Redraw();
}

bool CKitProp::AddOption(const QString& option, bool unique) {
  // The comparison is exact, so options that differ only in case both get in.
  if (unique && m_options.contains(option)) return false;
  m_options.append(option);
  return true;
}

void CKitProp::EnableSpinControl(bool enable, int min, int max) {
  m_bSpin = enable;
  m_nSpinMin = min;
  m_nSpinMax = max;
}

// Takes ownership of prop, which must not be deleted elsewhere or added twice.
void CKitProp::AddSubItem(CKitProp* prop) {
  prop->m_pParent = this;
  prop->SetOwnerList(m_pList);
  m_subItems.emplace_back(prop);
  if (m_pList != nullptr) m_pList->AdjustLayout();
}

CKitProp* CKitProp::GetSubItem(int index) const {
  return index >= 0 && index < GetSubItemsCount() ? m_subItems[static_cast<size_t>(index)].get() : nullptr;
}

void CKitProp::Expand(bool expand) {
  m_bExpanded = expand;
  if (m_pList != nullptr) m_pList->AdjustLayout();
}

void CKitProp::OnClickButton(const QPoint&) {
  if (m_pList != nullptr) m_pList->EditItem(this, true);
}

// Passes the list down the whole subtree, so sub-items added before their parent joined a list get
// it too.
void CKitProp::SetOwnerList(CKitPropList* list) {
  m_pList = list;
  for (const auto& sub : m_subItems) sub->SetOwnerList(list);
}

void CKitProp::Redraw() const {
  if (m_pList != nullptr) m_pList->RedrawProperty(this);
}

}  // namespace velmora
