// One row of the kit's property list: a group of rows, or an item with a name, a value, a
// description and a property id. Items edit as text (with the masked edit's mask, template
// and valid characters), pick from an option list, or step through a spin range.
#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <vector>

namespace velmora {

class CKitPropList;

class CKitProp {
 public:
  // A group.
  explicit CKitProp(const QString& groupName);
  // An item. The value's type stays: an integer value takes only integers.
  CKitProp(const QString& name, const QVariant& value, const QString& description = {}, uintptr_t data = 0,
           const QString& editMask = {}, const QString& editTemplate = {}, const QString& validChars = {});
  virtual ~CKitProp();
  CKitProp(const CKitProp&) = delete;
  CKitProp& operator=(const CKitProp&) = delete;

  bool IsGroup() const { return m_bGroup; }
  const QString& GetName() const { return m_name; }
  void SetName(const QString& name);
  const QString& GetDescription() const { return m_description; }
  void SetDescription(const QString& description);
  // The property id.
  uintptr_t GetData() const { return m_data; }
  void SetData(uintptr_t data) { m_data = data; }

  const QVariant& GetValue() const { return m_value; }
  void SetValue(const QVariant& value);
  const QVariant& GetOriginalValue() const { return m_original; }
  void SetOriginalValue(const QVariant& value);
  bool IsModified() const { return !m_bGroup && m_value != m_original; }
  QString FormatValue() const;

  const QString& GetEditMask() const { return m_mask; }
  const QString& GetEditTemplate() const { return m_template; }
  const QString& GetValidChars() const { return m_validChars; }

  // Off: the value cannot be typed; options and spin steps can still be picked.
  void AllowEdit(bool allow = true) { m_bAllowEdit = allow; }
  bool IsAllowEdit() const { return m_bAllowEdit; }
  // Off: the row is greyed and cannot be changed at all.
  void Enable(bool enable = true);
  bool IsEnabled() const { return m_bEnabled; }

  // Returns false when unique is asked and the option is already there.
  bool AddOption(const QString& option, bool unique = true);
  void RemoveAllOptions() { m_options.clear(); }
  const QStringList& GetOptions() const { return m_options; }

  void EnableSpinControl(bool enable, int min, int max);
  bool HasSpin() const { return m_bSpin; }
  int GetSpinMin() const { return m_nSpinMin; }
  int GetSpinMax() const { return m_nSpinMax; }

  // Takes ownership. Groups and items alike can hold sub-items.
  void AddSubItem(CKitProp* prop);
  int GetSubItemsCount() const { return static_cast<int>(m_subItems.size()); }
  CKitProp* GetSubItem(int index) const;
  CKitProp* GetParent() const { return m_pParent; }
  void Expand(bool expand = true);
  bool IsExpanded() const { return m_bExpanded; }

  CKitPropList* GetOwnerList() const { return m_pList; }

  // A button at the right of the value; by default the drop-down of an option list.
  virtual bool HasButton() const { return !m_options.isEmpty(); }
  // The button was clicked at point (list coordinates); by default drops the options down.
  virtual void OnClickButton(const QPoint& point);

 private:
  friend class CKitPropList;
  void SetOwnerList(CKitPropList* list);
  void Redraw() const;

  bool m_bGroup;
  QString m_name;
  QVariant m_value;
  QVariant m_original;
  QString m_description;
  uintptr_t m_data = 0;
  QString m_mask;
  QString m_template;
  QString m_validChars;
  bool m_bAllowEdit = true;
  bool m_bEnabled = true;
  bool m_bExpanded = true;
  QStringList m_options;
  bool m_bSpin = false;
  int m_nSpinMin = 0;
  int m_nSpinMax = 0;
  std::vector<std::unique_ptr<CKitProp>> m_subItems;
  CKitProp* m_pParent = nullptr;
  CKitPropList* m_pList = nullptr;
};

}  // namespace velmora
