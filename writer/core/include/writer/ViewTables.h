// The views an executor fills in its host's panes: a whole view goes out as one compact
// one-line JSON document (view data), a view's tab is shown or removed by a value (view
// value), and a dropped program empties every view but "writer". Group and row names carry an
// ordinal in front of their caption, so that the byte order in which the host takes the
// members is the order meant; the host shows the caption alone. Without a host at the
// writer's owner nothing is sent and the thread's last error is E_INVALIDARG. The host's
// answers stop nothing, so none is returned.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "writer/CmdQueue.h"

namespace velmora {

// The value of a view-value event that adds the view's tab without selecting it.
constexpr uint32_t kViewTabShown = 1;

// "<ordinal> <caption>"; with width, the ordinal zero-padded to that many digits, so that
// numeric order and byte order agree.
std::string OrdinalName(int ordinal, std::string_view caption, int width = 0);

// WCOM_EVENT_VIEW_DATA with the view's name and the document as compact JSON.
void SendViewData(CCmdQueue* writer, const char* view, const Json::Value& document);
// WCOM_EVENT_VIEW_VALUE: low 16 bits nonzero show the tab (high 16 bits also select it), 0
// removes it.
void SendViewValue(CCmdQueue* writer, const char* view, uint32_t value);
// WCOM_EVENT_VIEW_DATA without a name or a document.
void SendViewClear(CCmdQueue* writer);

}  // namespace velmora
