// What both MCU8 executors share on the executor base: how they tell the operator about each
// step and each failure, "dev.attr" with the display character of a buffer, clearing the
// loaded program together with the host's program views, the program and option views, and
// the option editors ("EditCodeOption", "EditUserConfig", "EditRollCode"). The generation
// given at construction selects where the two differ.
#pragma once

#include <json/value.h>

#include <memory>
#include <optional>
#include <string>

#include "mcu8/CodeOptionWords.h"
#include "mcu8/Mcu8DownloadContext.h"
#include "mcu8/UserConfig.h"
#include "program/ChipGroups.h"
#include "writer/ProtocolExecutor.h"

namespace velmora {
class CProgramFileLoader;
}  // namespace velmora

namespace velmora::mcu8v0 {

class CMCU8ExecutorBase : public CProtocolExecutor {
 public:
  // Nothing is owned; the context is the executor's own.
  CMCU8ExecutorBase(CCmdQueue* writer, IDeviceObj* device, CWriterProtocol* protocol,
                    MCU8_DOWNLOAD_CTX* context, MCU8_GENERATION generation);

  MCU8_GENERATION Generation() const { return generation_; }

  // Forgets the loaded program (the context's records stay for the views) and has the host
  // clear its program views.
  void ClearProgram();
  // "dev.attr": "method" "get" answers one empty text per ';'-separated name of "data"; "set"
  // hands each "name:value" item to SetDisplayChar for the buffer of "channel".
  [[nodiscard]] int DevAttr(int checkOnly, const Json::Value& request, Json::Value& result);
  // "displaychar": a value turns the buffer's display substitution on with that character
  // (ParseBool), an empty one off; the host is told the buffer changed. Other names do nothing.
  void SetDisplayChar(int bufferId, const std::string& name, const std::string& value);

  // Views, sent to the host on the calling thread. After a load or an edit: every view's tab
  // shown, each buffer's display hidden behind 0 while the program's "encryptshow" says so,
  // then the program view, the checksums of the program file and the option views (version
  // 1 waits a second first, less when the library stops).
  void NotifyViewsChanged();
  // "program", from whatever the context holds.
  void BuildProgramView();
  // The checksums of buffer 0 (the program file), 1 (the writer) or 2 (the chip) in the
  // "addrvalue" list: each generation's own.
  virtual void BuildChecksumView(int bufferNumber) = 0;
  // "userconfig" (with the file's "ConfigCheckSum" in "addrvalue"), "rollcode" and
  // "codeoption"; nothing while no program is loaded.
  void BuildUserConfigView();
  void BuildRollCodeView();
  void BuildCodeOptionView();

  // The option editors, for a loaded local program only (-33 otherwise, with its reason).
  // "EditCodeOption": the words from the Drustel, Fennick or Brenmoss editor into the
  // program data, optionally into the program file's header, and into the views. 1 after an
  // edit, a cancel or an editor library that is missing; 0 when Brenmoss is missing, the
  // body has no folder or the header could not be written.
  [[nodiscard]] int EditCodeOption(int checkOnly, const Json::Value& request, Json::Value& result);
  // "EditUserConfig": the words from Larkspin's "showcfg" kept as the program's "UserCfg".
  // 1 after an accepted edit; any other answer of the library as it is.
  [[nodiscard]] int EditUserConfig(int checkOnly, const Json::Value& request, Json::Value& result);
  // "EditRollCode": the row "Prop" of the rolling-code view changed to the request's member
  // of that name. A change that lets the code overflow, or an odd start address, is refused
  // with a message and the last accepted settings are shown again. 1.
  [[nodiscard]] int EditRollCode(int checkOnly, const Json::Value& request, Json::Value& result);
  // Version 1's import of the user-configuration file into the context's stream: 1, or 0
  // when the file was refused (its reason shown where it has one).
  [[nodiscard]] int LoadUserConfigCsv();

 protected:
  // A progress text; when the host refuses it, "操作已取消" follows (unless the writer was removed)
  // and the operation goes on.
  void Message(const std::string& text);
  // The loader's warning about the program it read, as a line of the output.
  void TellLoadWarning(const CProgramFileLoader& loader);
  // A hook that runs alongside a step ("...Before", "...After", "LoadAfter"): its answer
  // changes nothing.
  void RunHook(const char* name);
  // A step the frame layer failed: its result is kept as the error (with the frame layer's
  // text for it) and reported as the error text, or, for -35, only by "操作已取消"; a refusal
  // of the writer's (-36) as a writer status. The result.
  [[nodiscard]] int Failed(int result, const std::string& text);
  // A step that failed here: the same, with the text kept as the error's.
  [[nodiscard]] int Refused(int result, const std::string& text);
  // A writer status other than 0: -36 kept and reported as "<text> 原因:<status text>。" (the
  // text alone for a status without a text).
  [[nodiscard]] int StatusFailed(int status, const std::string& text);
  // A check refused with code: its reason goes into the reply, since a check runs on the
  // requesting thread and leaves the executor's own error to the writer's thread.
  [[nodiscard]] static int CheckRefused(int code, Json::Value& result);
  // What a command is refused with before it is looked up: a cancelled writer, then one whose
  // firmware was just updated; 0 to go on.
  [[nodiscard]] int CommandGate(bool firmwareUpdated);
  // A command refused with code: into the reply in check mode, else as the executor's error.
  [[nodiscard]] int RefuseCommand(int checkOnly, int code, Json::Value& result);

