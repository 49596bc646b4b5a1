// The large script log the editor's benchmarks work on: 64 MiB in 800,000 lines of 82 or 83
// random letters and an LF; every 80th line holds "needle" (10,000 hits).
#pragma once

#include <random>
#include <string>

#include "model/document.h"

namespace velmora {

constexpr int kLargeTextBytes = 64 << 20;
constexpr int kLargeTextLines = 800000;
constexpr int kLargeTextHits = 10000;

inline std::string MakeLargeText() {
  const int longLines = kLargeTextBytes - kLargeTextLines * 83;
  std::string text;
  text.reserve(kLargeTextBytes);
  std::mt19937 rng(7);
  for (int line = 0; line < kLargeTextLines; ++line) {
    const int length = line < longLines ? 83 : 82;
    const size_t start = text.size();
    for (int i = 0; i < length; ++i) text += static_cast<char>('a' + rng() % 26);
    if (line % (kLargeTextLines / kLargeTextHits) == 0) text.replace(start + 10, 6, "needle");
    text += '\n';
  }
  return text;
}

// The text as a held document with room for growth, loaded without an undo step.
inline CSEDocument* LoadLargeDocument(const std::string& text) {
  auto* document = new CSEDocument();
  document->AddRef();
  document->Buffer().Allocate(static_cast<int>(text.size()) + (1 << 20));
  document->Buffer().SwitchUndoCollection(false);
  document->InsertString(0, text.data(), static_cast<int>(text.size()));
  document->Buffer().SwitchUndoCollection(true);
  return document;
}

}  // namespace velmora
