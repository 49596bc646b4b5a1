/*
 * Holds what the executors share: data buffers, reports to the host, script hooks and the commands
 * that compare buffers, save them and upload a log. Execute clears the error record and dispatches
 * by command name, with checkOnly set just to test the arguments. During a transfer the data
 * callbacks append to the buffer that receivingBuffer_ selects and report progress, and the host's
 * answer to each report decides whether it goes on. Buffers are read and appended to under
 * BufferLock. The context remembers whether the writer holds the loaded program, which the
 * download calls and RequireHeldProgram keep up to date.
 */
#include "writer/ProtocolExecutor.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdarg>
#include <cstring>
#include <ctime>

#include "common/FileHelpers.h"
#include "common/JsonHelpers.h"
#include "common/TextHelpers.h"
#include "common/WriterErrors.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/folders.h"
#include "platform/programconfig.h"
#include "qzx/utilstr.h"
#include "writer/ProgressValue.h"
#include "writer/WriterDataAccess.h"

namespace velmora {

namespace {

constexpr char kFirmwareRunsOnText[] = "正在更新固件程序，不能停止!";

// A chip family whose option words sit at fixed addresses that comparisons pass over.
struct CHIP_FAMILY {
  // Unused places are null and the lookup skips them.
  std::array<const char*, 3> models;
  // Both ends belong to the range, so 0xFFD to 0xFFF covers three addresses.
  uint32_t first;
  uint32_t last;
};

// The maker's model names of each family; tried in this order.
constexpr CHIP_FAMILY kChipFamilies[] = {
    {{"VM8P2162", "VM8P2163", nullptr}, 0x1FE2, 0x1FEC},
    {{"VM8P1041", nullptr, nullptr}, 0xFFD, 0xFFF},
    {{"VM8P2081", nullptr, nullptr}, 0x1FFD, 0x1FFF},
    {{"VM8P1040", "VM8P1042", "VM8P1043"}, 0xFFF, 0xFFF},
};

// Hook texts and host variables are held to this size, and expansion stops after this many
// replacements, so a value that holds its own token cannot grow a script without end.
constexpr size_t kMaxScriptLength = 1 << 20;
constexpr int kMaxExpansions = 4096;

constexpr char kHooksSkippedText[] = "网络程序的脚本\"%s\"未运行: 服务器连接未经验证(不是https)";

constexpr char kNoProgramText[] = "请先加载程序并下载到烧录器!";
constexpr char kDownloadAgainText[] = "烧录器中没有当前加载的程序，请重新下载程序!";

constexpr char kFirmwareOpenFailedText[] = "打开固件程序'%s'失败!";
constexpr char kSaveFailedText[] = "保存文件'%s'失败! %s";

bool IsNameCharacter(char c) {
  // The cast is needed because isalnum is undefined for a negative char, as a UTF-8 byte may be.
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '-';
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The length of a "$(name)" token at pos, 0 when there is none; name receives the name.
size_t TokenAt(const std::string& text, size_t pos, std::string& name) {
  // Blanks may stand between '$' and the bracket but not inside it: "$ (ChipNum)" has length 11,
  // "$( ChipNum)" has 0.
  size_t p = pos + 1;
  while (p < text.size() && IsBlank(text[p])) ++p;
  if (p >= text.size() || text[p] != '(') return 0;
  const size_t nameStart = ++p;
  while (p < text.size() && IsNameCharacter(text[p])) ++p;
  // An unclosed bracket or an empty name, as in "$()", is no token.
  if (p >= text.size() || text[p] != ')' || p == nameStart) return 0;
  name.assign(text, nameStart, p - nameStart);
  return p + 1 - pos;
}

// Replaces every occurrence of token; false (text unchanged) when the result would be too long.
bool ReplaceAll(std::string& text, const std::string& token, const std::string& value, int& expansions) {
  // The result is built aside and swapped in at the end, so a refusal leaves the text whole.
  // Inserted values are not searched in this pass.
  std::string replaced;
  size_t from = 0;
  for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, from)) {
    // The caller owns the counter and passes it for each token, so the limit holds for the script
    // as a whole.
    if (++expansions > kMaxExpansions) return false;
    replaced.append(text, from, at - from).append(value);
    if (replaced.size() > kMaxScriptLength) return false;
    from = at + token.size();
  }
  replaced.append(text, from, std::string::npos);
  // The tail after the last token can still push the text over the limit.
  if (replaced.size() > kMaxScriptLength) return false;
  text.swap(replaced);
  return true;
}

const Json::Value* HookTable(const Json::Value& document) {
  if (!document.isObject()) return nullptr;
  const Json::Value& hooks = document["script"];
  // An empty table counts as none, which lets the caller go on to its next document.
  return hooks.isObject() && !hooks.empty() ? &hooks : nullptr;
}

// A lone separator is kept, so the root does not turn into an empty path. "/out//" becomes "/out".
std::string TrimTrailingSeparators(std::string path) {
  while (path.size() > 1 && IsPathSeparator(path.back())) path.pop_back();
  return path;
}

std::string NumberText(uint32_t value) { return FormatText("%u", value); }

// The option words of a chip family, which comparisons pass over.
struct RESERVED_RANGE {
  // Needed as a separate mark, because a first and last of 0 would still name address 0.
  bool present = false;
  uint32_t first = 0;
  uint32_t last = 0;
};

// Compared in blocks with memcmp; only a block that differs is walked byte by byte.
constexpr size_t kCompareBlock = 64 * 1024;

// The first offset in [from, to) at which a buffer differs from the first one; `to` when none.
size_t FirstDifferenceIn(const std::vector<const std::vector<uint8_t>*>& buffers, size_t from, size_t to) {
  // No size is tested here: the caller has to keep `to` within the shortest buffer and pass at
  // least one buffer.
  const uint8_t* first = buffers[0]->data();
  for (size_t block = from; block < to; block += kCompareBlock) {
    // The last block may be short: 0 to 70000 is compared as 0 to 65536 and 65536 to 70000.
    const size_t end = std::min(to, block + kCompareBlock);
    size_t found = end;
    for (size_t i = 1; i < buffers.size(); ++i) {
      const uint8_t* other = buffers[i]->data();
      if (std::memcmp(first + block, other + block, end - block) == 0) continue;
      // Each buffer is walked only up to the earliest difference so far, so found can only shrink.
      // Differences at 40 in one buffer and at 12 in the next give 12.
      found = static_cast<size_t>(std::mismatch(first + block, first + found, other + block).first - first);
    }
    if (found < end) return found;
  }
  return to;
}

// The same, passing over the reserved range.
size_t FirstDifferenceOutside(const std::vector<const std::vector<uint8_t>*>& buffers, size_t from, size_t to,
                              const RESERVED_RANGE& reserved) {
  // A reserved range wholly outside [from, to) changes nothing, so one plain search is enough.
  if (!reserved.present || reserved.last < from || reserved.first >= to)
    return FirstDifferenceIn(buffers, from, to);
  if (from < reserved.first) {
    const size_t found = FirstDifferenceIn(buffers, from, reserved.first);
    // The search returns its own end when it finds nothing, so reserved.first here means the part
    // before the range is equal.
    if (found < reserved.first) return found;
  }
  // A start inside the range moves past it: from 0xFFE with the range 0xFFD to 0xFFF continues at
  // 0x1000. The widening to size_t comes before the + 1, so with a 64-bit size_t the highest
  // address does not wrap to 0.
  const size_t after = std::max<size_t>(from, size_t{reserved.last} + 1);
  return after < to ? FirstDifferenceIn(buffers, after, to) : to;
}

}  // namespace

