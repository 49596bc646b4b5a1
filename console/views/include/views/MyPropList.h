// The program's property list: on every resize the open edit is committed and the name column
// takes a third of the width. Its command links send the command named by the owner.
#pragma once

#include <QString>

#include "platform/ui/kit/KitPropList.h"

namespace velmora {

class CMyPropList : public CKitPropList {
  Q_OBJECT

 public:
  using CKitPropList::CKitPropList;

  void SetCommandName(const QString& name) { m_commandName = name; }
  const QString& GetCommandName() const { return m_commandName; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QString m_commandName;
};

}  // namespace velmora