  MCU8_DOWNLOAD_CTX& Context() const { return *context_; }

  // A server grant whose program cannot be used: the server hears the result with it, as of
  // every grant it gave. The result.
  [[nodiscard]] static int EndGrant(const EXECUTOR_INFO& writer, std::unique_ptr<WRITE_TICKET> ticket,
                                    int32_t result);
  // What both generations' analyses of a program start with: the program with its body, the
  // ticket and the writer's identity into the context, then the chip's description, its Pro
  // options and the program's data block read. 1; -34 when they cannot be read (reported); 0
  // (E_INVALIDARG) for a negative write count or a ticket still pending. A ticket given to a
  // refused program ends with that result (EndGrant).
  [[nodiscard]] int TakeProgram(const EXECUTOR_INFO& writer, int32_t writeCount,
                                std::unique_ptr<WRITE_TICKET> ticket, const PROGRAM_INFO& program,
                                const BODY_XML& body);
  // The program's "HexData" block with the checksums the generation computes: 1, or 0 when it
  // has none. Reads the chip description already in the context.
  [[nodiscard]] virtual int ParseProgramContainer(const PROGRAM_INFO& program, HEX_DATA_INFO& hexData) = 0;

  // A boot loader offered for a program that lacks one: the merged file's default name, the
  // boot file, whether the boot image replaces the program's first bytes (else the HEX text
  // merge up to limit) and the loader's caller value.
  struct BOOT_MERGE_OFFER {
    const char* defaultName;
    std::string bootPath;
    bool bootImage;
    uint32_t limit;
    int32_t loaderValue;
  };
  // Asks whether to merge, where to save, merges and says how it went; the download that
  // offered it ends whatever happens. A flat image is merged from the program's own file.
  void OfferBootMerge(const BOOT_MERGE_OFFER& offer);
  // The library's warning box: 0, which ends the step that showed it.
  static int Warn(const char* text);

  // Makes the table the program's "UserCfg" and shows it again. False when the table could not
  // be remembered for the body (the program takes it all the same).
  [[nodiscard]] virtual bool SaveUserConfig(const USER_CFG_TABLE& table);
  // Version 1 takes the chip's IRC-trim address from the program's code options after they
  // were edited.
  virtual int SelectIrcTrimAddress() { return 1; }
  // The rolling-code record refilled from the view (a local program) or the program.
  void ReadRollCodeRecord();
  // A fresh rolling-code record as a download sends it: ReadRollCode's answer. The operator is
  // told when the write count asked for is more than the record holds.
  [[nodiscard]] int ReadRollCodeToSend(ROLL_CODE& record);

  // The last accepted rolling-code settings.
  ROLL_CODE rollCode_;

 private:
  struct NEW_CODE_OPTIONS;

  // The error event, or only "操作已取消" for -35.
  [[nodiscard]] int ReportFailure(int result, const std::string& text);
  // -36 kept and reported as "<text> 原因:<reason>。" (the text alone for an empty reason).
  [[nodiscard]] int ReasonFailed(const std::string& text, const char* reason);
  // -33 with the text, unless a local program is loaded: then 1.
  [[nodiscard]] int CheckLocalProgram(const char* refusal);
  // Code-option editing. The editors' steps answer the command's result when they end it,
  // nothing when they chose new words.
  bool InEditGroup(ChipGroup version0, ChipGroup version1) const;
  void SeedCodeOptionIni();
  [[nodiscard]] std::optional<int> AskCodeOptionEditors(NEW_CODE_OPTIONS& chosen);
  [[nodiscard]] std::optional<int> AskFennickAndBrenmoss(NEW_CODE_OPTIONS& chosen);
  [[nodiscard]] std::optional<int> AskBrenmoss(CODE_OPTION_BUFFER& edit);
  void TakeDrustelWords(NEW_CODE_OPTIONS& chosen);
  void TakeEditedWords(const CODE_OPTION_BUFFER& edit, NEW_CODE_OPTIONS& chosen);
  void StoreCodeOptions(const NEW_CODE_OPTIONS& chosen);
  // 1 to go on to the views (written, or the operator said no), 0 when it failed.
  [[nodiscard]] int RewriteProgramHeader(const NEW_CODE_OPTIONS& chosen);
  void RefreshCodeOptionViews();
  // A fresh rolling-code record of the program and the host's view: ReadRollCode's answer.
  [[nodiscard]] int ReadRollCodeNow(ROLL_CODE& record);
  // Rolling-code editing.
  void RestoreRollCode();
  [[nodiscard]] int FinishRollCode();
  // Refuses the change with the text when the last value passes what the code's length holds.
  bool RollCodeOverflows(__int128 last, const char* text);

  MCU8_DOWNLOAD_CTX* const context_;
  const MCU8_GENERATION generation_;
};

}  // namespace velmora::mcu8v0
