/*
 * Packs view updates into events on a writer's command queue. A JSON document travels as compact
 * text, a tab value as a plain number, and a null view name with the data event clears the views.
 */
#include "writer/ViewDocument.h"

#include <string>

#include "common/JsonHelpers.h"
#include "common/TextHelpers.h"
#include "platform/errors.h"

namespace velmora {

std::string OrdinalName(int ordinal, std::string_view caption, int width) {
  return FormatText("%0*d ", width, ordinal) + std::string(caption);
}

int SendViewDocument(CCmdQueue* writer, const char* viewName, const Json::Value& document) {
  if (writer == nullptr || viewName == nullptr) return InvalidArgument(0);
  const std::string text = JsonToCompactText(document);
  // The event carries only the address of the local text, so it is good no longer than this call.
  return writer->NotifyValue(WCOM_EVENT_VIEW_DATA, viewName, reinterpret_cast<intptr_t>(text.c_str()));
}

int ClearViews(CCmdQueue* writer) {
  if (writer == nullptr) return InvalidArgument(0);
  return writer->NotifyValue(WCOM_EVENT_VIEW_DATA, nullptr, 0);
}

int SetViewTab(CCmdQueue* writer, const char* viewName, uint32_t value) {
  if (writer == nullptr || viewName == nullptr) return InvalidArgument(0);
  return writer->NotifyValue(WCOM_EVENT_VIEW_VALUE, viewName, static_cast<intptr_t>(value));
}

}  // namespace velmora
