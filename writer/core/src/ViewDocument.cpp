#include "writer/ViewDocument.h"

#include <string>

#include "common/JsonHelpers.h"
#include "platform/errors.h"

namespace velmora {

int SendViewDocument(CCmdQueue* writer, const char* viewName, const Json::Value& document) {
  if (writer == nullptr || viewName == nullptr) return InvalidArgument(0);
  const std::string text = JsonToCompactText(document);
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
