// "EditCodeOption" of both MCU8 executors: the program's code-option words handed to one of
// three editor libraries (Drustel, which answers through "codeoption.ini"; Fennick and
// Brenmoss, which answer in the buffer), taken back into the program data, offered to the
// program file's header and shown again.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/FileHelpers.h"
#include "common/JsonHelpers.h"
#include "common/LibraryBox.h"
#include "common/TextHelpers.h"
#include "common/WriterErrors.h"
#include "mcu8/CodeOptionWords.h"
#include "mcu8/MCU8ExecutorBase.h"
#include "mcu8/ProtectionRule.h"
#include "platform/folders.h"
#include "platform/ini.h"
#include "platform/library.h"
#include "program/BodyFiles.h"
#include "velmora/CodeOption.h"

namespace velmora::mcu8v0 {

namespace {

using G = ChipGroup;

constexpr char kLocalOnly[] = "只有本地程序文件才能够修改代码选项!";
constexpr char kNoFunction[] = "Get CreateCodeOptionDlg function failure.";
constexpr char kLanguage[] = "English";
constexpr char kDefinitionFile[] = "CodeOptionInfo.xml";
// The editors take the chip name from a field of this size.
constexpr size_t kChipNameField = 256;
constexpr int32_t kUnknownChip = -1;
constexpr int32_t kDrustelMode = 1;
// What the edit buffer holds.
constexpr int32_t kEditEntries = 256;
// The editor's answer for a confirmed edit; a cancel (2) or anything else ends the edit.
constexpr int32_t kBrenmossConfirmed = 1;
constexpr size_t kHeaderBlock = 1024;
constexpr size_t kHeaderField = 16;
constexpr size_t kShiftedHeaderField = 272;
constexpr size_t kShortestHeader = 25;
constexpr uint64_t kWideValueMask = 0xFFFFFFFFFFFF;

// The option list that Drustel's ICD and flash words stand for (version 1: the first three).
constexpr uint32_t kIcdListAddresses[] = {0xF800, 0xF801, 0xF802, 0xFA13, 0xFA14};
constexpr int32_t kIcdListV1 = 3;

// The count is held to what the arrays can take before it bounds a loop or an index: -1 becomes 0
// and 300 becomes 256.
int32_t Entries(const CODE_OPTION_BUFFER& list) { return std::clamp<int32_t>(list.count, 0, kEditEntries); }

// An entry past the end of the list reads as 0, so short lists need no case of their own. The
// index must not be negative.
uint32_t ValueAt(const CODE_OPTION_BUFFER& list, int32_t index) {
  return index < Entries(list) ? list.values[index] : 0;
}

// One character less than the field, which leaves room for the ending zero.
std::string ChipNameField(const std::string& name) { return name.substr(0, kChipNameField - 1); }

uint32_t IniValue(const std::string& key) {
  return GetPrivateProfileInt(kCodeOptionSection, key.c_str(), 0, CodeOptionIniPath().c_str());
}

void WriteIniNumber(const std::string& key, uint32_t value) {
  static_cast<void>(WritePrivateProfileString(kCodeOptionSection, key.c_str(), std::to_string(value).c_str(),
                                              CodeOptionIniPath().c_str()));
}

// The number goes over as signed: 0xFFFFFFFF is passed as -1, with the same 32 bits.
void WriteIniSigned(const std::string& key, uint32_t value) {
  static_cast<void>(WriteCodeOptionIni(CodeOptionIniPath(), key.c_str(), static_cast<int32_t>(value)));
}

// Bytes written most significant first into a copy that never grows; a write that would pass
// its end spoils the whole rewrite.
class CHeaderWriter {
 public:
  explicit CHeaderWriter(std::vector<uint8_t>& bytes) : bytes_(bytes) {}

  // The start is compared first so that the subtraction cannot wrap. A write that does not fit
  // changes no byte and sets a flag that is not cleared again, so the caller asks Passed() once,
  // after its last write. A value of 0x1234 with width 2 stores 0x12, then 0x34.
  void Number(size_t at, uint64_t value, size_t width) {
    if (at > bytes_.size() || width > bytes_.size() - at) {
      passed_ = true;
      return;
    }
    for (size_t i = 0; i < width; ++i) bytes_[at + i] = static_cast<uint8_t>(value >> 8 * (width - 1 - i));
  }
  bool Passed() const { return passed_; }

