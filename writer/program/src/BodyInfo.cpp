/*
 * Returns a body record to its defaults by assigning a default-constructed one.
 */
#include "program/BodyInfo.h"

namespace velmora {

void BODY_INFO::Reset() { *this = BODY_INFO(); }

}  // namespace velmora