std::string BufferIdToName(int bufferId) {
  if (bufferId == BUFFER_PROGRAM) return "program";
  if (bufferId == BUFFER_WRITER) return "writer";
  // Undoes the channel + 1 of BufferIdFromName, so id 3 gives "chip2".
  return FormatText("chip%d", bufferId - 1);
}

// The pointers are stored as given, and the methods that use them allow for null.
CProtocolExecutor::CProtocolExecutor(CCmdQueue* writer, IDeviceObj* device, CWriterProtocol* protocol,
                                     BASE_DOWNLOAD_CTX* context)
    : writer_(writer), device_(device), protocol_(protocol), context_(context) {}

CProtocolExecutor::~CProtocolExecutor() = default;

const char* CProtocolExecutor::GetErrorText() {
  const char* text = CErrorSupport::GetErrorText();
  // The executor's own text wins; the protocol is asked only when that is empty, and it has its
  // own fallbacks down to the device's last system error.
  if (*text != '\0' || protocol_ == nullptr) return text;
  return protocol_->GetErrorText();
}

IWComUser* CProtocolExecutor::Host() const {
  // A host that is not null also proves that writer_ is set, and callers rely on that when they
  // ask it for the writer id.
  return writer_ != nullptr && writer_->GetOwner() != nullptr ? writer_->GetOwner()->GetUser() : nullptr;
}

int CProtocolExecutor::ChipCount() const {
  const int count = protocol_ != nullptr ? protocol_->GetChipCount() : 0;
  // The result bounds indexes into chipBuffers_, so a count from the protocol must not exceed the
  // places there.
  return std::clamp(count, 0, BUFFER_CHIP_COUNT);
}

// ---- script hooks

