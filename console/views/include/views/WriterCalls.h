// The one road of the main program and its views into the writer library, and how a failed
// request or a plain message reaches the operator: a running script's message receiver in the
// main dialog's command pane, else a warning box (tests may take the messages themselves).
#pragma once

#include <json/value.h>

#include <functional>
#include <string>

#include "velmora/WriterCommander.h"

namespace velmora {

// Sends the request as compact JSON text and parses the reply into reply: the library's
// result (1 or more is success), -49 and nothing sent while the library is executing a
// command (or the UI thread is already inside a library call), -34 for a reply that is not
// JSON. A null commander: E_INVALIDARG, 0.
[[nodiscard]] int CallWriter(IWriterCommander* commander, const Json::Value& request, Json::Value& reply,
                             bool async);

// True while the UI thread is inside a library call made through CallWriter; the main
// dialog's timers then leave their work for later.
bool IsInsideLibraryCall();

// The operator's text for a failed request: empty for a result of 1 or more; the reply's
// "errorMsg" when it has one; else the main program's text for 0, -45 and -49, or the writer
// error table's (possibly empty).
std::string FormatRequestError(int code, const Json::Value* reply);
// Shows FormatRequestError's text as ShowMessage does; nothing when it is empty.
void ShowRequestError(int code, const Json::Value* reply = nullptr);
// True for a request that ended without success and without a reason: the library tells every
// failure but one the operator abandoned in a dialog of its own. code is the request's result
// or its completion's "errorCode" (where a result of 0 reads as -33).
bool IsAbandonedRequest(int code, const Json::Value& reply);

class CCommandView;

// Where messages go instead of everything below (tests); an empty sink brings them back. The
// sink is called on the caller's thread.
using MessageSink = std::function<void(const std::string& text)>;
void SetMessageSink(MessageSink sink);
// The main dialog's command pane (null: none): while it runs a script that holds a message
// receiver, messages go to the receiver.
void SetMessagePane(CCommandView* pane);
// Nothing for a null or empty text; else the sink takes it (0), or the running script's
// receiver (0), or a warning box shows it (its result).
int ShowMessage(const char* text);
inline int ShowMessage(const std::string& text) { return ShowMessage(text.c_str()); }

}  // namespace velmora
