// "writer.download": the erase settings asked before the command is queued.
#include "mcu8v1/MCU8Executor_V1.h"
#include "platform/prompt.h"
#include "program/ChipGroups.h"
#include "writer/LibraryDialogs.h"

namespace velmora::mcu8v1 {

namespace {

// The package's erase modes: the default, and the one the dialog's erase choice 1 selects.
constexpr uint8_t kChosenErase = 2;
constexpr uint8_t kDefaultErase = 3;
constexpr uint8_t kDefaultResetLevel = 1;

// The dialog's form and page-erase offer that the chip asks for.
enum class ERASE_FORM { kNone, kFirst, kKind1, kKind0 };

ERASE_FORM EraseForm(const BODY_INFO& body) {
  if (body.ChipType != 32 && !InChipGroup(ChipGroup::SERIES_V1_ERASE, body)) return ERASE_FORM::kNone;
  if (body.EraseDialogType == 3 || InChipGroup(ChipGroup::MODELS_V1_ERASE_NONE, body))
    return ERASE_FORM::kNone;
  if (body.EraseDialogType == 1 || InChipGroup(ChipGroup::MODELS_V1_ERASE_KIND1, body))
    return ERASE_FORM::kKind1;
  if (body.EraseDialogType == 0 || InChipGroup(ChipGroup::MODELS_V1_ERASE_KIND0, body))
    return ERASE_FORM::kKind0;
  return ERASE_FORM::kFirst;
}

}  // namespace

int CMCU8Executor_V1::AskEraseSettings() {
  auto lock = BufferLock();
  if (!ctx_.IsValid()) return 0;
  ctx_.packageFlags[0] = kDefaultErase;
  ctx_.packageFlags[2] = kDefaultResetLevel;
  const ERASE_FORM form = EraseForm(ctx_.bodyInfo);
  if (form == ERASE_FORM::kNone) return 1;
  ERASE_CONFIG config(form == ERASE_FORM::kKind1   ? 1
                      : form == ERASE_FORM::kKind0 ? 0
                                                   : ERASE_CONFIG::kNoMode);
  const BODY_INFO body = ctx_.bodyInfo;
  lock.unlock();
  if (RunEraseConfig(body, config) != IDOK) return 0;
  lock.lock();
  const bool fullOnly = form == ERASE_FORM::kKind0 && InChipGroup(ChipGroup::MODELS_V1_ERASE_FULL, body);
  ctx_.packageFlags[0] = !fullOnly && config.eraseChoice == 1 ? kChosenErase : kDefaultErase;
  ctx_.packageFlags[2] = static_cast<uint8_t>(config.resetLevel);
  return 1;
}

}  // namespace velmora::mcu8v1