int CProtocolExecutor::RunScriptHook(const char* hookName) {
  if (hookName == nullptr || *hookName == '\0' || context_ == nullptr) return 0;
  // The description's hooks take precedence. The program data is consulted only when the
  // description has no table at all, not when a single hook is missing from it.
  const Json::Value* hooks = HookTable(context_->program.description);
  if (hooks == nullptr) hooks = HookTable(context_->program.programData);
  if (hooks == nullptr) return 0;
  std::string text = JsonToString((*hooks)[hookName]);
  if (text.empty() || text.size() > kMaxScriptLength) return 0;
  IWComUser* host = Host();
  if (host == nullptr) return InvalidArgument(0);
  // Tested before the expansion, so the host is not asked for any variable of a script that will
  // not run.
  if (!HooksAllowed()) {
    ReportFormat(WCOM_EVENT_ERROR, kHooksSkippedText, hookName);
    return 0;
  }
  ExpandScript(text);
  // Raised only around the host's call; the expansion is already finished by then.
  hookRunning_.store(1);
  const int result = host->RunScript(writer_->GetWriterId(), text.c_str(), 0);
  hookRunning_.store(0);
  return result;
}

bool CProtocolExecutor::HooksAllowed() {
  // A local program's scripts are the operator's own; a network program's came from the
  // server and run only when that server was verified on the way.
  if (context_->isLocalProgram != 0) return true;
  if (CompareNoCaseN(GetHomeUrl(nullptr).c_str(), "https://", 8) == 0) return true;
  // Any other address needs the operator's setting, which is off unless configured.
  return ReadConfigBool(kConfigGlobal, kConfigAllowHttpScripts, false);
}

void CProtocolExecutor::ExpandScript(std::string& text) {
  int expansions = 0;
  std::string name;
  std::string value;
  // The search resumes one character after pos, which may lie inside the value just inserted.
  // Tokens that a value brings along are therefore expanded as well, and the limits in ReplaceAll
  // end a chain that feeds itself.
  for (size_t pos = text.find('$'); pos != std::string::npos; pos = text.find('$', pos + 1)) {
    const size_t length = TokenAt(text, pos, name);
    if (length == 0) continue;
    value.clear();
    // An unknown name leaves its token in the script as written.
    if (GetScriptVariable(name.c_str(), value) == 0) continue;
    // All copies spelled exactly like this one go at once; "$ (ChipNum)" and "$(ChipNum)" need
    // separate turns. When a limit is hit, the rest stays unexpanded and the script runs in that
    // form.
    if (!ReplaceAll(text, text.substr(pos, length), value, expansions)) return;
  }
}

int CProtocolExecutor::GetScriptVariable(const char* name, std::string& value) {
  if (name == nullptr || *name == '\0') return 0;
  // Built-in names match in any case and are tried before the host, so a host variable of the same
  // name is not reached. They answer 1 even when the value is empty, and the token then vanishes
  // from the script.
  const auto is = [name](const char* known) { return CompareNoCase(name, known) == 0; };
  const PROGRAM_INFO* program = context_ != nullptr ? &context_->program : nullptr;
  const auto described = [program](const char* key) {
    return program != nullptr && program->description.isObject() ? JsonToString(program->description[key])
                                                                 : std::string();
  };
  if (is("BinPath") || is("ExePath")) {
    value = ProgramFolder();
  } else if (is("ProgramGuid")) {
    value = program != nullptr ? program->guid : "";
  } else if (is("BodyName")) {
    value = program != nullptr ? program->bodyName : "";
  } else if (is("BodySeries")) {
    value = described("body_series");
  } else if (is("ProgramFile")) {
    value = program != nullptr ? program->filePath : "";
  } else if (is("ProgramLabel")) {
    value = described("product_label");
  } else if (is("FirmVer")) {
    value = protocol_ != nullptr ? protocol_->GetFirmwareVersionText() : "";
  } else if (is("FirmType")) {
    value = protocol_ != nullptr ? protocol_->GetWriterModelName() : "";
  } else if (is("ChipNum")) {
    value = NumberText(static_cast<uint32_t>(protocol_ != nullptr ? protocol_->GetChipCount() : 0));
  } else if (is("WriteNum")) {
    value = NumberText(static_cast<uint32_t>(context_ != nullptr ? context_->writeLimit : 0));
  } else if (is("DispSpace")) {
    // Twice the display size in decimal: a size of 0x1000 gives "8192".
    value = NumberText(context_ != nullptr ? context_->dataSize * 2 : 0);
  } else if (is("WriteId")) {
    value = context_ != nullptr ? context_->writer.writerId : "";
  } else if (is("DataCatalog")) {
    value = context_ != nullptr ? context_->writer.dataCatalog : "";
  } else {
    IWComUser* host = Host();
    if (host == nullptr) return 0;
    // The call without a buffer only asks for the length.
    const int length = host->GetVariable(writer_->GetWriterId(), name, nullptr, 0);
    if (length < 1 || static_cast<size_t>(length) > kMaxScriptLength) return 0;
    // Two zero bytes more than the length, so the text stays terminated if the host writes just
    // the characters it announced.
    std::vector<char> buffer(static_cast<size_t>(length) + 2, '\0');
    // The host may have dropped the variable in between.
    if (host->GetVariable(writer_->GetWriterId(), name, buffer.data(), length + 2) < 1) return 0;
    // The search for the end is bounded by the buffer, in case the host filled it completely or
    // the value became shorter.
    value.assign(buffer.data(), strnlen(buffer.data(), buffer.size()));
  }
  return 1;
}

