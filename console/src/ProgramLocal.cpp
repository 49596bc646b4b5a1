/*
 * Lets the user choose up to three program files, a chip model and a programming mode, and turns
 * the choice into one program file. The open and selection handlers record paths and show the
 * controls that the file kind and model call for. OnBnClickedOk then loads the model's description
 * into m_body, converts BIN files to HEX, checks address ranges and merges, each step relying on
 * the ones before it. On success m_strFile1 names the resulting program, while m_strChosenFile1
 * still names the user's own pick.
 */
#include "console/ProgramLocal.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <cstdio>
#include <vector>

#include "console/ChipCatalogue.h"
#include "console/HexRecord.h"
#include "console/ProgramLocalChecks.h"
#include "console/SelectChipDlg.h"
#include "console/SettingsHelpers.h"
#include "platform/folders.h"
#include "platform/prompt.h"
#include "platform/ui/StartAddressForm.h"
#include "program/BodyFiles.h"

namespace velmora {

namespace {

constexpr char kHexBinFilter[] = "Hex File(*.hex)|*.hex|BIN File(*.bin)|*.bin||";
constexpr char kBinFilter[] = "BIN File(*.bin)|*.bin||";
constexpr char kAnyProgramFilter[] = "Hex File(*.hex)|*.hex|VLN File(*.vln)|*.vln|BIN File(*.bin)|*.bin||";
constexpr char kHexFilter[] = "Hex File(*.hex)|*.hex||";

constexpr char kNoDescription[] = "读取型号配置 文件失败";
constexpr char kBeyondLimit[] = " 加载失败, 超出文件限制，请核对文件";
constexpr char kLoadFailed[] = "加载失败，请核对文件";
constexpr char kAppFailed[] = "App文件加载失败, 超出文件限制，请核对文件";
constexpr char kBootFailed[] = "Boot文件加载失败, 超出文件限制，请核对文件";
constexpr char kEfuseFailed[] = "EFUSE文件加载失败, 超出文件限制，请核对文件";
constexpr char kHex1Failed[] = "HEX1加载失败，请核对文件";
constexpr char kHex2Failed[] = "HEX2加载失败，请核对文件或取消勾选";
constexpr char kHex2AloneFailed[] = "HEX2加载失败，请核对文件";
constexpr char kEfuseWithHex2Failed[] = "EFUSE加载失败，请核对文件或取消勾选";
constexpr char kEfuseAddFailed[] = "EFUSE文件加载失败，请核对文件或取消勾选";
constexpr char kNoFileChosen[] = "请选择烧录文件";
constexpr char kNoChipModel[] = "所选芯片型号无效";

// BIN files converted for files 1 and 2: one name each, so neither overwrites the other.
constexpr char kTempFile1[] = "config/Temp.hex";
constexpr char kTempFile2[] = "config/Temp2.hex";

// A fixed-NVDS model's NVDS image: its size limit, its place and where the address edit starts.
constexpr uint64_t kFixedNvdsSize = 0x3000;
constexpr uint32_t kFixedNvdsBase = 0x400000;
constexpr char kFixedNvdsAddress[] = "7C000";

// The body name at the start of a BIN program's last 1024-byte block.
constexpr size_t kTrailerBlock = 1024;
constexpr size_t kTrailerNameSize = 16;
constexpr uint32_t kRomSlack = 0x200;

// Indexed by mode button, in the order of kModeTexts and kModes; the three must be changed
// together. A null entry shows no message.
constexpr const char* kModeMessages[] = {
    "请注意选择该配置不会进行编程！",
    "请注意选择该配置不会进行校验！",
    "请注意选择该配置不会进行编程！",
    "请注意选择该配置不会进行编程！\n擦除仅flash芯片有效，且擦除方式为片擦除",
    nullptr,
    nullptr,
};
constexpr const char* kModeTexts[] = {"查空", "编程", "校验", "擦除", "编程校验", "查空编程校验"};

constexpr QSize kDialogSize(480, 316);

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

QString Text(const char* text) { return QString::fromUtf8(text); }

// The body name a BIN program carries in its last block, up to the first 0x00, 0xFF or 0xCD;
// a file of whole blocks has no last block and gives none.
std::string TrailerBodyName(const std::vector<uint8_t>& bytes) {
  std::string name;
  // The start is the size rounded down to whole blocks: 2500 bytes give 2048, and the name is read
  // from there. For exactly 2048 bytes the start equals the size and the loop does not run.
  for (size_t at = bytes.size() / kTrailerBlock * kTrailerBlock;
       at < bytes.size() && name.size() < kTrailerNameSize; ++at) {
    const uint8_t byte = bytes[at];
    if (byte == 0x00 || byte == 0xFF || byte == 0xCD) break;
    name += static_cast<char>(byte);
  }
  return name;
}

// Rounds down: 2500 becomes 2048, and anything under 1024 becomes 0.
uint32_t RoundToBlock(uint64_t size) { return static_cast<uint32_t>(size / kTrailerBlock * kTrailerBlock); }

}  // namespace

CProgramLocal::CProgramLocal(QWidget* parent)
    : CVStyleDlg(parent),
      m_pChipList(new QComboBox(this)),
      m_pChipWarning(new QLabel(Text(kNoChipModel), this)),
      m_pUseFile1(new QCheckBox(Text("烧录文件1"), this)),
      m_pFile1(new QLineEdit(this)),
      m_pOpenFile1(new QPushButton(Text("打开"), this)),
      m_pUseFile2(new QCheckBox(Text("烧录文件2"), this)),
      m_pFile2(new QLineEdit(this)),
      m_pOpenFile2(new QPushButton(Text("打开"), this)),
      m_pUseEfuse(new QCheckBox(Text("EFUSE文件"), this)),
      m_pEfuse(new QLineEdit(this)),
      m_pOpenEfuse(new QPushButton(Text("打开"), this)),
      m_pStartCaption(new QLabel(Text("烧录文件2起始地址"), this)),
      m_pStartAddress(new QLineEdit(this)),
      m_pStartHint(new QLabel(Text("(该起始地址为十六进制绝对地址)"), this)),
      m_pEncryption(new QCheckBox(Text("加密"), this)),
      m_pModeGroup(new QGroupBox(Text("模式配置"), this)),
      m_pChipCaption(new QLabel(Text("选择芯片类型："), this)),
      m_pModeButtons(new QButtonGroup(this)),
      m_pOk(new QPushButton(Text("获取程序"), this)),
      m_pCancel(new QPushButton(Text("取消"), this)) {
  setWindowTitle(Text("程序"));
  // Before the first show: changing a window's flags hides it, and OnInitDialog runs while the
  // dialog is being shown, so there the hint would leave the modal loop running unseen.
  setWindowFlag(Qt::WindowStaysOnTopHint);
  BuildControls();
}

void CProgramLocal::BuildControls() {
  setFixedSize(kDialogSize);
  m_pChipCaption->setGeometry(16, 16, 104, 24);
  m_pChipList->setGeometry(124, 16, 248, 24);
  // Editable so that OnBnClickedOpenFile1 can show a placeholder that is no entry of the list;
  // NoInsert keeps typed text from becoming an entry.
  m_pChipList->setEditable(true);
  m_pChipList->setInsertPolicy(QComboBox::NoInsert);
  m_pEncryption->setGeometry(388, 16, 76, 24);
  m_pChipWarning->setGeometry(124, 42, 248, 18);
  const struct {
    QCheckBox* use;
    QLineEdit* path;
    QPushButton* open;
    int y;
  } rows[] = {{m_pUseFile1, m_pFile1, m_pOpenFile1, 64},
              {m_pUseFile2, m_pFile2, m_pOpenFile2, 96},
              {m_pUseEfuse, m_pEfuse, m_pOpenEfuse, 128}};
  for (const auto& row : rows) {
    row.use->setGeometry(16, row.y, 104, 24);
    row.path->setGeometry(124, row.y, 264, 24);
    // Paths come from the file dialogs alone; UpdateControls copies them from the members, and
    // nothing here reads them back from the edits.
    row.path->setReadOnly(true);
    row.open->setGeometry(396, row.y, 68, 24);
    connect(row.use, &QCheckBox::toggled, this, &CProgramLocal::OnUseFileToggled);
  }
  m_pStartCaption->setGeometry(16, 162, 132, 24);
  m_pStartAddress->setGeometry(152, 162, 100, 24);
  m_pStartAddress->setAttribute(Qt::WA_InputMethodEnabled, false);
  CStartAddressForm::KeepHexadecimalKeys(*m_pStartAddress);
  m_pStartHint->setGeometry(260, 162, 204, 24);
  m_pModeGroup->setGeometry(16, 196, 448, 72);
  for (size_t i = 0; i < m_modeButtons.size(); ++i) {
    m_modeButtons[i] = new QRadioButton(Text(kModeTexts[i]), m_pModeGroup);
    // Three buttons to a row: index 4 lands in column 1 of row 1, at x = 16 + 144 = 160 and y = 22
    // + 24 = 46.
    m_modeButtons[i]->setGeometry(16 + static_cast<int>(i % 3) * 144, 22 + static_cast<int>(i / 3) * 24, 136,
                                  22);
    // The button's id is its index, which OnModeClicked uses for kModes and kModeMessages.
    m_pModeButtons->addButton(m_modeButtons[i], static_cast<int>(i));
  }
  connect(m_pModeButtons, &QButtonGroup::idClicked, this, &CProgramLocal::OnModeClicked);
  m_pOk->setGeometry(300, 278, 78, 28);
  m_pOk->setDefault(true);
  m_pCancel->setGeometry(386, 278, 78, 28);
  connect(m_pOk, &QPushButton::clicked, this, &CProgramLocal::OnBnClickedOk);
  connect(m_pCancel, &QPushButton::clicked, this, &CProgramLocal::reject);
  connect(m_pOpenFile1, &QPushButton::clicked, this, &CProgramLocal::OnBnClickedOpenFile1);
  connect(m_pOpenFile2, &QPushButton::clicked, this, &CProgramLocal::OnBnClickedOpenFile2);
  connect(m_pOpenEfuse, &QPushButton::clicked, this, &CProgramLocal::OnBnClickedOpenEfuseFile);
  connect(m_pChipList, &QComboBox::activated, this, &CProgramLocal::OnSelChangeChip);

  // The dialog starts with file 1 and the modes. The rest appears as the choices call for it: the
  // file 2 row and chip list after a HEX file 1, the start address after a BIN file 2, the EFUSE
  // row, encryption box and warning after a chip selection.
  for (QWidget* hidden : std::initializer_list<QWidget*>{
           m_pChipList, m_pUseFile2, m_pFile2, m_pOpenFile2, m_pUseEfuse, m_pEfuse, m_pOpenEfuse,
           m_pStartCaption, m_pStartAddress, m_pStartHint, m_pEncryption, m_pChipWarning})
    hidden->setVisible(false);
}

// Gives the widget for a control id, or null for an id the dialog does not have. Mode ids are
// looked up in kModeIds, whose order must match m_modeButtons.
QWidget* CProgramLocal::Control(int id) const {
  switch (id) {
    case IDOK:
      return m_pOk;
    case IDCANCEL:
      return m_pCancel;
    case kChipListId:
      return m_pChipList;
    case kUseFile1Id:
      return m_pUseFile1;
    case kFile1EditId:
      return m_pFile1;
    case kOpenFile1Id:
      return m_pOpenFile1;
    case kUseFile2Id:
      return m_pUseFile2;
    case kFile2EditId:
      return m_pFile2;
    case kOpenFile2Id:
      return m_pOpenFile2;
    case kUseEfuseId:
      return m_pUseEfuse;
    case kEfuseEditId:
      return m_pEfuse;
    case kOpenEfuseId:
      return m_pOpenEfuse;
    case kStartCaptionId:
      return m_pStartCaption;
    case kStartEditId:
      return m_pStartAddress;
    case kStartHintId:
      return m_pStartHint;
    case kEncryptionId:
      return m_pEncryption;
    default:
      break;
  }
  for (size_t i = 0; i < kModeIds.size(); ++i) {
    if (kModeIds[i] == id) return m_modeButtons[i];
  }
  return nullptr;
}

bool CProgramLocal::OnInitDialog() {
  CVStyleDlg::OnInitDialog();
  QStringList models;
  for (const std::string& model : ReadChipIdCatalogue()) {
    if (!model.empty()) models.append(QString::fromStdString(model));
  }
  // Sorted as the list control of the system's home platform sorts, letter case aside.
  models.sort(Qt::CaseInsensitive);
  m_pChipList->addItems(models);
  // Qt makes the first entry current when an empty combo box is filled. With -1 no model counts as
  // selected until the user picks one, which SelectedChip and LoadDescriptionForOk rely on.
  m_pChipList->setCurrentIndex(-1);
  m_pOpenFile1->setEnabled(false);
  m_pOpenFile2->setEnabled(false);
  m_pOpenEfuse->setEnabled(false);
  // Set before UpdateControls, which checks the button whose kModes entry equals it.
  m_nMode = 12;
  UpdateControls();
  return true;
}

// One slot serves all three boxes and sets each open button anew from its own box, so it need not
// know which one changed.
void CProgramLocal::OnUseFileToggled() {
  m_pOpenFile1->setEnabled(m_pUseFile1->isChecked());
  m_pOpenFile2->setEnabled(m_pUseFile2->isChecked());
  m_pOpenEfuse->setEnabled(m_pUseEfuse->isChecked());
}

// Connected to idClicked, which a user's click raises and setChecked does not, so UpdateControls
// can set the buttons without bringing up these messages.
void CProgramLocal::OnModeClicked(int index) {
  m_nMode = kModes[static_cast<size_t>(index)];
  if (kModeMessages[index] != nullptr) CurrentPrompt().MessageBox(kModeMessages[index], "", MB_OK);
}

void CProgramLocal::UpdateControls() {
  m_pFile1->setText(QString::fromStdString(m_strFile1));
  m_pFile2->setText(QString::fromStdString(m_strFile2));
  m_pEfuse->setText(QString::fromStdString(m_strEfuse));
  for (size_t i = 0; i < kModes.size(); ++i) m_modeButtons[i]->setChecked(kModes[i] == m_nMode);
}

// An index below 0 means no selection even when the edit shows text, so the placeholder set by
// OnBnClickedOpenFile1 gives an empty name here.
std::string CProgramLocal::SelectedChip() const {
  return m_pChipList->currentIndex() < 0 ? std::string() : m_pChipList->currentText().toStdString();
}

// The answer depends on the description in m_body as well as on the name, so m_body has to be
// loaded first. OnSelChangeChip works on a description of its own and calls InChipGroup directly.
bool CProgramLocal::IsModel(ChipGroup group, const std::string& name) const {
  return InChipGroup(group, name, m_body.BaseBodyName);
}

// On false the callers return at once and keep the path they had.
bool CProgramLocal::AskFile(const char* filter, const char* defaultExt, std::string& path) {
  FILE_DIALOG_REQUEST request;
  request.filter = filter;
  request.defaultExt = defaultExt;
  return CurrentPrompt().AskFile(request, path);
}

// m_bFile2Shown is kept because hiding a ticked box does not untick it; OnBnClickedOk uses the
// flag to leave out a hidden file 2.
void CProgramLocal::ShowFile2Controls(bool show) {
  for (QWidget* control : std::initializer_list<QWidget*>{m_pFile2, m_pUseFile2, m_pOpenFile2, m_pChipList})
    control->setVisible(show);
  m_bFile2Shown = show;
}

void CProgramLocal::ShowStartControls(bool show) {
  m_pStartCaption->setVisible(show);
  m_pStartAddress->setVisible(show);
  m_pStartHint->setVisible(show);
}

void CProgramLocal::Refuse(const std::string& text) { CurrentPrompt().MessageBox(text, "", MB_OK); }

void CProgramLocal::OnBnClickedOpenFile1() {
  std::string path;
  if (!AskFile(kHexBinFilter, "hex", path)) return;
  m_strFile1 = path;
  // The user's pick is kept apart because m_strFile1 may later be replaced by a converted or
  // merged file; OnBnClickedOk tests this copy to tell whether a BIN file was chosen.
  m_strChosenFile1 = path;
  m_bFile1IsHex = IsIntelHexFile(path);
  if (m_bFile1IsHex) {
    m_pChipList->setCurrentIndex(-1);
    m_pChipList->setEditText(Text(kChipPlaceholder));
    // A HEX file needs a model from the list: OK stays disabled until OnSelChangeChip finds a
    // valid one.
    m_pOk->setEnabled(false);
    m_pOpenFile1->setVisible(true);
  }
  ShowFile2Controls(m_bFile1IsHex);
  UpdateControls();
}

void CProgramLocal::OnSelChangeChip() {
  const std::string chip = SelectedChip();
  const bool valid = !chip.empty() && chip != kChipPlaceholder;
  m_pOk->setEnabled(valid);
  m_pChipWarning->setVisible(!valid);
  // A local description, so that browsing the models leaves m_body alone; LoadDescriptionForOk
  // loads the selected one into it.
  BODY_INFO body;
  if (!LoadChipDescription(chip, body)) {
    Refuse(kNoDescription);
    return;
  }
  const bool fixedNvds = InChipGroup(ChipGroup::MODELS_FIXED_NVDS, chip, body.BaseBodyName);
  // Models with an NVDS area take an NVDS image as file 2, at an address the model gives, hence
  // the read-only edit. For the others file 2 is a BOOT file and the user types its address.
  if (body.NVDSMaxSize != 0 || fixedNvds) {
    m_pUseFile1->setText(Text("APP文件"));
    m_pUseFile2->setText(Text("NVDS文件"));
    m_pStartCaption->setText(Text("NVDS起始地址"));
    char address[16];
    // Five digits at least, in upper case: 0x7C000 gives 7C000 and 0x400 gives 00400.
    std::snprintf(address, sizeof address, "%05X", body.NVDSAddress);
    m_pStartAddress->setText(QString::fromUtf8(body.NVDSMaxSize != 0 ? address : kFixedNvdsAddress));
    m_pStartAddress->setReadOnly(true);
  } else {
    m_pEncryption->setVisible(InChipGroup(ChipGroup::MODELS_ENCRYPTION_CHOICE, chip, body.BaseBodyName));
    m_pUseFile1->setText(Text("APP文件"));
    m_pUseFile2->setText(Text("BOOT文件"));
    m_pStartCaption->setText(Text("BOOT文件起始地址"));
    m_pStartAddress->clear();
    m_pStartAddress->setReadOnly(false);
  }
  // As with m_bFile2Shown, the flag keeps a ticked but hidden EFUSE box from counting at OK.
  m_bEfuseShown = body.EFUSEMaxSize != 0;
  m_pUseEfuse->setVisible(m_bEfuseShown);
  m_pEfuse->setVisible(m_bEfuseShown);
  m_pOpenEfuse->setVisible(m_bEfuseShown);
}

void CProgramLocal::OnBnClickedOpenFile2() {
  // The description decides which file kinds the dialog offers: BIN alone for a model with an NVDS
  // size, otherwise HEX, VLN or BIN.
  BODY_INFO body;
  if (!LoadChipDescription(SelectedChip(), body)) {
    Refuse(kNoDescription);
    return;
  }
  std::string path;
  const bool nvds = body.NVDSMaxSize != 0;
  if (!AskFile(nvds ? kBinFilter : kAnyProgramFilter, nvds ? "bin" : "hex", path)) return;
  m_strFile2 = path;
  // HEX records carry their own addresses; a BIN file has none, so the user has to see where it
  // will start.
  ShowStartControls(Contains(path, ".bin"));
  UpdateControls();
}

void CProgramLocal::OnBnClickedOpenEfuseFile() {
  std::string path;
  if (!AskFile(kHexFilter, "hex", path)) return;
  m_strEfuse = path;
  UpdateControls();
}

void CProgramLocal::OnBnClickedOk() {
  // A failed OK before this one must not leave its segments in the merge.
  m_mergeSet.Clear();
  // A box counts when it is ticked and its row is shown, since a tick outlives a change of file or
  // model that hides the row.
  CHOSEN_FILES chosen;
  chosen.file1 = m_pUseFile1->isChecked();
  chosen.file2 = m_pUseFile2->isChecked() && m_bFile2Shown;
  chosen.efuse = m_pUseEfuse->isChecked() && m_bEfuseShown;
  // A ticked file that was never chosen has nothing to load: say that, not what loading no
  // path gives.
  if ((chosen.file1 && m_strFile1.empty()) || (chosen.file2 && m_strFile2.empty()) ||
      (chosen.efuse && m_strEfuse.empty())) {
    Refuse(kNoFileChosen);
    return;
  }
  CHexFileCache files;
  // The order matters. PlaceBin needs m_body, and the range checks and the merge need the paths
  // that the conversions leave behind. File 2 goes before file 1 because ConvertBinFile1 may load
  // another model's description into m_body, while file 2 is placed by the one loaded first. The
  // first step to fail ends the chain and leaves the dialog open.
  if (!LoadDescriptionForOk() || !ConvertBinFile2(chosen) || !ConvertBinFile1(chosen) ||
      !CheckRanges(chosen, files) || !CollectAndMerge(chosen, files))
    return;
  // For a BIN file 1 the body name was set from the chip dialog in ConvertBinFile1 and must stay.
  // The chosen path is tested because m_strFile1 may by now name a converted or merged file.
  if (!Contains(m_strChosenFile1, ".bin"))
    m_strBodyName = m_pChipList->currentIndex() >= 0 && m_bFile1IsHex ? SelectedChip() : std::string();
  UpdateControls();
  m_nStartAddress = m_mergeSet.GetLowestAddress();
  EndDialog(IDOK);
}

// A selected model settles the description. Without one, file 1 itself is read, a body name is
// looked for in its last block, and its size is held against the ROM space of the description in
// m_body.
bool CProgramLocal::LoadDescriptionForOk() {
  if (m_pChipList->currentIndex() >= 0) {
    static_cast<void>(LoadChipDescription(SelectedChip(), m_body));
    return true;
  }
  if (m_strFile1.empty()) {
    Refuse(kNoFileChosen);
    return false;
  }
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(m_strFile1.c_str(), bytes)) {
    Refuse(m_strFile1 + kBeyondLimit);
    return false;
  }
  // A colon starts a HEX record, so such a file is text and has no trailer to read. When no name
  // is found, m_body stays as it was.
  if (!bytes.empty() && bytes[0] != ':') {
    const std::string name = TrailerBodyName(bytes);
    if (!name.empty()) static_cast<void>(LoadChipDescription(name, m_body));
  }
  // Both sizes are rounded down to whole blocks first. With a ROM space of 65536 the bound is
  // 66048: a file of 66559 bytes rounds to 65536 and passes, one of 66560 is refused.
  if (m_body.CheckRomSpace != 0 &&
      RoundToBlock(bytes.size()) > RoundToBlock(m_body.ChipRomSpace) + kRomSlack) {
    Refuse(m_strFile1 + kBeyondLimit);
    return false;
  }
  return true;
}

