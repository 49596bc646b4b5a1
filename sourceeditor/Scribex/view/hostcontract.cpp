/*
 * Links an editor window to its host by direct, synchronous calls. Incoming messages go to the
 * host's hook before the editor handles them; outgoing reports go to the window's parent, with the
 * control id in wParam. Range styling asks through the caller's deliver function, settles the
 * range in the document, and announces the change only after the host has had its turn.
 */
#include "view/hostcontract.h"

#include "model/document.h"
#include "model/seassert.h"
#include "platform/ui/msg/window.h"

namespace velmora {

bool RunHostHook(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                 SourceEditorWindowProc defaultProcedure, LRESULT* result) {
  const auto hook = reinterpret_cast<SourceEditorHookProc>(GetWindowLongPtr(window, GWLP_USERDATA));
  if (hook == nullptr) return false;
  SourceEditorHookInfo info{wParam, lParam, defaultProcedure, 0};
  const LRESULT answer = hook(window, message, wParam, &info);
  if (info.handled == 0) return false;
  if (result != nullptr) *result = answer;
  return true;
}

void DeliverNotification(HWND window, int controlId, SourceEditorNotification& notification) {
  notification.hwndFrom = window;
  notification.idFrom = static_cast<uintptr_t>(controlId);
  const HWND parent = GetParent(window);
  if (parent == nullptr) return;
  SendMessage(parent, WM_NOTIFY, static_cast<WPARAM>(controlId), reinterpret_cast<LPARAM>(&notification));
}

namespace {

void Command(HWND window, int controlId, UINT code) {
  const HWND parent = GetParent(window);
  if (parent == nullptr) return;
  SendMessage(parent, WM_COMMAND, MAKEWPARAM(controlId, static_cast<int>(code)),
              reinterpret_cast<LPARAM>(window));
}

}  // namespace

void ReportTextChange(HWND window, int controlId) { Command(window, controlId, EDN_COMMAND_CHANGE); }

void ReportFocus(HWND window, int controlId, bool gained) {
  Command(window, controlId, gained ? EDN_COMMAND_FOCUS_GAINED : EDN_COMMAND_FOCUS_LOST);
}

void RequestRangeStyling(CSEDocument& document, int first, int last, int& busy,
                         const std::function<void(SourceEditorNotification&)>& deliver) {
  if (busy != 0) return;
  busy = 1;
  const int length = document.Length();
  // With a length of 10 and first 4, a last of -1 or 25 becomes 9 and count 6. An empty document
  // gives last -1, so with first 0 the count is 0 and nothing is delivered.
  if (last < 0 || last >= length - 1) last = length - 1;
  const int count = last - first + 1;
  SE_ASSERT(count >= 0);
  SE_ASSERT(first + count <= length);
  if (count > 0 && first >= 0 && first + count <= length) {
    SourceEditorNotification request{};
    request.code = EDN_RANGE_STYLING_REQUEST;
    request.position = first;
    request.length = count;
    deliver(request);
    // Left unanswered, the range counts as styled, so the host is not asked for it again.
    if (request.wParam == 0) document.BeginStylingAt(first + count);
    SourceEditorNotification done{};
    done.code = EDN_RANGE_STYLING_DONE;
    done.position = first;
    done.length = count;
    deliver(done);
    // Announced after both notifications and while busy is still set, so a styling request raised
    // by whoever listens to the change returns at once.
    document.AnnounceChange(CDocChange(EDMOD_STYLE_CHANGED | EDMOD_BY_USER, first, count, 0, nullptr));
  }
  busy = 0;
}

}  // namespace velmora
