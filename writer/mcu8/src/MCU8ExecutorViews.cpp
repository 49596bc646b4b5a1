// The program and option views of both MCU8 executors.
#include <algorithm>
#include <optional>

#include "common/JsonHelpers.h"
#include "mcu8/MCU8ExecutorBase.h"
#include "mcu8/OptionViews.h"
#include "mcu8/ProgramView.h"
#include "writer/ViewDocument.h"

namespace velmora::mcu8v0 {

namespace {

// Version 1's pause before its views, so that the writer's own reports come first.
constexpr uint32_t kVersion1ViewPauseMs = 1000;

constexpr const char* kOptionViews[] = {"addrvalue", "codeoption", "userconfig", "rollcode"};

// Program data that is not an object counts as not hidden.
bool HidesData(const Json::Value& programData) {
  return programData.isObject() && JsonToInt64(programData["encryptshow"]) != 0;
}

}  // namespace

// The tabs are shown and the display states reset before any view is filled. The builders for the
// program, user configuration, rolling code and code option views take the buffer lock themselves,
// so they are called after the block that holds it.
void CMCU8ExecutorBase::NotifyViewsChanged() {
  CCmdQueue* writer = GetWriter();
  if (generation_ == MCU8_GENERATION::V1 && writer != nullptr && writer->GetOwner() != nullptr)
    static_cast<void>(writer->GetOwner()->WaitStop(kVersion1ViewPauseMs));
  for (const char* view : kOptionViews) static_cast<void>(SetViewTab(writer, view, kViewTabShown));
  {
    auto lock = BufferLock();
    const int hide = HidesData(context_->program.programData) ? 1 : 0;
    // The count is clamped because it bounds the index into displayStates_. Without a protocol it
    // is 0, and just the entries before the first chip are reset.
    const int chips =
        GetProtocol() != nullptr ? std::clamp(GetProtocol()->GetChipCount(), 0, BUFFER_CHIP_COUNT) : 0;
    for (int id = 0; id < chips + BUFFER_FIRST_CHIP; ++id)
      displayStates_[static_cast<size_t>(id)] = {hide, 0};
  }
  BuildProgramView();
  BuildChecksumView(0);
  BuildUserConfigView();
  BuildRollCodeView();
  BuildCodeOptionView();
}

// The document is made under the lock and sent after its release, so the lock is not held during
// the send. The other builders below work the same way.
void CMCU8ExecutorBase::BuildProgramView() {
  if (GetWriter() == nullptr) return;
  Json::Value document;
  {
    auto lock = BufferLock();
    document = ProgramViewDocument(generation_, *context_);
  }
  static_cast<void>(SendViewDocument(GetWriter(), "program", document));
}

// The checksum is optional and belongs to another view, "addrvalue", so it is sent on its own.
void CMCU8ExecutorBase::BuildUserConfigView() {
  USER_CONFIG_VIEW view;
  {
    auto lock = BufferLock();
    if (!context_->IsValid()) return;
    view = UserConfigViewDocuments(*context_);
  }
  if (view.checksum) static_cast<void>(SendViewDocument(GetWriter(), "addrvalue", *view.checksum));
  static_cast<void>(SendViewDocument(GetWriter(), "userconfig", view.userConfig));
}

// When no document comes back, nothing is sent and the view keeps what it shows.
void CMCU8ExecutorBase::BuildRollCodeView() {
  std::optional<Json::Value> document;
  {
    auto lock = BufferLock();
    if (!context_->IsValid()) return;
    document = RollCodeViewDocument(generation_, *context_);
  }
  if (document) static_cast<void>(SendViewDocument(GetWriter(), "rollcode", *document));
}

void CMCU8ExecutorBase::BuildCodeOptionView() {
  Json::Value document;
  {
    auto lock = BufferLock();
    if (!context_->IsValid()) return;
    document = CodeOptionViewDocument(generation_, *context_);
  }
  static_cast<void>(SendViewDocument(GetWriter(), "codeoption", document));
}

// The inner call needs its namespace, since this method hides the function of the same name. The
// view is rebuilt even if saving failed; the result tells the caller whether the table was
// remembered.
bool CMCU8ExecutorBase::SaveUserConfig(const USER_CFG_TABLE& table) {
  bool remembered = false;
  {
    auto lock = BufferLock();
    remembered = mcu8v0::SaveUserConfig(*context_, table);
  }
  BuildUserConfigView();
  return remembered;
}

// This is where rollCode_ takes over the state that later edits are tested against and restored
// from.
void CMCU8ExecutorBase::ReadRollCodeRecord() { static_cast<void>(ReadRollCodeNow(rollCode_)); }

}  // namespace velmora::mcu8v0
