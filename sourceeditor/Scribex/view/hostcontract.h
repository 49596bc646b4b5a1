// The host contract, both ways: the hook a host keeps in an editor window's user data sees
// every message first, and the editor reports to its parent by WM_NOTIFY and WM_COMMAND.
// Everything runs on the window's thread and is synchronous: the host may send the editor
// messages from inside a notification.
#pragma once

#include <functional>

#include "platform/ui/msg/winmsg.h"
#include "velmora/SourceEditor.h"

namespace velmora {

class CSEDocument;

// Runs the hook stored in the window's GWLP_USERDATA with the record (wParam, lParam, the
// editor's own procedure, handled 0). True when the hook set handled: result then holds its
// answer and the editor must not see the message. Without a hook, or when the hook leaves
// handled at 0 (its answer is dropped), false.
bool RunHostHook(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                 SourceEditorWindowProc defaultProcedure, LRESULT* result);

// WM_NOTIFY(controlId, the record) to the window's parent, hwndFrom and idFrom filled first.
// Nothing is sent without a parent.
void DeliverNotification(HWND window, int controlId, SourceEditorNotification& notification);
// WM_COMMAND(MAKEWPARAM(controlId, EDN_COMMAND_CHANGE), window) to the parent.
void ReportTextChange(HWND window, int controlId);
// WM_COMMAND with EDN_COMMAND_FOCUS_GAINED or EDN_COMMAND_FOCUS_LOST.
void ReportFocus(HWND window, int controlId, bool gained);

// The editor base's request for colours from first to last (a last below 0 or past the end
// is the end). Asks the host by EDN_RANGE_STYLING_REQUEST; when the host leaves the record's
// wParam at 0, the document counts the range as styled (so it is not asked for again); then
// EDN_RANGE_STYLING_DONE, and the document announces a style change over the range. Nothing
// happens while busy is set (a request raised while the host colours) or for an empty range.
void RequestRangeStyling(CSEDocument& document, int first, int last, int& busy,
                         const std::function<void(SourceEditorNotification&)>& deliver);

}  // namespace velmora
