// The one road of the main program and its views into the writer library, and how a failed
// request or a plain message reaches the operator: a running script's message receiver in
// the main dialog's command pane when it has one, else a warning box.
#pragma once

#include <json/value.h>

#include <string>

#include "velmora/WriterCommander.h"

namespace velmora {

class CCommandView;

// Sends the request as one line of compact JSON and parses the reply text into reply (which
// is cleared first): the library's result (1 or more is success; 1 for an accepted
// asynchronous request), -49 with nothing sent while the library executes a command or the
// UI thread is already inside a library call (a library dialog's nested loop), or -34 for a
// reply text that is not JSON. The reply text always goes back through FreeString. A null
// commander: E_INVALIDARG, 0.
[[nodiscard]] int CallWriter(IWriterCommander* commander, const Json::Value& request, Json::Value& reply,
                             bool async);

// True while the UI thread is inside a library call made through CallWriter; its timers then
// leave their work for later.
bool IsInsideLibraryCall();

// The operator's text for a failed request: empty for a result of 1 or more; the reply's
// "errorMsg" when it is not empty; else the main program's texts for 0, -45 and -49, or the
// writer error table's text (possibly empty).
std::string FormatRequestError(int code, const Json::Value* reply);
// FormatRequestError's text shown as ShowMessage shows texts; nothing when it is empty.
void ShowRequestError(int code, const Json::Value* reply);

// The main dialog's command pane (null: none). While it runs a script that holds a message
// receiver, messages go to the receiver instead of a box.
void SetMessagePane(CCommandView* pane);
// Nothing for a null or empty text (0). Otherwise the running script's receiver takes it
// (0), or a warning box shows it (the box's result).
int ShowMessage(const char* text);
inline int ShowMessage(const std::string& text) { return ShowMessage(text.c_str()); }

}  // namespace velmora
