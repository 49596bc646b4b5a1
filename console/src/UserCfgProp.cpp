/*
 * Builds a CKitProp with an empty string as third argument.
 */
#include "console/UserCfgProp.h"

namespace velmora {

CUserCfgProp::CUserCfgProp(const QString& name, uintptr_t configId, const QVariant& value)
    : CKitProp(name, value, QString(), configId) {}

}  // namespace velmora
