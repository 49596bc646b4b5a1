// "program.load": a local program file through the program loader, or a server program
// through the data access; both end in the analysis that makes the program current.
#include <fcntl.h>
#include <json/value.h>
#include <unistd.h>

#include <algorithm>
#include <span>

#include "common/FileHelpers.h"
#include "common/JsonHelpers.h"
#include "common/TextHelpers.h"
#include "common/WriterErrors.h"
#include "mcu8/ProgramChecksum.h"
#include "mcu8v1/DownloadPackage.h"
#include "mcu8v1/MCU8Executor_V1.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/folders.h"
#include "program/BodyFiles.h"
#include "program/Checksums.h"
#include "program/ChipGroups.h"
#include "program/HexTextReader.h"
#include "program/ProgramFileLoader.h"
#include "writer/LoginInfo.h"
#include "writer/WriterDataAccess.h"

namespace velmora::mcu8v1 {

namespace {

// The customer type whose writes the server counts: it may not ask for unlimited ones.
constexpr int64_t kCountedCustomer = 2;
// The mode byte of every server program.
constexpr uint8_t kServerMode = 12;

// The cast keeps the low 32 bits, so a stored -1 becomes 0xFFFFFFFF.
uint32_t Number(const Json::Value& object, const char* name) {
  return static_cast<uint32_t>(JsonToInt64(JsonMember(object, name)));
}

// Only "net", in any case, marks a server program; every other source value is handled as a local
// file.
bool IsServerRequest(const Json::Value& request) {
  return CompareNoCase(JsonToString(request["source"]).c_str(), "net") == 0;
}

// A granted program's data in a private file that the loader can read by its ".hex" name; the
// file goes when this does, so nothing of the program stays on disk in clear.
class PrivateHexFile {
 public:
  // An empty path() tells the caller that no file could be made or filled; the constructor has no
  // other way to report it.
  explicit PrivateHexFile(std::span<const uint8_t> bytes) {
    const std::string folder = PrivateTempFolder();
    if (folder.empty()) return;
    std::string path = JoinPath(folder, "programXXXXXX.hex");
    // The 4 is the length of ".hex", which mkostemps leaves in place while it replaces the six X
    // characters before it. The file is created with access for the owner alone, and O_CLOEXEC
    // keeps the descriptor from programs started meanwhile.
    const int fd = mkostemps(path.data(), 4, O_CLOEXEC);
    if (fd < 0) return;
    close(fd);
    // The path is stored before the write, so that Remove can delete a partly written file when
    // the write fails.
    path_ = path;
    if (WriteFileBytes(path_.c_str(), bytes) == 0) Remove();
  }
  ~PrivateHexFile() { Remove(); }
  PrivateHexFile(const PrivateHexFile&) = delete;
  PrivateHexFile& operator=(const PrivateHexFile&) = delete;

  const std::string& path() const { return path_; }