// Checks the size of a BIN file bound for an NVDS area and moves start from an offset to an
// absolute address. For a fixed-NVDS model, the offset 0x7C000 becomes 0x47C000 and the file may
// hold at most 0x3000 = 12288 bytes. For other models without an NVDS size, start stays as given
// and no size is checked here.
bool CProgramLocal::PlaceBin(const std::string& path, uint32_t& start) {
  if (m_body.NVDSMaxSize != 0) {
    if (!FileSizeAtMost(path, m_body.NVDSMaxSize)) {
      Refuse(path + kBeyondLimit);
      return false;
    }
    start += m_body.NVDSBaseAddress;
  } else if (IsModel(ChipGroup::MODELS_FIXED_NVDS, SelectedChip()) ||
             IsModel(ChipGroup::MODELS_FIXED_NVDS, m_strBodyName)) {
    if (!FileSizeAtMost(path, kFixedNvdsSize)) {
      Refuse(path + kBeyondLimit);
      return false;
    }
    start += kFixedNvdsBase;
  }
  return true;
}

bool CProgramLocal::Convert(std::string& path, const char* tempName, uint32_t start) {
  const std::string temp = JoinPath(ProgramFolder(), tempName);
  if (WriteHexFile(path, temp, start) != kHexOk) {
    Refuse(path + kLoadFailed);
    return false;
  }
  // The path changes after the HEX file has been written, so a refusal names the user's file and
  // leaves it in place for the next try.
  path = temp;
  return true;
}