 private:
  std::vector<uint8_t>& bytes_;
  bool passed_ = false;
};

// Nothing checks F against the library, so the type named by the caller must match the export's
// real signature.
template <class F>
F Export(HMODULE library, const char* name) {
  return library != nullptr ? reinterpret_cast<F>(GetProcAddress(library, name)) : nullptr;
}

}  // namespace

struct CMCU8ExecutorBase::NEW_CODE_OPTIONS {
  uint32_t oldValue = 0;
  CODE_OPTION_BUFFER list{};
  // Drustel's words of a body outside the ICD series give the header's six special bytes
  // themselves; the other routes write the ICD word (option 2) and the value.
  std::optional<uint64_t> wideValue;
};

bool CMCU8ExecutorBase::InEditGroup(ChipGroup version0, ChipGroup version1) const {
  return InChipGroup(generation_ == MCU8_GENERATION::V1 ? version1 : version0, context_->bodyInfo);
}

// Answers 1 for a loaded local program; otherwise it sets the given text and returns the error
// code, which the callers pass on as their own answer. The rolling-code and user-configuration
// edits start with it too.
int CMCU8ExecutorBase::CheckLocalProgram(const char* refusal) {
  if (context_->programLoaded != 0 && context_->isLocalProgram != 0) return 1;
  SetErrorText(WRITER_E_FAILED, refusal);
  return WRITER_E_FAILED;
}

// The ini is seeded first because the call to Drustel carries just a name and flags, not the
// words. The editors then either end the command or fill chosen, which goes into the program data,
// then into the file's header where that applies, and last into the views.
int CMCU8ExecutorBase::EditCodeOption(int checkOnly, const Json::Value&, Json::Value&) {
  if (checkOnly != 0) return 1;
  const int local = CheckLocalProgram(kLocalOnly);
  if (local != 1) return local;
  SeedCodeOptionIni();
  NEW_CODE_OPTIONS chosen;
  if (const std::optional<int> answer = AskCodeOptionEditors(chosen)) return *answer;
  StoreCodeOptions(chosen);
  // The file keeps its header for the skip groups and for a program whose checksum was computed;
  // the program data has taken the words by then in either case.
  const bool keepHeader =
      InEditGroup(G::MODELS_HEADER_SKIP, G::MODELS_V1_HEADER_SKIP) || context_->hexData.checksumComputed != 0;
  if (!keepHeader && RewriteProgramHeader(chosen) == 0) return 0;
  RefreshCodeOptionViews();
  static_cast<void>(SelectIrcTrimAddress());
  return 1;
}

// Writes the current words under the body's name, which is the key TakeDrustelWords reads them
// back from after the edit.
void CMCU8ExecutorBase::SeedCodeOptionIni() {
  const BODY_INFO& body = context_->bodyInfo;
  const std::string& key = body.BodyName;
  const Json::Value& codeOption = JsonMember(context_->program.programData, "CodeOption");
  WriteIniSigned(key, static_cast<uint32_t>(JsonToInt64(JsonMember(codeOption, "OldValue"))));
  PROGRAM_CODE_OPTIONS options;
  const bool hasOptions = ReadBodyCodeOptions(context_->program, options) != 0;
  const CODE_OPTION_BUFFER& list = options.options;
  if (InChipGroup(G::SERIES_ICD_WORD, body)) {
    WriteIniSigned(key + "ICD", ValueAt(list, 2));
    // Two 16-bit words share one number: word 3 = 0x1234 and word 4 = 0xABCD give 0xABCD1234.
    // TakeDrustelWords splits it the same way.
    if (generation_ == MCU8_GENERATION::V0)
      WriteIniSigned(key + "FLASH", ValueAt(list, 4) << 16 | ValueAt(list, 3));
  }
  if (generation_ != MCU8_GENERATION::V1 || !hasOptions) return;
  const int32_t count = Entries(list);
  // Some models get numbered keys at any count, others just when the list has exactly three or
  // exactly four words.
  const bool keyed = InChipGroup(G::MODELS_V1_OPTION_KEYS, body) ||
                     (count == 3 && InChipGroup(G::MODELS_V1_THREE_WORD_OPTION, body)) ||
                     (count == 4 && InChipGroup(G::MODELS_V1_FOUR_WORD_OPTION, body));
  if (!keyed) return;
  for (int32_t i = 0; i < count; ++i) WriteIniNumber(key + "_" + std::to_string(i), list.values[i]);
}

// Drustel is asked for the body's name, then for its base name; if it knows neither, the other
// editors get their turn. A returned number ends the command with that answer, while nullopt means
// that chosen holds confirmed words.
std::optional<int> CMCU8ExecutorBase::AskCodeOptionEditors(NEW_CODE_OPTIONS& chosen) {
  const HMODULE drustel = LoadLibraryByName("Drustel");
  if (drustel == nullptr) {
    ShowLibraryBox("Load Drustel failure.");
    return 1;
  }
  const auto show = Export<PFN_DRUSTEL_SHOWCODEOPTION>(drustel, "showcodeoption");
  if (show == nullptr) {
    ShowLibraryBox(kNoFunction);
    return 1;
  }
  const BODY_INFO& body = context_->bodyInfo;
  const int32_t flag = InChipGroup(G::MODELS_FIXED_FLAG, body) ? 0 : 1;
  int32_t answer = show(ChipNameField(body.BodyName).c_str(), kDrustelMode, flag);
  if (answer == kUnknownChip) answer = show(ChipNameField(body.BaseBodyName).c_str(), kDrustelMode, flag);
  if (answer == kUnknownChip) return AskFennickAndBrenmoss(chosen);
  // 0 and 2 end the edit with nothing taken. -1 has been dealt with above, so any other answer
  // counts as confirmed.
  if (answer == 0 || answer == 2) return 1;
  TakeDrustelWords(chosen);
  return std::nullopt;
}

// Both editors work on one buffer, which starts out with the program's own options. The
// dialog-library models skip Fennick, and for the others its -1 passes the buffer on to Brenmoss.
std::optional<int> CMCU8ExecutorBase::AskFennickAndBrenmoss(NEW_CODE_OPTIONS& chosen) {
  PROGRAM_CODE_OPTIONS options;
  static_cast<void>(ReadBodyCodeOptions(context_->program, options));
  CODE_OPTION_BUFFER& edit = options.options;
  if (!InEditGroup(G::MODELS_DIALOG_LIBRARY, G::MODELS_V1_DIALOG_LIBRARY)) {
    const HMODULE fennick = LoadLibraryByName("Fennick.dll");
    if (fennick == nullptr) {
      ShowLibraryBox("Load Fennick.dll failure.");
      return 1;
    }
    const auto show = Export<PFN_FENNICK_SHOWCODEOPTION>(fennick, "showcodeoption");
    if (show == nullptr) {
      ShowLibraryBox(kNoFunction);
      return 1;
    }
    const int32_t answer = show(ChipNameField(context_->bodyInfo.BodyName).c_str(),
                                context_->bodyInfo.BaseBodyName.c_str(), &edit);
    if (answer == 0) return 1;
    if (answer != kUnknownChip) {
      TakeEditedWords(edit, chosen);
      return std::nullopt;
    }
  }
  if (const std::optional<int> answer = AskBrenmoss(edit)) return answer;
  TakeEditedWords(edit, chosen);
  return std::nullopt;
}

// Answers 0 when the library, its export or the body's folder cannot be found, and 1 for an
// unknown chip or an edit that was not confirmed. On nullopt the new words are in the caller's
// buffer.
std::optional<int> CMCU8ExecutorBase::AskBrenmoss(CODE_OPTION_BUFFER& edit) {
  const HMODULE brenmoss = LoadLibraryByName("Brenmoss.dll");
  if (brenmoss == nullptr) {
    ShowLibraryBox("Load Brenmoss.dll failure.");
    return 0;
  }
  const auto show = Export<PFN_BRENMOSS_SHOWCODEOPTION>(brenmoss, "ShowCodeOption");
  if (show == nullptr) {
    ShowLibraryBox(kNoFunction);
    return 0;
  }
  const std::string& chip = context_->bodyInfo.BodyName;
  std::string folder;
  if (!SearchBodyDirectory(chip, folder)) return 0;
  const std::string definition = JoinPath(folder, kDefinitionFile);
  // The dialog runs on the UI thread; the library's export takes it there.
  const int32_t answer = show(chip.c_str(), &edit, kLanguage, definition.c_str());
  if (answer == kUnknownChip) {
    ShowLibraryBox("Body No CodeOption.");
    return 1;
  }
  if (answer != kBrenmossConfirmed) return 1;
  return std::nullopt;
}

// For the ICD series the list is put together here and wideValue stays empty; for other bodies the
// list comes from ReadCodeOptionIni and wideValue is set.
void CMCU8ExecutorBase::TakeDrustelWords(NEW_CODE_OPTIONS& chosen) {
  const BODY_INFO& body = context_->bodyInfo;
  const std::string& key = body.BodyName;
  const uint32_t value = IniValue(key);
  chosen.oldValue = value;
  CODE_OPTION_BUFFER& list = chosen.list;
  if (InChipGroup(G::SERIES_ICD_WORD, body)) {
    const uint32_t icd = IniValue(key + "ICD");
    const uint32_t flash = generation_ == MCU8_GENERATION::V0 ? IniValue(key + "FLASH") : 0;
    // Low half first: a value of 0x12345678 gives the words 0x5678 and 0x1234. Version 1 takes the
    // first three and so leaves the flash words out.
    const uint32_t values[] = {value & 0xFFFF, value >> 16, icd & 0xFFFF, flash & 0xFFFF, flash >> 16};
    list.count = generation_ == MCU8_GENERATION::V0 ? static_cast<int32_t>(std::size(values)) : kIcdListV1;
    for (int32_t i = 0; i < list.count; ++i) {
      list.addresses[i] = kIcdListAddresses[i];
      list.values[i] = values[i];
    }
    return;
  }
  PROGRAM_CODE_OPTIONS words;
  static_cast<void>(ReadCodeOptionIni(generation_, value, body, words));
  list = words.options;
  const int32_t count = Entries(list);
  uint64_t wide = value;
  if (count > 0) {
    // The last word is placed above the value: with three words the shift is 32, so 0x12345678 and
    // a last word of 0x9ABC give 0x9ABC12345678. Shifting by 64 or more would be undefined, hence
    // the test. With four words the shift is 48, and the mask below drops that word again.
    const int shift = 16 * (count - 1);
    wide |= shift >= 64 ? 0 : uint64_t{list.values[count - 1]} << shift;
  }
  chosen.wideValue = wide & kWideValueMask;
}

// wideValue stays empty on this route, so a special header is given option 2 and oldValue, which
// is worked out here from the taken entries.
void CMCU8ExecutorBase::TakeEditedWords(const CODE_OPTION_BUFFER& edit, NEW_CODE_OPTIONS& chosen) {
  // An editor may hand back any count: no more than the buffer holds are taken.
  chosen.list = edit;
  chosen.list.count = Entries(edit);
  Json::Value list(Json::arrayValue);
  for (int32_t i = 0; i < chosen.list.count; ++i) AddAddrValueNumber(list, edit.addresses[i], edit.values[i]);
  chosen.oldValue = GetCodeOptionWords(context_->body, list);
}

// The whole member is replaced, so nothing else that "CodeOption" held is kept. The JSON is built
// beforehand and the lock covers just the assignment.
void CMCU8ExecutorBase::StoreCodeOptions(const NEW_CODE_OPTIONS& chosen) {
  Json::Value codeOption(Json::objectValue);
  codeOption["OldValue"] = Json::UInt(chosen.oldValue);
  Json::Value& list = codeOption["Option"] = Json::Value(Json::arrayValue);
  for (int32_t i = 0; i < chosen.list.count; ++i) {
    Json::Value item(Json::objectValue);
    item["addr"] = Json::UInt(chosen.list.addresses[i]);
    item["value"] = Json::UInt(chosen.list.values[i]);
    list.append(item);
  }
  auto lock = BufferLock();
  context_->program.programData["CodeOption"] = codeOption;
}

// Patches a copy of the program, writes it to the file and only then puts it into the buffer, so a
// failed write leaves the buffer as it was. A user who declines gets 1, and the edit goes on
// without touching the file.
int CMCU8ExecutorBase::RewriteProgramHeader(const NEW_CODE_OPTIONS& chosen) {
  if (ShowLibraryBox("您是否要修改本地hex文件中的代码选项值,请确认?", MB_YESNO | MB_ICONWARNING) != IDYES)
    return 1;
  std::vector<uint8_t> bytes;
  {
    auto lock = BufferLock();
    uint32_t size = 0;
    const std::vector<uint8_t>* program = GetBuffer(BUFFER_PROGRAM, size);
    if (program == nullptr) return 0;
    bytes.assign(program->begin(), program->begin() + std::min<size_t>(size, program->size()));
  }
  // The header lies behind the last whole block. 3100 bytes give block 3072 and pass, since 3097
  // are needed; exactly 3072 bytes have nothing behind the block and end with 0.
  const size_t block = bytes.size() / kHeaderBlock * kHeaderBlock;
  if (bytes.size() < block + kShortestHeader) return 0;
  // The length test above does not cover the shifted field: with 3100 bytes it would start at 3072
  // + 272 = 3344, and the writer's flag then stops the rewrite before the file is written.
  const size_t field =
      block + (InChipGroup(G::SERIES_HEADER_OFFSET, context_->bodyInfo) ? kShiftedHeaderField : kHeaderField);
  CHeaderWriter header(bytes);
  header.Number(field, chosen.oldValue, 4);
  if (InChipGroup(G::SERIES_ICD_WORD, context_->bodyInfo) ||
      InEditGroup(G::SERIES_WORD_LIST, G::SERIES_V1_WORD_LIST)) {
    // The words go out last one first, over the four bytes just written: 0x5678, 0x1234, 0x9ABC
    // become 9A BC 12 34 56 78.
    for (int32_t i = chosen.list.count - 1, at = 0; i >= 0; --i, ++at)
      header.Number(field + 2 * static_cast<size_t>(at), chosen.list.values[i], 2);
  }
  if (context_->hexData.isSpecial != 0) {
    const uint64_t icdAndValue = uint64_t{ValueAt(chosen.list, 2) & 0xFFFF} << 32 | chosen.oldValue;
    header.Number(field, chosen.wideValue.value_or(icdAndValue), 6);
  }
  if (header.Passed()) return 0;
  if (WriteFileBytes(context_->program.filePath.c_str(), bytes) == 0) {
    ShowLibraryBox("修改hex文件失败!", MB_ICONWARNING);
    return 0;
  }
  ShowLibraryBox("修改hex文件成功!", MB_ICONWARNING);
  {
    auto lock = BufferLock();
    uint32_t size = 0;
    // The lock was released in between, so the buffer is looked up again. GetBuffer gives
    // read-only access, hence the search for the entry with the same address.
    const std::vector<uint8_t>* program = GetBuffer(BUFFER_PROGRAM, size);
    for (const auto& buffer : context_->program.buffers) {
      if (&buffer->data == program) buffer->data = bytes;
    }
  }
  static_cast<void>(ReportBufferChanged(BUFFER_PROGRAM));
  return 1;
}

// The code option view is rebuilt in any case; the single cells and the joined text are set only
// when the program's options can be read.
void CMCU8ExecutorBase::RefreshCodeOptionViews() {
  BuildCodeOptionView();
  PROGRAM_CODE_OPTIONS options;
  if (ReadBodyCodeOptions(context_->program, options) == 0) return;
  IWComUser* host = Host();
  const uint32_t writerId = GetWriter()->GetWriterId();
  const auto set = [&](const char* view, const std::string& key, const std::string& value) {
    if (host != nullptr) static_cast<void>(host->SetViewItem(writerId, view, key.c_str(), 1, value.c_str()));
  };
  std::string text;
  for (int32_t i = 0; i < options.options.count; ++i) {
    uint32_t value = options.options.values[i];
    if (generation_ == MCU8_GENERATION::V1) {
      // Where optionWords has an entry for the same index, version 1 shows that word in place of
      // the list's value.
      const auto word = context_->program.optionWords.find(static_cast<uint32_t>(i));
      if (word != context_->program.optionWords.end()) value = word->second;
    }
    // Pads to four digits without cutting: 0x1F is shown as 0x001F, and a wider value keeps its
    // digits.
    const std::string shown = FormatText("0x%04X", value);
    set("addrvalue", FormatText("CodeOption%d", i), shown);
    text += shown + " ";
  }
  set("addrvalue", "Protect", ProtectText(IsChipProtected(context_->bodyInfo, options.options)));
  set("program", "代码选项", text);
}

}  // namespace velmora::mcu8v0