// ---- identity, buffers and release

void CProtocolExecutor::GetInfo(EXECUTOR_INFO& info) {
  info.owner = writer_ != nullptr ? writer_->GetOwner() : nullptr;
  info.writerNumber = writer_ != nullptr ? writer_->GetWriterId() : 0;
  // The texts are emptied so that a reused record carries nothing over.
  info.writerId.clear();
  info.toolVersion.clear();
  info.firmwareVersion.clear();
  info.protocolName.clear();
  info.dataCatalog.clear();
  info.deviceNumber = device_ != nullptr ? device_->GetDeviceId() : 0;
}

const PROGRAM_BUFFER* CProtocolExecutor::LoadedProgram() const {
  // Buffers of a context that is not valid are treated as absent, so callers need only the null
  // test.
  if (context_ == nullptr || !context_->IsValid()) return nullptr;
  return context_->program.FindBuffer("program");
}

int CProtocolExecutor::RequireHeldProgram() {
  const bool loaded = context_ != nullptr && context_->IsValid();
  if (loaded) {
    // A reference, so the answer to kAsk is stored in the context. The writer is asked once, and
    // later calls go by the stored kHeld or kOther.
    WRITER_PROGRAM& held = context_->writerProgram;
    if (held == WRITER_PROGRAM::kAsk)
      held = WriterHoldsLoadedProgram() ? WRITER_PROGRAM::kHeld : WRITER_PROGRAM::kOther;
    if (held == WRITER_PROGRAM::kHeld) return 1;
  }
  // The operator has to act differently: load a program first, or download the loaded one again.
  const char* refusal = loaded ? kDownloadAgainText : kNoProgramText;
  SetErrorText(WRITER_E_CANNOT_WRITE, refusal);
  ReportText(WCOM_EVENT_ERROR, refusal);
  return WRITER_E_CANNOT_WRITE;
}

void CProtocolExecutor::DownloadStarted() {
  // Stays kLacking until DownloadCompleted, so after a download that broke off RequireHeldProgram
  // refuses without asking the writer.
  if (context_ != nullptr) context_->writerProgram = WRITER_PROGRAM::kLacking;
}

void CProtocolExecutor::DownloadCompleted() {
  if (context_ != nullptr) context_->writerProgram = WRITER_PROGRAM::kHeld;
}

const std::vector<uint8_t>* CProtocolExecutor::GetBuffer(int bufferId, uint32_t& size) {
  // The returned pointer refers to the live buffer, so callers hold BufferLock for as long as they
  // use it.
  size = 0;
  const std::vector<uint8_t>* buffer = nullptr;
  if (bufferId == BUFFER_PROGRAM) {
    const PROGRAM_BUFFER* program = LoadedProgram();
    if (program == nullptr) return nullptr;
    // The declared size is kept apart from the data, which may still be empty; GetAddressState
    // tells these two cases apart.
    size = program->size;
    return &program->data;
  }
  if (bufferId == BUFFER_WRITER) {
    buffer = &writerBuffer_;
  } else if (bufferId >= BUFFER_FIRST_CHIP && bufferId < BUFFER_FIRST_CHIP + ChipCount()) {
    // Only chips within the current count are visible, even if a higher place still holds data.
    buffer = &chipBuffers_[static_cast<size_t>(bufferId - BUFFER_FIRST_CHIP)];
  } else if (bufferId == BUFFER_WRITER_INFO) {
    buffer = &writerInfoBuffer_;
  } else if (bufferId == BUFFER_LOG) {
    buffer = &logBuffer_;
  } else {
    return nullptr;
  }
  size = static_cast<uint32_t>(buffer->size());
  return buffer;
}

void CProtocolExecutor::Release() {
  // The device is closed but not deleted, as it belongs to someone else.
  if (device_ != nullptr) device_->Close();
  device_ = nullptr;
  // The object must come from new, and neither this method nor the caller may touch it afterwards.
  delete this;
}

// ---- memory access

int CProtocolExecutor::GetAddressRange(uint32_t* first, uint32_t* last) {
  if (Host() == nullptr) return 0;
  auto lock = BufferLock();
  uint32_t size = 0;
  // The display size stands for the program even before its data buffer is there.
  if (context_ != nullptr && context_->IsValid()) {
    if (first != nullptr) *first = 0;
    // The last address is inclusive: a size of 0x2000 gives 0x1FFF. A size of 0 is handled apart
    // because 0 - 1 would wrap to the highest address.
    if (last != nullptr) *last = context_->dataSize == 0 ? 0 : context_->dataSize - 1;
    return 1;
  }
  // Without a program the range spans the largest of the writer's and the chips' buffers, so
  // shorter ones end before it does.
  size = static_cast<uint32_t>(writerBuffer_.size());
  for (int chip = 0; chip < ChipCount(); ++chip) {
    size = std::max(size, static_cast<uint32_t>(chipBuffers_[static_cast<size_t>(chip)].size()));
  }
  // Nothing to show; first and last keep the caller's values.
  if (size == 0) return 0;
  if (first != nullptr) *first = 0;
  if (last != nullptr) *last = size - 1;
  return 1;
}

