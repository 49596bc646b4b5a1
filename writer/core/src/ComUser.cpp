/*
 * Hands out one shared user object, built on the first call.
 */
#include "writer/ComUser.h"

namespace velmora {

CComUser& CComUser::Instance() {
  static CComUser user;
  return user;
}

}  // namespace velmora
