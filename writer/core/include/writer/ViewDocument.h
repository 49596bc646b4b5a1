// The views an executor fills in the host's panes: a whole view goes out as one compact JSON
// document, a tab is shown or removed by a value, and a dropped program clears every view but
// "writer". The host copies what it is given during the call; its answer stops nothing. Group
// and row names carry an ordinal in front of their caption, so that the byte order in which the
// host takes the members is the order meant; the host shows the caption alone.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "writer/CmdQueue.h"

namespace velmora {

// The view-value that adds the view's tab without selecting it.
constexpr uint32_t kViewTabShown = 1;

// "<ordinal> <caption>"; with width, the ordinal zero-padded to that many digits, so that
// numeric order and byte order agree.
std::string OrdinalName(int ordinal, std::string_view caption, int width = 0);

// The document as the view's whole content: 1 when the host had it, 0 when the writer's
// owner has no host (E_INVALIDARG) or the host refused it.
[[nodiscard]] int SendViewDocument(CCmdQueue* writer, const char* viewName, const Json::Value& document);
// Every view but "writer" emptied: the view-data event without a name or a document.
[[nodiscard]] int ClearViews(CCmdQueue* writer);
// Low 16 bits nonzero: the view's tab shown (high 16 bits nonzero: also selected); 0: removed.
[[nodiscard]] int SetViewTab(CCmdQueue* writer, const char* viewName, uint32_t value);

}  // namespace velmora