 private:
  void Remove() {
    if (!path_.empty()) unlink(path_.c_str());
    // Clearing the path makes a second call harmless: the destructor runs Remove again after a
    // failed write.
    path_.clear();
  }
  std::string path_;
};

// The masked sum of the chip's group into the checksum's low 24 bits; false for a chip of none.
bool MaskedChecksum(const mcu8v0::HEX_DATA_INFO& hexData, const BODY_INFO& body,
                    std::span<const uint8_t> program, uint32_t& checksum) {
  // The groups differ in length as well as in flags: with a ChecksumRomSpace of 0x1000, A and B
  // pass 0x1000 and the remaining group passes 0x2000.
  const uint32_t n = body.ChecksumRomSpace;
  const std::optional<ChipGroup> group =
      FirstChipGroup(ChipGroup::MODELS_V1_MASKED_SUM_A, ChipGroup::MODELS_V1_MASKED_SUM_C, hexData.bodyname,
                     body.BaseBodyName);
  // checksum is left as it was here, and ParseProgramContainer relies on this to keep its earlier
  // value.
  if (!group) return false;
  mcu8v0::PROGRAM_CHECKSUM64 sum;
  switch (*group) {
    case ChipGroup::MODELS_V1_MASKED_SUM_A:
      sum = mcu8v0::ProgramChecksum64(program, n, true, false);
      break;
    case ChipGroup::MODELS_V1_MASKED_SUM_B:
      sum = mcu8v0::ProgramChecksum64(program, n, true, true);
      break;
    default:
      sum = mcu8v0::ProgramChecksum64(program, 2 * n, false, true);
      break;
  }
  // A sum of 0x12345678 is kept as 0x345678.
  checksum = sum.value & 0xFFFFFF;
  return true;
}

}  // namespace

// With checkOnly set, this tests the request and the login without touching the loaded program.
// Otherwise it loads a local file itself or hands a server program to LoadProgramData, and both
// ways meet in AnalyseProgram.
int CMCU8Executor_V1::ProgramLoad(int checkOnly, const Json::Value& request, Json::Value& result) {
  const bool server = IsServerRequest(request);
  const std::string programId = JsonToString(request["program_id"]);
  const int64_t writeNum = JsonToInt64(request["write_num"]);
  if (checkOnly != 0) {
    if (programId.empty() || writeNum < 0) return 0;
    if (!server) return 1;
    const LOGIN_INFO* login = GetWriter()->GetOwner()->GetLoginInfo();
    // A write number of 0 asks for unlimited writes, which this customer type may not have. The
    // refusal comes before the token test, so such a request gets 0 and not the login error.
    if (writeNum == 0 && login != nullptr &&
        JsonToInt64(JsonMember(login->customer, "type")) == kCountedCustomer)
      return 0;
    return login != nullptr && !login->token.empty() ? 1 : WRITER_E_LOGIN_REQUIRED;
  }
  // Caps a number too large for 32 bits: 3000000000 becomes 2147483647 instead of wrapping to a
  // negative count.
  const auto writeCount = static_cast<int32_t>(std::min<int64_t>(writeNum, INT32_MAX));
  if (server) {
    ctx_.packageFlags[1] = kServerMode;
    return LoadProgramData(programId, JsonToString(request["design_id"]), writeCount, request, result);
  }
  ClearProgram();
  EXECUTOR_INFO writer;
  GetInfo(writer);
  Message("正在读取程序数据...");
  PROGRAM_INFO program;
  BODY_XML body;
  CProgramFileLoader loader;
  const std::string bodyName = JsonToString(request["body_name"]);
  if (!loader.Load(programId.c_str(), body, program, bodyName.empty() ? nullptr : bodyName.c_str())) {
    // A load the operator cancelled ends with a plain 0 and no error text.
    if (loader.cancelled != 0) return 0;
    return Refused(0, FormatText("读取程序数据失败! %s", loader.errorText.c_str()));
  }
  TellLoadWarning(loader);
  ctx_.packageFlags[1] = static_cast<uint8_t>(JsonToInt64(request["mode"]) & 0xFF);
  return AnalyseProgram(writer, writeCount, nullptr, program, body, result);
}

// Fetches the program together with a write ticket, passes its data through a private file to the
// same loader that local files use, and hands the ticket on with the result. When the loader gives
// up, the ticket goes to EndGrant.
int CMCU8Executor_V1::LoadProgramData(const std::string& programId, const std::string& designId,
                                      int32_t writeCount, const Json::Value& request, Json::Value& result) {
  if (programId.empty() || writeCount < 0) return InvalidArgument(0);
  ClearProgram();
  EXECUTOR_INFO writer;
  GetInfo(writer);
  Message("正在获取程序数据...");
  PROGRAM_INFO program;
  BODY_XML body;
  // The fetch works on a copy, as request is const and its source and body name are still read
  // below.
  Json::Value fetchRequest = request;
  std::unique_ptr<WRITE_TICKET> ticket = CWriterDataAccess::Instance().FetchProgram(
      writer, programId.c_str(), designId.c_str(), writeCount, fetchRequest, program, body);
  if (!ticket) return Refused(0, "获取程序数据失败!");
  Message("获取程序数据成功!");
  const bool server = IsServerRequest(request);
  if (server) program.rawFile = true;
  // A program without buffers, or with a null first one, becomes an empty span instead of a null
  // access.
  const std::span<const uint8_t> data = program.buffers.empty() || !program.buffers.front()
                                            ? std::span<const uint8_t>()
                                            : std::span<const uint8_t>(program.buffers.front()->data);
  // Must live until the last reader is done: both the loader and the HexTextReader below open it
  // by path. Its destructor deletes the file on every way out.
  const PrivateHexFile file(data);
  if (file.path().empty())
    return EndGrant(writer, std::move(ticket), Refused(0, "读取程序数据失败! 无法写入临时文件"));
  CProgramFileLoader loader;
  const std::string bodyName = JsonToString(request["body_name"]);
  if (!loader.Load(file.path().c_str(), body, program, bodyName.empty() ? nullptr : bodyName.c_str())) {
    if (loader.cancelled != 0) return EndGrant(writer, std::move(ticket), 0);
    return EndGrant(writer, std::move(ticket),
                    Refused(0, FormatText("读取程序数据失败! %s", loader.errorText.c_str())));
  }
  TellLoadWarning(loader);
  // Copied out before the ticket is moved. Reading it within the call to AnalyseProgram could
  // happen after the move, when ticket is already null, because the order of arguments is
  // unspecified.
  const int32_t granted = ticket->writeNum;
  if (server) {
    HexTextReader reader;
    // Without its start the program would be placed at 0.
    if (!reader.Load(file.path().c_str())) return Refused(0, "读取程序数据失败! 无法读取程序的起始地址");
    const uint32_t first = reader.SortByAddress();
    body.startAddress = first;
    result["start_addr"] = first;
  }
  return AnalyseProgram(writer, granted, std::move(ticket), program, body, result);
}

// Makes the program current: TakeProgram comes first, then the limit, the trim address and the
// size that depend on it, and last the views. Any result other than 1 from TakeProgram is returned
// before these steps.
int CMCU8Executor_V1::AnalyseProgram(const EXECUTOR_INFO& writer, int32_t writeCount,
                                     std::unique_ptr<WRITE_TICKET> ticket, const PROGRAM_INFO& program,
                                     const BODY_XML& body, Json::Value& result) {
  const int taken = TakeProgram(writer, writeCount, std::move(ticket), program, body);
  if (taken != 1) return taken;
  {
    auto lock = BufferLock();
    // An encrypted program brings its own limit, which replaces the requested or granted count.
    if (ctx_.hexData.encryptfile != 0) ctx_.writeLimit = ctx_.hexData.limitnumber;
  }
  static_cast<void>(SelectIrcTrimAddress());
  {
    auto lock = BufferLock();
    ctx_.programLoaded = 1;
    // Two bytes for each unit of DispRomSpace: 0x1000 gives 0x2000, and GetAddressRange then ends
    // at 0x1FFF.
    ctx_.dataSize = 2 * ctx_.bodyInfo.DispRomSpace;
  }
  NotifyViewsChanged();
  // A program with a pending finish token is named by its guid, any other by its file path.
  result["program_id"] = ctx_.pendingFinishToken ? ctx_.program.guid : ctx_.program.filePath;
  result["write_num"] = ctx_.writeLimit;
  ReadRollCodeRecord();
  return 1;
}

// Fills hexData from the program's JSON and then settles the checksum, where later steps override
// earlier ones: stored value, CRC32, masked sum, and a plain sum if the result is still 0. It
// reads ctx_.bodyInfo and ctx_.programImage, so both must already belong to this program.
int CMCU8Executor_V1::ParseProgramContainer(const PROGRAM_INFO& program, mcu8v0::HEX_DATA_INFO& hexData) {
  const Json::Value& hex = JsonMember(program.programData, "HexData");
  if (!hex.isObject()) return 0;
  hexData.bodyname = JsonToString(JsonMember(hex, "bodyname"));
  hexData.codeoption = Number(hex, "codeoption");
  hexData.filesize = Number(hex, "filesize");
  hexData.binver = static_cast<uint16_t>(Number(hex, "binver"));
  hexData.checksum = Number(hex, "checksum");
  hexData.isSpecial = static_cast<int32_t>(Number(hex, "isSpecial"));
  hexData.package = JsonToString(JsonMember(program.programData, "package"));
  hexData.encryptfile = Number(program.description, "encryptfile") != 0 ? 1 : 0;
  // Without encryption the serial number is set to 0xFFFFFFFF, whatever the description says.
  hexData.snnumber = hexData.encryptfile != 0 ? Number(program.description, "snnumber") : 0xFFFFFFFFu;
  hexData.limitnumber = static_cast<uint16_t>(Number(program.description, "limitnumber"));

  const BODY_INFO& body = ctx_.bodyInfo;
  const PROGRAM_BUFFER* image = program.FindBuffer("program");
  std::span<const uint8_t> data =
      image != nullptr ? std::span<const uint8_t>(image->data) : std::span<const uint8_t>();
  // The checksum goes with the bytes the package carries.
  if (!ctx_.programImage.empty() && !CarriesWholeProgram(body)) data = ctx_.programImage;
  // Without a "program" buffer the stored checksum stands, unless it is 0.
  if (image != nullptr) {
    if (body.ChipType == 32 ||
        InChipGroup(ChipGroup::FRAGMENTS_V1_CRC32, hexData.bodyname, body.BaseBodyName)) {
      hexData.checksum = Crc32(data.data(), data.size());
      hexData.aprom_checksum = hexData.checksum;
    }
    // Runs after the CRC32 so that a chip in a masked-sum group gets that sum; for other chips the
    // value stays. aprom_checksum keeps the CRC32 in either case.
    static_cast<void>(MaskedChecksum(hexData, body, data, hexData.checksum));
  }
  hexData.checksumComputed = 0;
  if (hexData.checksum == 0) {
    hexData.checksumComputed = 1;
    // Only the low 16 bits are kept: a sum of 0x1234567 gives 0x4567. checksumComputed records
    // that the value comes from here.
    hexData.checksum =
        mcu8v0::ProgramChecksum64(data, 2 * body.ChecksumRomSpace, false, false).value & 0xFFFF;
  }
  // Part sums and flash fields are read only for chips of this group or bodies that ask for three
  // sums; for others hexData keeps what it had.
  if (!InChipGroup(ChipGroup::MODELS_V1_PART_SUMS, hexData.bodyname, body.BaseBodyName) &&
      body.Show3PartChecksum != 1)
    return 1;
  ReadPartSums(hex, hexData);
  hexData.flash_data = static_cast<int32_t>(Number(hex, "flash_data"));
  hexData.flash_checksum = Number(hex, "flash_checksum");
  return 1;
}

// Derives the trim address from the code options of the loaded program. Without options, or for a
// chip in neither group, the address in bodyInfo stays as it is, and the result is 1 in every
// case.
int CMCU8Executor_V1::SelectIrcTrimAddress() {
  PROGRAM_CODE_OPTIONS options;
  auto lock = BufferLock();
  if (ReadBodyCodeOptions(ctx_.program, options) == 0 || options.options.count <= 0) return 1;
  const CODE_OPTION_BUFFER& items = options.options;
  BODY_INFO& body = ctx_.bodyInfo;
  if (InChipGroup(ChipGroup::SERIES_V1_IRC_LOW, body)) {
    // The second option from the end is read next, so a single option would give index -1.
    if (items.count < 2) return 1;
    // The mask keeps bits 1, 3 and 4. 0x1C gives 0x18, which is 24, and selects 0x1059; any value
    // with bit 1 set, such as 0x02, falls to the default 0x1057.
    switch (items.values[items.count - 2] & 0x1A) {
      case 0:
      case 8:
      case 16:
        body.IrcTrimChipAddrOfBytes = 0x105B;
        break;
      case 24:
        body.IrcTrimChipAddrOfBytes = 0x1059;
        break;
      default:
        body.IrcTrimChipAddrOfBytes = 0x1057;
        break;
    }
  } else if (InChipGroup(ChipGroup::MODELS_V1_IRC_HIGH, body)) {
    // Bits 13 to 15 of the first option choose the address: 0x2345 gives 0x2000 and so 0x4007,
    // while any value with bit 15 set takes the default 0x4006.
    switch (items.values[0] & 0xE000) {
      case 0:
        body.IrcTrimChipAddrOfBytes = 0x4005;
        break;
      case 0x2000:
        body.IrcTrimChipAddrOfBytes = 0x4007;
        break;
      case 0x4000:
        body.IrcTrimChipAddrOfBytes = 0x4008;
        break;
      case 0x6000:
        body.IrcTrimChipAddrOfBytes = 0x4009;
        break;
      default:
        body.IrcTrimChipAddrOfBytes = 0x4006;
        break;
    }
  }
  return 1;
}

int CMCU8Executor_V1::HasBootData() {
  auto lock = BufferLock();
  return ctx_.HasBootInProgram() ? 1 : 0;
}

}  // namespace velmora::mcu8v1