bool CProgramLocal::ConvertBinFile2(const CHOSEN_FILES& chosen) {
  // True here means there is nothing to convert, and the chain in OnBnClickedOk goes on.
  if (!chosen.file2 || !Contains(m_strFile2, ".bin")) return true;
  m_strStartAddressText = m_pStartAddress->text().toStdString();
  // The edit holds hexadecimal text without a prefix. For an NVDS image PlaceBin then adds the
  // area's base address, so start is final after that call.
  uint32_t start = HexTextToUInt(m_strStartAddressText);
  return PlaceBin(m_strFile2, start) && Convert(m_strFile2, kTempFile2, start);
}

bool CProgramLocal::ConvertBinFile1(const CHOSEN_FILES& chosen) {
  // Reset first: a value left by an earlier OK would make CollectAndMerge skip the merge for a
  // file that needs it.
  m_bFile1Image = false;
  if (!chosen.file1 || !Contains(m_strFile1, ".bin")) return true;
  CSelectChipDlg chipDialog(this);
  // Cancelling the chip dialog stops the OK without a message and leaves this dialog open.
  if (chipDialog.DoModal() != IDOK) return false;
  m_strBodyName = chipDialog.BodyName();
  // From here on m_body describes the model chosen in the chip dialog, which PlaceBin and the
  // range checks then use.
  static_cast<void>(LoadChipDescription(m_strBodyName, m_body));
  uint32_t start = HexTextToUInt(chipDialog.StartAddressText());
  if (!PlaceBin(m_strFile1, start)) return false;
  // The library takes an 8-bit program file byte for byte and reads its header. As HEX text
  // the same program lost the header: its own checksum, code-option word and write limit, the
  // library then computing a checksum over the text.
  m_bFile1Image = start == 0 && !chosen.file2 && !chosen.efuse && IsProgramImage(m_strFile1);
  return m_bFile1Image || Convert(m_strFile1, kTempFile1, start);
}