int CProtocolExecutor::GetChipAddressRange(uint32_t* first, uint32_t* last) {
  if (Host() == nullptr) return 0;
  // This is the family's range of option words, not the whole chip. The answer is 1 even for an
  // unknown family, whose range reads as 0 to 0.
  GetFamilyAddressRange(first, last);
  return 1;
}

int CProtocolExecutor::GetAddressState(int bufferId, uint32_t offset) {
  auto lock = BufferLock();
  uint32_t size = 0;
  const std::vector<uint8_t>* buffer = GetBuffer(bufferId, size);
  // 4 means no such address, 1 a byte that is there, and 0 an address within the declared size
  // whose data has not arrived.
  if (buffer == nullptr) return 4;
  if (offset < buffer->size()) return 1;
  if (!buffer->empty()) return 4;
  // With a size of 0x1000 and no data yet, offset 0x10 gives 0 and offset 0x1000 gives 4.
  return offset < size ? 0 : 4;
}

const CProtocolExecutor::DISPLAY_STATE* CProtocolExecutor::MaskOf(int bufferId) const {
  // The buffer id is the index itself, and ids without a place in the table count as unmasked.
  if (bufferId < 0 || bufferId >= static_cast<int>(displayStates_.size())) return nullptr;
  const DISPLAY_STATE& state = displayStates_[static_cast<size_t>(bufferId)];
  return state.masked != 0 ? &state : nullptr;
}

int CProtocolExecutor::ReadMemory(int bufferId, uint32_t offset, uint8_t* destination, uint32_t count) {
  if (destination == nullptr && count != 0) return InvalidArgument(0);
  auto lock = BufferLock();
  uint32_t size = 0;
  const std::vector<uint8_t>* buffer = GetBuffer(bufferId, size);
  const DISPLAY_STATE* mask = MaskOf(bufferId);
  // The same fill serves for masked data and for the part past the end, so a masked read does not
  // show where the data stops.
  const uint8_t fill = mask != nullptr ? mask->fill : 0xFF;
  uint32_t copied = 0;
  if (buffer != nullptr && offset < buffer->size()) {
    copied = std::min(static_cast<uint32_t>(buffer->size() - offset), count);
    // The real bytes of a masked buffer are not copied out.
    if (mask != nullptr) {
      std::memset(destination, fill, copied);
    } else {
      std::memcpy(destination, buffer->data() + offset, copied);
    }
  }
  // A request past the end is padded: 16 bytes at offset 90 of a 100-byte buffer give 10 from the
  // buffer and 6 of fill, and the answer is still 16.
  if (count > copied) std::memset(destination + copied, fill, count - copied);
  return static_cast<int>(count);
}

// Refuses every write, so through this method the buffers are read-only.
int CProtocolExecutor::WriteMemory(int, uint32_t, const uint8_t*, uint32_t) { return 0; }

// ---- transfers

std::vector<uint8_t>* CProtocolExecutor::ReceivingBuffer() {
  if (receivingBuffer_ == BUFFER_WRITER) return &writerBuffer_;
  if (receivingBuffer_ == BUFFER_WRITER_INFO) return &writerInfoBuffer_;
  if (receivingBuffer_ == BUFFER_LOG) return &logBuffer_;
  // Goes by all chip places rather than ChipCount(), so arriving data has somewhere to go whatever
  // the current count is.
  if (receivingBuffer_ >= BUFFER_FIRST_CHIP && receivingBuffer_ < BUFFER_FIRST_CHIP + BUFFER_CHIP_COUNT) {
    return &chipBuffers_[static_cast<size_t>(receivingBuffer_ - BUFFER_FIRST_CHIP)];
  }
  // With no buffer selected, the received bytes still count as progress but are not kept.
  return nullptr;
}

int CProtocolExecutor::OnDataReceived(const uint8_t* bytes, uint32_t count, TRANSFER_CONTEXT* transfer) {
  if (transfer == nullptr || writer_ == nullptr || (bytes == nullptr && count != 0))
    return InvalidArgument(0);
  transfer->done += count;
  {
    // The lock ends with this block, before the report, so another thread can read the buffers
    // while the host handles the event.
    auto lock = BufferLock();
    std::vector<uint8_t>* buffer = ReceivingBuffer();
    if (buffer != nullptr) AppendBytes(*buffer, bytes, count);
  }
  const int goOn = ReportProgress(transfer->statusText.c_str(), static_cast<int>(transfer->done),
                                  static_cast<int>(transfer->total));
  // Only a refused report together with a cancellable receive stops the transfer; the bytes of
  // this call have been kept by then.
  return goOn == 0 && receiveCancel_ != 0 ? -1 : 1;
}

