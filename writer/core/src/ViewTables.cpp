/*
 * Sends view documents, values and clears as writer events, with no result for the caller. The
 * three senders go through one helper, which drops the event unless the writer's owner has a user
 * to receive it.
 */
#include "writer/ViewTables.h"

#include "common/JsonHelpers.h"
#include "common/TextHelpers.h"
#include "platform/errors.h"

namespace velmora {

namespace {

// The event when the writer's owner has a host to take it.
void Send(CCmdQueue* writer, int kind, const char* view, intptr_t value) {
  if (writer == nullptr || writer->GetOwner() == nullptr || writer->GetOwner()->GetUser() == nullptr)
    return InvalidArgument();
  static_cast<void>(writer->NotifyValue(kind, view, value));
}

}  // namespace

// The number is padded with zeros to the width: 7 with width 3 and caption "abc" gives "007 abc".
std::string OrdinalName(int ordinal, std::string_view caption, int width) {
  return FormatText("%0*d ", width, ordinal) + std::string(caption);
}

void SendViewData(CCmdQueue* writer, const char* view, const Json::Value& document) {
  if (view == nullptr) return InvalidArgument();
  const std::string text = JsonToCompactText(document);
  Send(writer, WCOM_EVENT_VIEW_DATA, view, reinterpret_cast<intptr_t>(text.c_str()));
}

void SendViewValue(CCmdQueue* writer, const char* view, uint32_t value) {
  if (view == nullptr) return InvalidArgument();
  Send(writer, WCOM_EVENT_VIEW_VALUE, view, static_cast<intptr_t>(value));
}

void SendViewClear(CCmdQueue* writer) { Send(writer, WCOM_EVENT_VIEW_DATA, nullptr, 0); }

}  // namespace velmora