// Tells whether the file can go on as it is: the model states no application size limit and the
// file's last block carries the very body name chosen. A file of whole blocks yields an empty
// name, which cannot match because m_strBodyName must not be empty.
bool CProgramLocal::IsProgramImage(const std::string& path) const {
  std::vector<uint8_t> bytes;
  return m_body.AppMaxSize == 0 && !m_strBodyName.empty() && ReadFileBytes(path.c_str(), bytes) != 0 &&
         TrailerBodyName(bytes) == m_strBodyName;
}

// Chooses the check by what the description offers. A stated maximum size means a range check,
// with the option area's limits passed along; otherwise a model of one of the two name groups is
// checked by its name. A model with neither passes, as there is no limit to hold the file against.
bool CProgramLocal::CheckFileRanges(const std::string& path, uint32_t maxSize, uint32_t minAddr,
                                    uint32_t maxAddr, const char* failure, CHexFileCache& files) {
  if (maxSize != 0) {
    if (CheckAddressRanges(path, maxSize, minAddr, maxAddr, m_body.OptionMaxSize, m_body.OptionMinAddress,
                           m_body.OptionMaxAddress, &files))
      return true;
    Refuse(failure);
    return false;
  }
  const std::string chip = SelectedChip();
  if (IsModel(ChipGroup::MODELS_SIZES_IN_NAME, chip))
    return CheckSizeByModelName(
        path, InChipGroup(ChipGroup::MODELS_SIZES_IN_NAME, chip) ? chip : m_body.BaseBodyName, &files);
  if (IsModel(ChipGroup::MODELS_SIZES_IN_WORDS, chip))
    return CheckSizeByModelWords(
        path, InChipGroup(ChipGroup::MODELS_SIZES_IN_WORDS, chip) ? chip : m_body.BaseBodyName, &files);
  return true;
}