int CProtocolExecutor::OnDataSent(const uint8_t*, uint32_t count, TRANSFER_CONTEXT* transfer) {
  if (transfer == nullptr || writer_ == nullptr) return InvalidArgument(0);
  transfer->done += count;
  const int goOn = ReportProgress(transfer->statusText.c_str(), static_cast<int>(transfer->done),
                                  static_cast<int>(transfer->total));
  if (goOn != 0 || sendCancel_ == 0) return 1;
  // A firmware update goes on after a refusal. The operator gets a message instead, and the answer
  // 1 keeps the data flowing.
  if (!firmwareRunning_) return -1;
  RefuseStop();
  return 1;
}

int CProtocolExecutor::RunTransfer(const TRANSFER_CONTEXT& transfer, TRANSFER_DIRECTION direction,
                                   const std::function<int()>& transferBody) {
  const bool firmware = direction == TRANSFER_DIRECTION::kFirmware;
  // A firmware transfer gets 0 here, so a refusal of the first report cannot keep it from
  // starting.
  const int cancels = direction == TRANSFER_DIRECTION::kToWriter     ? sendCancel_
                      : direction == TRANSFER_DIRECTION::kFromWriter ? receiveCancel_
                                                                     : 0;
  // Reporting 0 before any exchange gives the host its chance to refuse while nothing has been
  // transferred.
  const int goOn = ReportProgress(transfer.statusText.c_str(), 0, static_cast<int>(transfer.total));
  int result = 0;
  if (goOn == 0 && cancels != 0) {
    // A removed writer refuses every report: that is its failure, no cancel of the operator's.
    result = IsCancelled() != 0 ? WRITER_E_IO_FAILED : WRITER_E_CANCELLED;
  } else {
    if (goOn == 0 && firmware) RefuseStop();
    // OnDataSent reads this flag while the body runs to tell a firmware update from an ordinary
    // download.
    firmwareRunning_ = firmware;
    result = transferBody();
    firmwareRunning_ = false;
  }
  // Sent on both paths, so a transfer refused at the start ends with the same closing report as
  // one that ran.
  ReportProgress(nullptr, 0, 0);
  return result;
}

void CProtocolExecutor::RefuseStop() {
  // A removed writer refuses every report; only the host's refusal asked to stop.
  if (IsCancelled() == 0) ReportText(WCOM_EVENT_MESSAGE, kFirmwareRunsOnText);
}

// ---- reporters

int CProtocolExecutor::Report(int kind, const char* text, intptr_t value) {
  if (writer_ == nullptr || Host() == nullptr) return InvalidArgument(0);
  const int goOn = writer_->NotifyValue(kind, text, value);
  // 1 means go on. The cancel flag is read after the host has answered, so a cancel that arrives
  // during the event already counts in this answer.
  return goOn != 0 && cancel_.load() == 0 ? 1 : 0;
}

int CProtocolExecutor::ReportProgress(const char* text, int done, int total) {
  // Both counts travel packed into the event's single value argument.
  return Report(WCOM_EVENT_PROGRESS, text, static_cast<intptr_t>(ProgressEventValue(done, total)));
}

int CProtocolExecutor::ReportFormat(int kind, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = FormatTextV(format, args);
  va_end(args);
  // The text lives only until this call returns, so a host that needs it longer has to copy it.
  return Report(kind, text.c_str(), 0);
}

int CProtocolExecutor::ReportText(int kind, const char* text) { return Report(kind, text, 0); }

int CProtocolExecutor::ReportBufferChanged(int bufferId) {
  // The argument of this kind is the buffer id itself, not a text.
  return Report(WCOM_EVENT_BUFFER_CHANGED, reinterpret_cast<const char*>(static_cast<intptr_t>(bufferId)), 0);
}

// ---- helpers for the executors

int CProtocolExecutor::LoadFirmwareFile(const char* path, const char* name, PROGRAM_BUFFER& file) {
  if (path == nullptr || *path == '\0') return InvalidArgument(0);
  std::vector<uint8_t> bytes;
  if (LoadFileBytes(path, bytes) == 0) {
    // Keeps the code already in the record and adds a text that names the file.
    SetErrorText(GetErrorCode(), FormatText(kFirmwareOpenFailedText, path));
    return 0;
  }
  // The caller's record is changed only after the file has been read, so a failed load leaves its
  // former content in place.
  file.stamp = 0;
  file.name = name != nullptr ? name : "";
  file.sourceFile = path;
  // Taken before the move on the next line empties bytes.
  file.size = static_cast<uint32_t>(bytes.size());
  file.data = std::move(bytes);
  return 1;
}

std::string CProtocolExecutor::GetRollCodeText(const char* key, int column) {
  IWComUser* host = Host();
  if (host == nullptr) return {};
  // One byte more than the host is told about, so the last one stays zero.
  char buffer[129] = {};
  if (host->GetViewItem(writer_->GetWriterId(), "rollcode", key, column, buffer, 128) <= 0) return {};
  return std::string(buffer, strnlen(buffer, 128));
}

