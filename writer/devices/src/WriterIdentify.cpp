/*
 * Derives the writer type, 0 to 2, from an identify reply, or -1 when the reply is too short,
 * lacks its two leading marks or carries an unlisted code pair.
 */
#include "writer/WriterIdentify.h"

namespace velmora {

int IdentifiedWriterType(const uint8_t* reply, size_t count) {
  if (reply == nullptr || count < kIdentifyReplyMinimum || reply[0] != kReplySync || reply[1] != kReplyDone) {
    return -1;
  }
  for (int type = 0; type < 3; ++type) {
    if (reply[4] == kWriterTypeCodes[type][0] && reply[5] == kWriterTypeCodes[type][1]) return type;
  }
  return -1;
}

}  // namespace velmora