bool CProgramLocal::CheckRanges(const CHOSEN_FILES& chosen, CHexFileCache& files) {
  std::vector<std::string> paths;
  if (chosen.file1) paths.push_back(m_strFile1);
  if (chosen.file2) paths.push_back(m_strFile2);
  if (chosen.efuse) paths.push_back(m_strEfuse);
  // The paths are collected after the conversions, so a converted BIN file is read as its HEX
  // copy. The same cache then serves the checks below and CollectAndMerge.
  files.ReadAll(paths);
  if (chosen.file1 && !CheckFileRanges(m_strFile1, m_body.AppMaxSize, m_body.AppMinAddress,
                                       m_body.APPMaxAddress, kAppFailed, files))
    return false;
  if (chosen.file2 && !CheckFileRanges(m_strFile2, m_body.BootMaxSize, m_body.BootMinAddress,
                                       m_body.BootMaxAddress, kBootFailed, files))
    return false;
  // A model without an EFUSE size has no limits to check against. The three zeros stand where the
  // other files pass their option area.
  if (chosen.efuse && m_body.EFUSEMaxSize != 0 &&
      !CheckAddressRanges(m_strEfuse, m_body.EFUSEMaxSize, m_body.EFUSEMinAddress, m_body.EFUSEMaxAddress, 0,
                          0, 0, &files)) {
    Refuse(kEfuseFailed);
    return false;
  }
  return true;
}