int CProtocolExecutor::FamilyIndex() const {
  if (context_ == nullptr) return -1;
  const std::string& bodyName = context_->program.bodyName;
  const Json::Value& properties = context_->body.bodyFile.json;
  // A body may name another one as its base, and it then belongs to the base's family even if its
  // own name is not listed.
  const std::string baseName = properties.isObject() && properties["Properties"].isObject()
                                   ? JsonToString(properties["Properties"]["BaseBodyName"])
                                   : std::string();
  for (size_t family = 0; family < std::size(kChipFamilies); ++family) {
    for (const char* model : kChipFamilies[family].models) {
      // Names must match exactly, including case, and the first family that matches wins.
      if (model != nullptr && (bodyName == model || baseName == model)) return static_cast<int>(family);
    }
  }
  return -1;
}

int CProtocolExecutor::IsReservedAddress(uint32_t address) {
  const int family = FamilyIndex();
  if (family < 0) return 0;
  // For VM8P2081, 0x1FFC gives 0 while 0x1FFD and 0x1FFF give 1. Without a known family no address
  // is reserved.
  return address >= kChipFamilies[family].first && address <= kChipFamilies[family].last ? 1 : 0;
}

void CProtocolExecutor::GetFamilyAddressRange(uint32_t* first, uint32_t* last) {
  const int family = FamilyIndex();
  // An unknown family gives 0 and 0, which looks like a range of one address; callers that must
  // know the difference ask FamilyIndex.
  if (first != nullptr) *first = family < 0 ? 0 : kChipFamilies[family].first;
  if (last != nullptr) *last = family < 0 ? 0 : kChipFamilies[family].last;
}

int CProtocolExecutor::BufferIdFromName(const char* name) {
  if (name == nullptr || *name == '\0') return -1;
  if (CompareNoCase(name, "writer") == 0) return BUFFER_WRITER;
  if (CompareNoCase(name, "file") == 0 || CompareNoCase(name, "program") == 0) return BUFFER_PROGRAM;
  const char* number = nullptr;
  if (CompareNoCaseN(name, "chip", 4) == 0) {
    // "chip" and "dev" are two spellings for the same channel numbers, which start at 1.
    number = name + 4;
  } else if (CompareNoCaseN(name, "dev", 3) == 0) {
    number = name + 3;
  } else {
    return -1;
  }
  // A name that is no channel of this writer is refused, never taken as the first channel.
  const char* end = number + std::strlen(number);
  int32_t channel = 0;
  const std::from_chars_result read = std::from_chars(number, end, channel);
  // The number must reach to the end of the name, so "chip", "chip2x" and a value too large for
  // int32_t are refused.
  if (read.ec != std::errc() || read.ptr != end) return -1;
  // With four chips, "chip4" gives id 5, while "chip5", "chip0" and "chip-1" give -1.
  return channel >= 1 && channel <= ChipCount() ? channel + 1 : -1;
}

// ---- commands

int CProtocolExecutor::IsSupported(const char* command) {
  if (command == nullptr) return 0;
  // The same three names as in Execute, compared with case; a command added in one place has to be
  // added in the other.
  return std::strcmp(command, "NextDifference") == 0 || std::strcmp(command, "SaveBufferToFile") == 0 ||
                 std::strcmp(command, "UploadLog") == 0
             ? 1
             : 0;
}

int CProtocolExecutor::Execute(int checkOnly, const Json::Value& command, Json::Value& result) {
  // Comes before ResetError, so a cancelled executor keeps the error record it had.
  if (cancel_.load() != 0) return WRITER_E_NOT_OPEN;
  // Without this, a failure that sets no text of its own would be reported with the text of an
  // earlier command.
  ResetError();
  const std::string name = command.isObject() ? JsonToString(command["cmd"]) : std::string();
  if (name == "NextDifference") return NextDifference(checkOnly, command, result);
  if (name == "SaveBufferToFile") return SaveBufferToFile(checkOnly, command);
  if (name == "UploadLog") return UploadLog(checkOnly, command);
  // Kept in the record, so the reply's "errorMsg" says why.
  SetErrorCode(WRITER_E_UNSUPPORTED);
  return WRITER_E_UNSUPPORTED;
}

