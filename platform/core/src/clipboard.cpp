/*
 * Keeps one process-wide clipboard pointer, swapped atomically and not owned here, and an
 * in-memory clipboard whose text can be read or changed only between Open and Close but outlasts
 * Close.
 */
#include "platform/clipboard.h"

#include <atomic>

namespace velmora {

namespace {
std::atomic<IClipboard*> g_clipboard{nullptr};
}

IClipboard* SetClipboard(IClipboard* clipboard) { return g_clipboard.exchange(clipboard); }

IClipboard* GetClipboard() { return g_clipboard.load(); }

bool CMemoryClipboard::Open(HWND) {
  if (m_open) return false;
  m_open = true;
  return true;
}

void CMemoryClipboard::Close() { m_open = false; }

bool CMemoryClipboard::Empty() {
  if (!m_open) return false;
  m_hasText = false;
  m_text.clear();
  return true;
}

bool CMemoryClipboard::GetText(std::string& text) {
  // The flag tells stored empty text, which reads successfully as "", from no text.
  if (!m_open || !m_hasText) return false;
  text = m_text;
  return true;
}

bool CMemoryClipboard::SetText(std::string_view text) {
  if (!m_open) return false;
  m_text.assign(text);
  m_hasText = true;
  return true;
}

bool CMemoryClipboard::IsOpen() const { return m_open; }

}  // namespace velmora