// Gathers the chosen files into m_mergeSet and leaves the path of the resulting program in
// m_strFile1. One file is used where it lies; two or three are written out together as a new file.
bool CProgramLocal::CollectAndMerge(const CHOSEN_FILES& chosen, CHexFileCache& files) {
  struct ADDITION {
    // Points at the path member itself, so a change made to m_strFile1 before the loop is seen
    // there.
    const std::string* path;
    const char* failure;
  };
  // The image is the program itself, and no HEX text to read.
  if (m_bFile1Image) return true;
  std::vector<ADDITION> additions;
  if (chosen.file1) additions.push_back({&m_strFile1, kHex1Failed});
  if (chosen.file2) additions.push_back({&m_strFile2, chosen.file1 ? kHex2Failed : kHex2AloneFailed});
  if (chosen.efuse)
    additions.push_back({&m_strEfuse, chosen.file1 && chosen.file2 ? kEfuseWithHex2Failed : kEfuseAddFailed});
  if (additions.empty()) {
    Refuse(kNoFileChosen);
    return false;
  }
  if (additions.size() == 1) {
    // One file alone is the program itself.
    if (chosen.file2) m_strFile1 = m_strFile2;
    if (chosen.efuse) m_strFile1 = m_strEfuse;
    // The path just moved into m_strFile1, so the entry has to follow it. The loop still runs for
    // one file, because OnBnClickedOk takes the start address from m_mergeSet.
    additions.front().path = &m_strFile1;
    if (chosen.file2) additions.front().failure = kHex2Failed;
  }
  for (const ADDITION& addition : additions) {
    // An empty path or a file the cache cannot give ends the merge with the message for that file.
    // The files go in as file 1, file 2, EFUSE.
    const CHexMergeSet* file = addition.path->empty() ? nullptr : files.Read(*addition.path);
    if (file == nullptr) {
      Refuse(addition.failure);
      return false;
    }
    m_mergeSet.MergeFileSet(*file);
  }
  if (additions.size() == 1) return true;
  const std::string merged = CHexMergeSet::MergedFilePath();
  if (!m_mergeSet.WriteMergedFile(merged)) {
    Refuse(merged + kLoadFailed);
    return false;
  }
  // From here m_strFile1 names the merged file, which UpdateControls then shows in place of the
  // first file's path.
  m_strFile1 = merged;
  return true;
}

}  // namespace velmora