int CProtocolExecutor::NextDifference(int checkOnly, const Json::Value& command, Json::Value& result) {
  const std::string list = JsonToString(command["bufferid"]);
  // The check only asks whether a list is present; whether its ids name buffers shows when the
  // command runs.
  if (checkOnly != 0) return list.empty() ? 0 : 1;
  // Room for eight buffers in one comparison.
  int32_t ids[8] = {};
  const int count = ParseIntList(list.c_str(), ids);
  if (count == 0) return 0;
  // Held to the end of the method, because taken keeps pointers into the live buffers.
  auto lock = BufferLock();
  std::vector<const std::vector<uint8_t>*> taken;
  size_t length = 0;
  for (int i = 0; i < count; ++i) {
    uint32_t size = 0;
    const std::vector<uint8_t>* buffer = GetBuffer(ids[i], size);
    // Unknown and empty buffers drop out instead of counting as different.
    if (buffer == nullptr || buffer->empty()) continue;
    // Only the part that all buffers share is compared: sizes 8192 and 4096 give 4096. This is
    // also what FirstDifferenceIn needs to stay within each buffer.
    length = taken.empty() ? buffer->size() : std::min(length, buffer->size());
    taken.push_back(buffer);
  }
  // Set before the early return, so a comparison of fewer than two buffers succeeds and reports no
  // difference.
  result["found"] = 0;
  if (taken.size() < 2) return 1;
  // With a program loaded, bytes past the display size are left out as well.
  if (LoadedProgram() != nullptr) length = std::min<size_t>(length, context_->dataSize);
  const uint32_t start = static_cast<uint32_t>(JsonToInt64(command["start"]));
  // A start at or past the end begins again at 0, and the second search then has nothing left to
  // do.
  const size_t position = start >= length ? 0 : start;
  const int family = FamilyIndex();
  const RESERVED_RANGE reserved =
      family < 0 ? RESERVED_RANGE{}
                 : RESERVED_RANGE{true, kChipFamilies[family].first, kChipFamilies[family].last};
  // Forward from the start to the end, then round from the beginning up to the start.
  size_t found = FirstDifferenceOutside(taken, position, length, reserved);
  // A result equal to length means no difference. With a start of 100, a length of 4096 and one
  // difference at 20, the first search gives 4096 and the second gives 20.
  if (found == length) {
    const size_t wrapped = FirstDifferenceOutside(taken, 0, position, reserved);
    found = wrapped < position ? wrapped : length;
  }
  if (found < length) {
    result["found"] = 1;
    result["found_pos"] = static_cast<Json::UInt>(found);
  }
  return 1;
}

int CProtocolExecutor::SaveBufferToFile(int checkOnly, const Json::Value& command) {
  const std::string path = JsonToString(command["path"]);
  if (checkOnly != 0) return path.empty() ? 0 : 1;
  int32_t listed[8] = {};
  const int listedCount = ParseIntList(JsonToString(command["bufferid"]).c_str(), listed);
  std::vector<int> ids(listed, listed + listedCount);
  if (ids.empty()) {
    // Without a list, the program, the writer and each counted chip are saved; four chips make 5
    // the last id.
    for (int id = BUFFER_PROGRAM; id <= ChipCount() + 1; ++id) ids.push_back(id);
  }
  const std::string folder = TrimTrailingSeparators(path);
  // One stamp for all files of the command, so their names show that they belong together.
  const long long stamp = static_cast<long long>(std::time(nullptr));
  bool saved = true;
  for (const int id : ids) {
    std::vector<uint8_t> bytes;
    {
      auto lock = BufferLock();
      uint32_t size = 0;
      const std::vector<uint8_t>* buffer = GetBuffer(id, size);
      if (buffer == nullptr) continue;
      const DISPLAY_STATE* mask = MaskOf(id);
      // The bytes are copied under the lock and written after it is released, so a slow disk does
      // not hold up other users of the buffers. A masked buffer is saved at its full length but
      // filled with its mask value.
      bytes = mask != nullptr ? std::vector<uint8_t>(buffer->size(), mask->fill) : *buffer;
    }
    const std::string file =
        JoinPath(folder, FormatText("memorydata_%lld_%s.bin", stamp, BufferIdToName(id).c_str()));
    // The other buffers are still saved; the first file that failed is the one reported.
    if (WriteFileBytes(file.c_str(), bytes) == 0 && saved) {
      saved = false;
      char reason[128];
      // Read at once after the failed write, before another call can replace the system's error.
      GetSystemErrorText(GetLastError(), reason);
      SetError(WRITER_E_CANNOT_WRITE, kSaveFailedText, file.c_str(), reason);
    }
  }
  // The queue turns 0 into WRITER_E_FAILED in the reply, while the error record keeps the text
  // with the file and the reason.
  return saved ? 1 : 0;
}

int CProtocolExecutor::UploadLog(int checkOnly, const Json::Value& command) {
  const std::string guid = JsonToString(command["program_guid"]);
  const std::string file = JsonToString(command["local_file"]);
  // Both the program's guid and the local file are required before the command is accepted.
  if (checkOnly != 0) return guid.empty() || file.empty() ? 0 : 1;
  EXECUTOR_INFO info;
  GetInfo(info);
  if (CWriterDataAccess::Instance().UploadLogFile(info, guid.c_str(), file.c_str()) != 0) return 1;
  // The host already has the reason; the reply must not show an unrelated device text.
  SetErrorCode(WRITER_E_FAILED);
  return 0;
}

}  // namespace velmora
