// A document watcher that writes down what it is told, and can act from inside a
// notification the way an editor might.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "model/document.h"

namespace velmora {

// One record type serves all five notifications. The constructor sets the kind, and the fields
// that a kind does not use stay at zero or empty.
struct WatchedEvent {
  enum Kind { kChanged, kSavePoint, kReadOnly, kDeleting, kStyling };
  explicit WatchedEvent(Kind kind) : kind(kind) {}

  Kind kind;
  int flags = 0;
  int position = 0;
  int length = 0;
  int lineCountDelta = 0;
  // An owned copy, so a test can read it after the notification has returned.
  std::string text;
  // Tells a change without text from one whose text is empty.
  bool hasText = false;
  int line = 0;
  // The new fold level for a change; 1 or 0 for a save point reached or left.
  int value = 0;
};

class RecordingWatcher : public CSEDocWatcher {
 public:
  void ReadOnlyEditAttempted(CSEDocument* document, int) override {
    events.emplace_back(WatchedEvent::kReadOnly);
    // An empty std::function throws when called, hence the test before each hook.
    if (onReadOnly) onReadOnly(document);
  }
  void SavePointChanged(CSEDocument*, int, bool reached) override {
    WatchedEvent event(WatchedEvent::kSavePoint);
    event.value = reached ? 1 : 0;
    events.push_back(event);
  }
  void DocumentChanged(CSEDocument* document, CDocChange change, int) override {
    WatchedEvent event(WatchedEvent::kChanged);
    event.flags = change.changeFlags;
    event.position = change.position;
    event.length = change.length;
    event.lineCountDelta = change.lineCountDelta;
    event.hasText = change.text != nullptr;
    if (event.hasText) event.text.assign(change.text, change.length);
    event.line = change.line;
    event.value = change.newFoldLevel;
    events.push_back(event);
    // The record is stored before the hook runs, so the hook can count it. The hook may cause
    // further events that make the vector grow, so nothing here holds a reference into it.
    if (onChanged) onChanged(document, change);
  }
  void DocumentDeleting(CSEDocument*, int) override { events.emplace_back(WatchedEvent::kDeleting); }
  void StylingNeeded(CSEDocument* document, int, int position) override {
    WatchedEvent event(WatchedEvent::kStyling);
    event.position = position;
    events.push_back(event);
    if (onStyling) onStyling(document, position);
  }

  // The change records only, as their flags.
  std::vector<int> ChangeFlags() const {
    std::vector<int> flags;
    for (const WatchedEvent& event : events) {
      if (event.kind == WatchedEvent::kChanged) flags.push_back(event.flags);
    }
    return flags;
  }
  int Count(WatchedEvent::Kind kind) const {
    int count = 0;
    for (const WatchedEvent& event : events) count += event.kind == kind ? 1 : 0;
    return count;
  }

  // In order of arrival; a notification caused by a hook comes after the one that ran the hook.
  std::vector<WatchedEvent> events;
  std::function<void(CSEDocument*)> onReadOnly;
  std::function<void(CSEDocument*, const CDocChange&)> onChanged;
  std::function<void(CSEDocument*, int)> onStyling;
};

// A document on the heap, as the editors hold it, watched from the start.
class WatchedDocument {
 public:
  // The default, 65001, is UTF-8. The watcher is added last, so it hears nothing of the setup.
  explicit WatchedDocument(int codePage = 65001) : document(new CSEDocument) {
    document->AddRef();
    document->SetCodePage(codePage);
    document->AddWatcher(&watcher, 0);
  }
  ~WatchedDocument() {
    // Must come before Release, and while the watcher member still exists.
    document->RemoveWatcher(&watcher, 0);
    document->Release();
  }
  // A copy would release the document a second time and remove a watcher that had not been added.
  WatchedDocument(const WatchedDocument&) = delete;
  WatchedDocument& operator=(const WatchedDocument&) = delete;

  std::string Text() const {
    std::string text;
    // Reads through CharAt, so the place of the buffer's gap makes no difference.
    for (int i = 0; i < document->Length(); ++i) text += document->CharAt(i);
    return text;
  }
  void Insert(int position, const std::string& text) {
    // The length is passed along, so the text may hold zero bytes.
    document->InsertString(position, text.data(), static_cast<int>(text.size()));
  }

  CSEDocument* document;
  RecordingWatcher watcher;
};

}  // namespace velmora
