// The main dialog's frame: its controls and fixed layout, the initialisation in order, the
// bands, the theme, the title, the column widths of its list panes and the shutdown.
#include "console/TavistoUxDlg.h"

#include <unistd.h>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QShortcut>
#include <QTimerEvent>

#include <cstdio>

#include "common/TextHelpers.h"
#include "console/AboutDlg.h"
#include "console/SettingsHelpers.h"
#include "console/SingleInstance.h"
#include "console/WriterLibrary.h"
#include "platform/errors.h"
#include "platform/folders.h"
#include "platform/programconfig.h"
#include "platform/prompt.h"
#include "platform/settings.h"
#include "platform/ui/bridge.h"
#include "platform/ui/kit/KitVisualManager.h"
#include "platform/ui/resources.h"
#include "qzx/fieldcursor.h"
#include "qzx/qzxconfigreader.h"
#include "qzx/qzxrefptr.h"
#include "views/CommandView.h"
#include "views/MemoryFrameDlg.h"
#include "views/MyButton.h"
#include "views/MyListCtrl.h"
#include "views/MyMenuButton.h"
#include "views/MyPropList.h"
#include "views/MySplitterWnd.h"
#include "views/MyTabButton.h"
#include "views/MyTabWnd.h"
#include "views/OutputStateMsgDlg.h"
#include "views/OutputView.h"
#include "views/ScriptEngine.h"
#include "views/WriterCalls.h"

namespace velmora {

namespace {

constexpr char kSettingsSection[] = "Settings";
constexpr char kThemeKey[] = "VisualManager";
// Passed to SetVisualStyle as a theme index when the setting is absent. The combo box is filled
// from ThemeNames() and set to GetVisualStyle(), so both must count themes in the same order.
constexpr int kDefaultTheme = 9;
constexpr char kLibraryStillBusy[] = "烧录管理对象仍在执行命令, 程序无法正常关闭, 将直接退出。";
constexpr char kScriptStillRunning[] = "脚本仍在运行, 程序无法正常关闭, 将直接退出。";
// The close could not free what a running thread still reaches.
constexpr int kAbandonedExitCode = 1;
constexpr char kResourceCaption[] = "TavistoUx";
constexpr char kAboutMenuText[] = "关于 TavistoUx(&A)...";
constexpr int kIconId = 128;
constexpr int kTabImagesId = 166;

// Dialog 102, laid out once for a 1366 x 768 screen.
constexpr QSize kClientSize(1200, 660);

// One control's place in the dialog's client coordinates. CreateControls dereferences
// m_controls.value(id) for each entry without a test, so an id added here needs a control created
// before the layout loop runs.
struct CONTROL_RECT {
  int id;
  QRect rect;
};

// The two tab buttons, kFullViewId and kClearId, have no entry because CreateSplitterAndTabs
// places them once the splitter has its size. The erase button spans x 484 to 547 and so overlaps
// the run script button, which starts at 500; that works while the erase button stays hidden.
constexpr CONTROL_RECT kLayout[] = {
    {CTavistoUxDlg::kLocalProgramId, QRect(10, 7, 64, 58)},
    {CTavistoUxDlg::kNetProgramId, QRect(76, 7, 64, 58)},
    {CTavistoUxDlg::kDownloadId, QRect(154, 7, 64, 58)},
    {CTavistoUxDlg::kWriteId, QRect(220, 7, 64, 58)},
    {CTavistoUxDlg::kCheckEmptyId, QRect(286, 7, 64, 58)},
    {CTavistoUxDlg::kReadChipId, QRect(352, 7, 64, 58)},
    {CTavistoUxDlg::kVerifyId, QRect(418, 7, 64, 58)},
    {CTavistoUxDlg::kEraseId, QRect(484, 7, 64, 58)},
    {CTavistoUxDlg::kRunScriptId, QRect(500, 7, 64, 58)},
    {CTavistoUxDlg::kGroupProgramId, QRect(6, 1, 138, 12)},
    {CTavistoUxDlg::kGroupChipId, QRect(150, 1, 336, 12)},
    {CTavistoUxDlg::kGroupScriptId, QRect(496, 1, 72, 12)},
    {CTavistoUxDlg::kGroupRightId, QRect(832, 1, 362, 12)},
    {CTavistoUxDlg::kLoginId, QRect(836, 9, 120, 26)},
    {CTavistoUxDlg::kToolsId, QRect(960, 9, 84, 26)},
    {CTavistoUxDlg::kUpdateId, QRect(1048, 9, 70, 26)},
    {CTavistoUxDlg::kAboutId, QRect(1122, 9, 70, 26)},
    {CTavistoUxDlg::kUpdateStatusId, QRect(836, 41, 150, 22)},
    {CTavistoUxDlg::kThemeId, QRect(992, 40, 200, 24)},
    {CTavistoUxDlg::kProgramStatusId, QRect(8, 76, 310, 26)},
    {CTavistoUxDlg::kProgramPaneId, QRect(8, 104, 310, 252)},
    {CTavistoUxDlg::kWriterStatusId, QRect(8, 362, 310, 26)},
    {CTavistoUxDlg::kWriterPaneId, QRect(8, 390, 310, 222)},
    {CTavistoUxDlg::kSplitterAreaId, QRect(326, 76, 866, 536)},
    {CTavistoUxDlg::kProgressId, QRect(8, 626, 250, 22)},
    {CTavistoUxDlg::kPercentId, QRect(262, 627, 50, 22)},
    {CTavistoUxDlg::kStopId, QRect(316, 624, 64, 26)},
    {CTavistoUxDlg::kOperationTextId, QRect(386, 627, 600, 22)},
    {CTavistoUxDlg::kFirmwareId, QRect(1100, 624, 92, 26)},
};

// A row here is enough to create a CMyButton and route its click to OnCommand with the same id.
// The caption is UTF-8. The two status captions are also rows, since they are buttons drawn as
// plain text.
struct TOOL_BUTTON {
  int id;
  const char* caption;
};

constexpr TOOL_BUTTON kButtons[] = {
    {CTavistoUxDlg::kLocalProgramId, "本地程序"},
    {CTavistoUxDlg::kNetProgramId, "网络程序"},
    {CTavistoUxDlg::kDownloadId, "下载"},
    {CTavistoUxDlg::kWriteId, "烧录"},
    {CTavistoUxDlg::kCheckEmptyId, "查空"},
    {CTavistoUxDlg::kEraseId, "芯片擦除"},
    {CTavistoUxDlg::kReadChipId, "读芯片"},
    {CTavistoUxDlg::kVerifyId, "校验"},
    {CTavistoUxDlg::kRunScriptId, "运行脚本"},
    {CTavistoUxDlg::kUpdateId, "更新"},
    {CTavistoUxDlg::kAboutId, "关于"},
    {CTavistoUxDlg::kFirmwareId, "升级固件"},
    {CTavistoUxDlg::kProgramStatusId, "芯片型号:"},
    {CTavistoUxDlg::kWriterStatusId, "烧录器:"},
    {CTavistoUxDlg::kStopId, "停止"},
};

// Look and tooltip of one toolbar control, which may be a CMyButton or a CMyMenuButton.
// SetupToolbar finds out which by casting, so both kinds can share the table.
struct TOOL_SETUP {
  int id;
  int icon;  // 0: none
  int iconSize;
  const char* toolTip;  // null: none
};

// SetupToolbar's order.
constexpr TOOL_SETUP kToolSetup[] = {
    {CTavistoUxDlg::kLocalProgramId, 163, 32, "从本地磁盘选择程序文件 (Ctrl+O)"},
    {CTavistoUxDlg::kNetProgramId, 145, 32, "从网络选择程序文件 (Ctrl+E)"},
    {CTavistoUxDlg::kDownloadId, 139, 32, "下载程序到烧录器 (Ctrl+L)"},
    {CTavistoUxDlg::kWriteId, 140, 32, "烧录程序到芯片 (Ctrl+W)"},
    {CTavistoUxDlg::kCheckEmptyId, 138, 32, "烧录器查空 (Ctrl+Q)"},
    {CTavistoUxDlg::kReadChipId, 141, 32, "从芯片读数据 (Ctrl+I)"},
    {CTavistoUxDlg::kVerifyId, 144, 32, "校验烧录器数据 (Ctrl+K)"},
    {CTavistoUxDlg::kRunScriptId, 155, 32, "打开并执行脚本文件 (Ctrl+R)"},
    {CTavistoUxDlg::kLoginId, 158, 16, "登录服务器"},
    {CTavistoUxDlg::kToolsId, 0, 0, "执行自动化命令"},
    {CTavistoUxDlg::kAboutId, 172, 16, "关于工具软件"},
    {CTavistoUxDlg::kUpdateId, 173, 16, "检查配置文件更新"},
    {CTavistoUxDlg::kFirmwareId, 0, 0, "更新固件程序"},
    {CTavistoUxDlg::kFullViewId, 176, 16, "全窗口显示"},
    {CTavistoUxDlg::kClearId, 175, 16, "清除内容"},
};

// Accelerator table 181.
struct ACCELERATOR {
  const char* keys;
  int id;
};

// Each entry goes to OnCommand with its id, just as a click does, so a command can have a shortcut
// without a visible button: Ctrl+T sends kEraseId although that button is hidden.
constexpr ACCELERATOR kAccelerators[] = {
    {"Ctrl+O", CTavistoUxDlg::kLocalProgramId}, {"Ctrl+E", CTavistoUxDlg::kNetProgramId},
    {"Ctrl+L", CTavistoUxDlg::kDownloadId},     {"Ctrl+W", CTavistoUxDlg::kWriteId},
    {"Ctrl+Q", CTavistoUxDlg::kCheckEmptyId},   {"Ctrl+K", CTavistoUxDlg::kVerifyId},
    {"Ctrl+I", CTavistoUxDlg::kReadChipId},     {"Ctrl+R", CTavistoUxDlg::kRunScriptId},
    {"Ctrl+T", CTavistoUxDlg::kEraseId},        {"Ctrl+D", CTavistoUxDlg::kNoHandlerId},
};

// The lower tab window's height and the rows' minimum heights.
constexpr int kLowerRowHeight = 140;
// Minimum heights given to SetRowInfo. With the splitter area 536 high the rows start at 536 - 140
// = 396 and 140, both above their minimum.
constexpr int kUpperRowMinimum = 150;
constexpr int kLowerRowMinimum = 50;
constexpr int kTabButtonSize = 18;
// Distances from the right edge of the lower tab window to each button's left edge. At a width of
// 866 the full view button covers x 840 to 857 and the clear button 820 to 837, which leaves a gap
// of 2 pixels between them and 8 at the edge.
constexpr int kFullViewButtonOffset = 26;
constexpr int kClearButtonOffset = 46;
// Replaces the 12 pixel height the group boxes have in kLayout, so that each shows as a thin strip
// above its buttons.
constexpr int kGroupLineHeight = 5;

constexpr char kScriptListSection[] = "ScriptList";
// Buffer sizes in bytes. BuildToolsMenu reads both buffers as null-terminated text, which leaves
// room for 64 bytes of key and 256 of value.
constexpr uint32_t kScriptKeySize = 65;
constexpr uint32_t kScriptValueSize = 257;

QString Qs(const std::string& text) { return QString::fromStdString(text); }

// The UI thread is inside a library call, or serving another thread's call: a loop running now
// is a dialog's, nested inside a call that the close would wait for.
bool IsInsideNestedCall() { return IsInsideLibraryCall() || IsServingUiCall(); }

}  // namespace

// Two flags decide how the control is treated later. bPropList equal to 0 means it is cast to
// CMyListCtrl without a check, so the flag must match the real class. bBuiltIn equal to 0 means
// OnDestroy deletes the control. The name also forms the settings key of the column widths, for
// example "addrvalue_Width".
WRITERPROPWND::WRITERPROPWND(int builtIn, std::string name, std::string caption, QWidget* control,
                             int isPropList, int imageIndex)
    : bBuiltIn(builtIn),
      nImageIndex(imageIndex),
      name(std::move(name)),
      caption(std::move(caption)),
      pControl(control),
      bPropList(isPropList) {}

// The three pages are created without a parent and get one in OnInitDialog, so the destructor has
// to cover both states. The application name is read here for m_scriptRuns and must therefore be
// set before the dialog is constructed.
CTavistoUxDlg::CTavistoUxDlg(QWidget* parent)
    : CVStyleDlg(parent),
      m_pMemory(new CMemoryFrameDlg),
      m_pOutput(new COutputView),
      m_pCommand(new CCommandView),
      m_scriptRuns(QCoreApplication::applicationName().toStdString()) {
  // OnInitDialog passes this title as the fallback for the configured one, so it must be set
  // before that runs.
  setWindowTitle(QString::fromUtf8(kResourceCaption));
  setWindowIcon(ResourceIcon(kIconId));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(kClientSize);
  setAcceptDrops(true);
  CreateControls();
  CreateShortcuts();
  QAction* about = m_contextMenu.addAction(QString::fromUtf8(kAboutMenuText));
  about->setData(kAboutBoxCommand);
}

// RunOnDestroy does nothing if done() has already torn the dialog down. Its teardown takes the
// pages out of the tab windows, so they normally arrive here without a parent and are deleted
// below. A page that still has a parent is left to Qt, which deletes children with their parent;
// deleting it here as well is not needed.
CTavistoUxDlg::~CTavistoUxDlg() {
  RunOnDestroy();
  delete m_pStateMsgDlg;
  // Pages never placed into a window are the dialog's to delete.
  for (QWidget* page : {static_cast<QWidget*>(m_pMemory), static_cast<QWidget*>(m_pOutput),
                        static_cast<QWidget*>(m_pCommand)}) {
    if (page->parent() == nullptr) delete page;
  }
}

// Fills m_controls first, then applies the layout, then connects signals. The order matters
// because the later loops look controls up by id and dereference the result.
void CTavistoUxDlg::CreateControls() {
  for (const TOOL_BUTTON& button : kButtons) {
    auto* control = new CMyButton(QString::fromUtf8(button.caption), this);
    m_controls.insert(button.id, control);
  }
  for (int id : {kLoginId, kToolsId}) m_controls.insert(id, new CMyMenuButton(this));
  auto* tools = static_cast<CMyMenuButton*>(m_controls.value(kToolsId));
  tools->setText(QStringLiteral("工具"));
  for (int id : {kFullViewId, kClearId}) {
    auto* button = new CMyTabButton(id, this);
    // The owner is set apart from the Qt parent because CreateSplitterAndTabs later makes the
    // lower tab window the parent of these buttons.
    button->SetOwner(this);
    m_controls.insert(id, button);
  }
  auto* themes = new QComboBox(this);
  themes->addItems(CVStyleDlg::ThemeNames());
  m_controls.insert(kThemeId, themes);
  auto* progress = new QProgressBar(this);
  progress->setTextVisible(false);
  m_controls.insert(kProgressId, progress);
  for (int id : {kPercentId, kOperationTextId, kUpdateStatusId}) m_controls.insert(id, new QLabel(this));
  for (int id : {kGroupProgramId, kGroupChipId, kGroupScriptId, kGroupRightId})
    m_controls.insert(id, new QGroupBox(this));
  // Placeholders that only give their rectangles.
  for (int id : {kProgramPaneId, kWriterPaneId, kSplitterAreaId}) {
    auto* placeholder = new QWidget(this);
    placeholder->hide();
    m_controls.insert(id, placeholder);
  }
  for (const CONTROL_RECT& place : kLayout) m_controls.value(place.id)->setGeometry(place.rect);
  // Progress bar and stop button start hidden, although both have a place in the layout.
  for (int id : {kProgressId, kStopId}) m_controls.value(id)->hide();
  m_controls.value(kEraseId)->hide();

  for (const TOOL_BUTTON& button : kButtons) {
    connect(Button(button.id), &QAbstractButton::clicked, this, [this, id = button.id] { OnCommand(id); });
  }
  // The id delivered here is the data value BuildToolsMenu stored with the chosen menu item.
  connect(tools, &CKitMenuButton::MenuCommand, this,
          [this](CKitMenuButton*, int id) { OnToolsMenuCommand(id); });
  // The login button answers every press, a closed menu included: the kit's menu runs on its
  // click, and this slot after it.
  auto* login = static_cast<CMyMenuButton*>(m_controls.value(kLoginId));
  login->installEventFilter(this);
  connect(login, &QAbstractButton::clicked, this, [this, login] { OnBnClickedLogin(login->MenuResult()); });
  // Qt emits activated for a choice by the user and not for setCurrentIndex, so selecting the
  // current theme in OnInitDialog does not run OnThemeSelected.
  connect(themes, &QComboBox::activated, this, &CTavistoUxDlg::OnThemeSelected);
}

void CTavistoUxDlg::CreateShortcuts() {
  // The shortcuts reach the command even while its button is hidden or disabled; only the
  // handler's own checks apply.
  for (const ACCELERATOR& accelerator : kAccelerators) {
    auto* shortcut = new QShortcut(QKeySequence(QString::fromLatin1(accelerator.keys)), this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, [this, id = accelerator.id] { OnCommand(id); });
  }
}

// Gives null for an unknown id and also for a control of another class, such as the menu buttons
// or the labels. The callers here use the result without a test, so they must pass ids from
// kButtons.
CMyButton* CTavistoUxDlg::Button(int id) const { return qobject_cast<CMyButton*>(m_controls.value(id)); }

// The rectangle is relative to the control's parent. The hidden placeholders remain children of
// the dialog, so theirs can be used directly to place the panes and the splitter. An unknown id
// gives an empty rectangle.
QRect CTavistoUxDlg::ChildRect(int id) const {
  const QWidget* child = m_controls.value(id);
  return child != nullptr ? child->geometry() : QRect();
}

// The steps depend on each other. The title must be read before the login caption uses it, the
// library loaded before the memory window gets the commander, the bold font and tab images made
// before the captions and tabs take them, and the panes parented before the splitter moves them.
// The timers start near the end, so no tick meets a half-built window. A library that fails to
// load is reported, and the setup continues without it.
bool CTavistoUxDlg::OnInitDialog() {
  // 1.
  CVStyleDlg::OnInitDialog();
  // 2.
  m_strTitle = ReadConfigString(kConfigAppTitle, nullptr, windowTitle().toUtf8().constData());
  UpdateLoginCaption();
  // 3.
  SetVisualStyle(GetSettingInt(kSettingsSection, kThemeKey, kDefaultTheme));
  // 4. and 5. are the context menu and the window icon, made with the dialog. 6. Qt's own
  // sizing cursors.
  // 7.
  m_bClosing = false;
  m_readChip = READ_CHIP_STATE();
  // 8.
  if (LoadWriterLibrary() == 0) static_cast<void>(ShowMessage("创建烧录管理对象失败!"));
  // 9.
  m_pMemory->SetCommander(m_pCommander);
  // 10.
  CreateFonts();
  // 11.
  m_tabImages = ResourceImageList(kTabImagesId);
  // 12.
  static_cast<QComboBox*>(m_controls.value(kThemeId))->setCurrentIndex(GetVisualStyle());
  // The bands painted by paintEvent take their colour from the theme, so they have to be drawn
  // again.
  update();
  // 13.
  LayoutStatusTexts();
  // 14.
  auto* progress = static_cast<QProgressBar*>(m_controls.value(kProgressId));
  progress->setRange(0, 100);
  progress->setValue(50);
  Button(kStopId)->setFont(QApplication::font());
  // 15.
  for (int id : {kProgramStatusId, kWriterStatusId}) {
    // Each status caption is a button made to look like a label: no border, transparent and
    // left-aligned. Its font is set again in OnThemeSelected, because a theme change loses it.
    CMyButton* status = Button(id);
    status->setFont(m_boldFont);
    status->SetBorderless(true);
    status->SetCaptionAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    status->SetTransparent(true);
    status->SetTextColour(QColor());
  }
  Button(kProgramStatusId)->setText(QStringLiteral("芯片型号:"));
  Button(kWriterStatusId)->setText(QStringLiteral("烧录器:"));
  // 16.
  CheckUpdate(true, false);
  // 17.
  CreatePropertyLists();
  // 18.
  m_pMemory->setParent(this);
  // 19.
  CreateConsolePanes();
  // 20.
  CreateSplitterAndTabs();
  // 21.
  LayoutGroupLines();
  // 22.
  SetupToolbar();
  // 23.
  CreateDefaultPanes();
  UpdateControlStates();
  // 24.
  SetChipCount(0);
  // 25.
  m_bInTimer = false;
  // The drain timer repeats until OnDestroy kills it. The connect timer acts once per arming,
  // because OnTimer kills it before the attempt.
  m_nDrainTimer = startTimer(m_timings.drainMs);
  ArmConnectTimer(m_timings.firstConnectMs);
  // 26.
  const std::string initScript = ReadConfigString(kConfigInitScript);
  // The script starts last, when panes, library and timers exist. An empty configuration value
  // means no script.
  if (!initScript.empty()) static_cast<void>(RunScriptFile(initScript.c_str()));
  // 27.
  return true;
}

void CTavistoUxDlg::showEvent(QShowEvent* event) {
  // Worked out before the base handler runs. A window can be shown many times, but once the
  // instance is listening the test is false. After the teardown, which stops the listening,
  // m_bDestroyed keeps a late show event from starting it again.
  const bool first = !m_bDestroyed && m_pInstance != nullptr && !m_pInstance->IsListening();
  CVStyleDlg::showEvent(event);
  if (first) OnCreate();
}

void CTavistoUxDlg::OnCreate() {
  // The running copy's mark: a later start of the same name finds this socket and asks the
  // window to show itself instead of starting a second copy.
  m_pInstance->Listen([this](const ACTIVATION_TOKEN& token) { OnActivateRequest(token); });
}

// Runs when a second start of the program asks this copy to come forward. The token goes into the
// environment before activateWindow, since a window system that restricts focus changes may demand
// it at that point.
void CTavistoUxDlg::OnActivateRequest(const ACTIVATION_TOKEN& token) {
  if (!token.variable.empty()) qputenv(token.variable.c_str(), QByteArray::fromStdString(token.token));
  // Clears only the minimised bit and keeps the other state bits, so the window comes back in its
  // former state.
  setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  show();
  raise();
  activateWindow();
  // While a modal dialog is open the main window accepts no input, so the dialog is brought above
  // it and given the focus.
  if (QWidget* popup = QApplication::activeModalWidget(); popup != nullptr && popup != this) {
    popup->raise();
    popup->activateWindow();
  }
}

// Uses the factory if one is set, otherwise the library file beside the program. Returns 0 and
// leaves the members untouched on failure, or if no object was delivered. On success m_pLibrary
// keeps the real object for the final Release, while m_pCommander points to the proxy. Calls go
// through the proxy so that OnDestroy can refuse new ones and wait for those in progress. The
// command view's own proxy is attached on top of this one.
int CTavistoUxDlg::LoadWriterLibrary() {
  IWriterCommander* commander = nullptr;
  const int created = m_commanderFactory
                          ? m_commanderFactory(this, &commander)
                          : CreateWriterCommanderFrom(BinaryFolder(), kWriterLibraryName, this, &commander);
  if (created == 0 || commander == nullptr) return 0;
  m_pLibrary = commander;
  m_libraryProxy.Attach(commander);
  m_pCommander = &m_libraryProxy;
  m_pCommand->WriterProxy().Attach(&m_libraryProxy);
  return 1;
}

void CTavistoUxDlg::CreateFonts() {
  const QFont regular = QApplication::font();
  // QFontInfo gives the real pixel height even when the font was set in points, where
  // QFont::pixelSize would return -1. A height of 13 gives a small font of 11 and a bold one of 13
  // * 3 / 2 = 19 in integer arithmetic; the small font does not go below 9.
  const int height = QFontInfo(regular).pixelSize();
  m_smallFont = regular;
  m_smallFont.setPixelSize(std::max(height - 2, 9));
  m_boldFont = regular;
  m_boldFont.setPixelSize(height * 3 / 2);
  m_boldFont.setWeight(QFont::Bold);
}

void CTavistoUxDlg::LayoutStatusTexts() {
  for (int id : {kUpdateStatusId, kOperationTextId, kPercentId}) {
    auto* text = static_cast<QLabel*>(m_controls.value(id));
    // Shrinks relative to the current height, from 22 to 20 pixels on the first call. A second
    // call would shrink the labels again, so it belongs to the one-time setup.
    text->resize(text->width(), text->height() - 2);
    text->clear();
  }
}

void CTavistoUxDlg::LayoutGroupLines() {
  for (int id : {kGroupProgramId, kGroupChipId, kGroupScriptId, kGroupRightId}) {
    QWidget* line = m_controls.value(id);
    line->resize(line->width(), kGroupLineHeight);
  }
}

// The picture's place follows the button's size, so the layout must be applied first. A 64 x 58
// button gets its picture on top; a 70 x 26 one gets it on the left, along with the application
// font. A button narrower than 32 pixels keeps its placement. An icon size of 0 falls back to 32.
void CTavistoUxDlg::SetupToolButton(CMyButton* button, int iconId, int iconSize, const char* toolTip) {
  button->SetBorderless(true);
  if (iconId != 0) button->SetImage(ResourceIcon(iconId), iconSize != 0 ? iconSize : 32);
  if (toolTip != nullptr) button->setToolTip(QString::fromUtf8(toolTip));
  if (button->width() >= 32) {
    if (button->height() >= 32) {
      button->SetImagePlacement(KitImagePlacement::Top);
    } else {
      button->SetImagePlacement(KitImagePlacement::Left);
      button->setFont(QApplication::font());
    }
  }
  button->SetTransparent(true);
}

void CTavistoUxDlg::SetupToolbar() {
  BuildToolsMenu();
  static_cast<CMyMenuButton*>(m_controls.value(kToolsId))->SetMenu(&m_toolsMenu);
  m_loginMenu.clear();
  m_loginMenu.addAction(QStringLiteral("注销"))->setData(kLogoutCommand);
  // Logged out, a press is a plain click that opens the login dialog.
  static_cast<CMyMenuButton*>(m_controls.value(kLoginId))
      ->SetMenu(LoggedInUser().empty() ? nullptr : &m_loginMenu);
  for (const TOOL_SETUP& setup : kToolSetup) {
    // A failed cast gives null and qobject_cast accepts null, so an entry without a matching
    // control is passed over.
    auto* button = qobject_cast<CKitButton*>(m_controls.value(setup.id));
    if (auto* mine = qobject_cast<CMyButton*>(button)) {
      SetupToolButton(mine, setup.icon, setup.iconSize, setup.toolTip);
    } else if (auto* menu = qobject_cast<CMyMenuButton*>(button)) {
      menu->SetBorderless(true);
      if (setup.icon != 0) menu->SetImage(ResourceIcon(setup.icon), setup.iconSize);
      menu->setToolTip(QString::fromUtf8(setup.toolTip));
      menu->setFont(QApplication::font());
      menu->SetTransparent(true);
    }
  }
  // The loop has just made this button transparent like the rest, so the exception must come after
  // it.
  Button(kFirmwareId)->SetTransparent(false);
}

// Builds two fixed items, then one for each entry of the script section. The script item with
// command kFirstScriptCommand + n belongs to m_scriptList[n], so the menu and the list are cleared
// together and grow together. If the configuration cannot be opened, the fixed items remain and
// the list stays empty.
void CTavistoUxDlg::BuildToolsMenu() {
  m_toolsMenu.clear();
  m_scriptList.clear();
  m_toolsMenu.addAction(QStringLiteral("用户手册"))->setData(kUserManualCommand);
  m_toolsMenu.addAction(QStringLiteral("生成VLN文件"))->setData(kGenerateVlnCommand);
  m_toolsMenu.addSeparator();
  CRefPtr<IQZConfigReader> reader(OpenConfigReader(ProgramConfigPath().c_str()));
  if (!reader) return;
  char key[kScriptKeySize];
  char value[kScriptValueSize];
  int command = kFirstScriptCommand;
  for (HRESULT hr = reader->GetFirstKey(kScriptListSection, key, sizeof key, value, sizeof value);
       SUCCEEDED(hr); hr = reader->GetNextKey(key, sizeof key, value, sizeof value)) {
    // The key becomes the menu text and the value is stored for the command. With three entries
    // the commands are kFirstScriptCommand, + 1 and + 2, matching list positions 0 to 2.
    m_toolsMenu.addAction(QString::fromUtf8(key))->setData(command++);
    m_scriptList.emplace_back(value);
  }
}

// Both lists take over the rectangles of their hidden placeholders and report changes and clicks
// to the same two handlers. Only the writer's list is sorted alphabetically.
void CTavistoUxDlg::CreatePropertyLists() {
  m_pWriterPane = new CMyPropList(this);
  m_pProgramPane = new CMyPropList(this);
  for (auto [list, id] :
       {std::pair{m_pWriterPane, kWriterPaneId}, std::pair{m_pProgramPane, kProgramPaneId}}) {
    list->setGeometry(ChildRect(id));
    list->EnableHeaderCtrl(true, QStringLiteral("属性"), QStringLiteral("值"));
    list->setFocusPolicy(Qt::StrongFocus);
    list->show();
  }
  m_pWriterPane->SetAlphabeticMode(true);
  for (CMyPropList* list : {m_pWriterPane, m_pProgramPane}) {
    connect(list, &CKitPropList::PropertyChanged, this, &CTavistoUxDlg::OnPropertyChanged);
    connect(list, &CKitPropList::CommandClicked, this, &CTavistoUxDlg::OnPropertyCommandClicked);
  }
}

// Gives the command and output pages the dialog as a temporary parent until the tab windows take
// them. The dialog is also the context object of both connections, so Qt runs the handlers on its
// thread even if a signal comes from another one.
void CTavistoUxDlg::CreateConsolePanes() {
  m_pCommand->setParent(this);
  m_pCommand->SetOwner(this);
  m_pCommand->show();
  m_pOutput->setParent(this);
  SetMessagePane(m_pCommand);
  connect(m_pCommand, &CCommandView::ScriptStarted, this, [this] { UpdateControlStates(); });
  connect(m_pCommand, &CCommandView::ScriptEnded, this, [this] {
    // Copies of ended scripts go first, so the control states are worked out after that cleanup.
    RemoveEndedScriptCopies();
    UpdateControlStates();
  });
}

void CTavistoUxDlg::CreateSplitterAndTabs() {
  // 1.
  auto* splitter = new CMySplitterWnd;
  // On failure m_pSplitter stays null, which OnDestroy tests, and the pages stay children of the
  // dialog.
  if (!splitter->CreateStatic(this, 2, 1)) {
    delete splitter;
    return;
  }
  // 2.
  const QRect area = ChildRect(kSplitterAreaId);
  auto* top = new CMyTabWnd;
  auto* bottom = new CMyTabWnd;
  // The tab windows get their final sizes before any page is added: 866 x 396 above and 866 x 140
  // below for the area in kLayout.
  top->resize(area.width(), area.height() - kLowerRowHeight);
  bottom->resize(area.width(), kLowerRowHeight);
  m_pSplitter = splitter;
  m_pTopTabs = top;
  m_pBottomTabs = bottom;
  // 3.
  for (CMyTabWnd* tabs : {top, bottom}) tabs->SetImageList(m_tabImages);
  top->AddTab(m_pMemory, QStringLiteral(" Memory数据"), 1);
  // 4.
  bottom->AddTab(m_pOutput, QStringLiteral(" 消息输出"), 2);
  bottom->AddTab(m_pCommand, QStringLiteral(" 命令行"), 3);
  // A fresh two-row splitter takes both panes.
  static_cast<void>(splitter->SetPane(0, 0, top));
  static_cast<void>(splitter->SetPane(1, 0, bottom));
  // 6.
  splitter->setGeometry(area);
  splitter->SetRowInfo(0, area.height() - kLowerRowHeight, kUpperRowMinimum);
  splitter->SetRowInfo(1, kLowerRowHeight, kLowerRowMinimum);
  splitter->RecalcLayout();
  // 5.
  const int stripHeight = bottom->TabStripRect().height();
  for (auto [id, offset] :
       {std::pair{kFullViewId, kFullViewButtonOffset}, std::pair{kClearId, kClearButtonOffset}}) {
    // Done after RecalcLayout because the position uses the lower window's final width. With a tab
    // strip 24 pixels high, the 18 pixel button sits at y = 3. setParent hides a widget, hence the
    // show, and raise puts the button above the tab window's other children.
    QWidget* button = m_controls.value(id);
    button->setParent(bottom);
    button->setGeometry(bottom->width() - offset, (stripHeight - kTabButtonSize) / 2, kTabButtonSize,
                        kTabButtonSize);
    button->show();
    button->raise();
  }
}

// The login record is copied under its lock and the widgets are changed after the lock is
// released, so no other thread waits on user interface work. With no user the button gets no menu.
// The first call comes before SetupToolbar has filled m_loginMenu, which works because only the
// menu's address is handed over.
void CTavistoUxDlg::UpdateLoginCaption() {
  auto* login = static_cast<CMyMenuButton*>(m_controls.value(kLoginId));
  std::string userId;
  std::string customerName;
  {
    std::lock_guard lock(m_recordLock);
    userId = m_login.userId;
    customerName = m_login.customerName;
  }
  login->SetMenu(userId.empty() ? nullptr : &m_loginMenu);
  if (userId.empty()) {
    setWindowTitle(Qs(m_strTitle + " - 未登录"));
    login->setText(QStringLiteral("点击登录..."));
  } else {
    setWindowTitle(Qs(m_strTitle + " - " + customerName));
    login->setText(Qs(userId));
  }
}

// Negative widths become 60 and widths above 250 become 250; the rest pass unchanged, 0 included.
int CTavistoUxDlg::ClampColumnWidth(int width) {
  if (width < 0) return 60;
  return width > 250 ? 250 : width;
}

// Rebuilds the per-chip columns behind the first two, which stay. A count of 4 gives the list
// columns 2 to 5, captioned from chip 0 to chip 3, and the memory window 6 channels. Without the
// pane only the channel count changes.
void CTavistoUxDlg::SetChipCount(int count) {
  if (WRITERPROPWND* pane = FindPane("addrvalue", 0); pane != nullptr && pane->bPropList == 0) {
    auto* list = static_cast<CMyListCtrl*>(pane->pControl);
    // Deleting index 2 moves the later columns down, so the same index is used until two are left.
    // A refused deletion ends the loop instead of repeating it forever.
    while (list->GetColumnCount() > 2 && list->DeleteColumn(2)) {
    }
    for (int i = 0; i < count; ++i) {
      list->InsertColumn(list->GetColumnCount(), QStringLiteral("芯片%1").arg(i), Qt::AlignHCenter,
                         list->DesignedWidth(ClampColumnWidth(70)));
    }
  }
  m_pMemory->SetChannelCount(count + 2);
}

// Stores the widths of each list pane as one string, such as "60;120;70;", under the pane's name
// plus "_Width". It reads the live controls, so it must run before OnDestroy deletes them.
// Property lists are left out.
void CTavistoUxDlg::SaveColumnWidths() {
  for (const auto& pane : m_panes) {
    if (pane->pControl == nullptr || pane->bPropList != 0) continue;
    auto* list = static_cast<CMyListCtrl*>(pane->pControl);
    std::string widths;
    for (int column = 0; column < list->GetColumnCount(); ++column)
      widths += std::to_string(list->GetColumnWidth(column)) + ";";
    static_cast<void>(WriteSettingString(kSettingsSection, (pane->name + "_Width").c_str(), widths.c_str()));
  }
}

// Restores what SaveColumnWidths wrote, for the columns the list has at this moment; saved fields
// beyond them are not read. An empty setting leaves the widths alone. Values outside the range are
// limited, so 400 becomes 250 and -1 becomes 60.
void CTavistoUxDlg::LoadColumnWidths() {
  for (const auto& pane : m_panes) {
    if (pane->pControl == nullptr || pane->bPropList != 0) continue;
    const std::string widths = GetSettingString(kSettingsSection, (pane->name + "_Width").c_str(), "");
    if (widths.empty()) continue;
    auto* list = static_cast<CMyListCtrl*>(pane->pControl);
    CFieldCursor fields(widths.c_str(), ";");
    for (int column = 0; column < list->GetColumnCount(); ++column) {
      const int width = NextFieldOfSet(&fields, column);
      // The column is one the list has.
      static_cast<void>(list->SetColumnWidth(column, width < 0 ? 60 : (width > 250 ? 250 : width)));
    }
  }
}

// Moves the background slightly towards contrast: 200 becomes 190 in a light theme, and 40 becomes
// 44 in a dark one. The limit of 255 matters because QColor treats a larger channel as invalid.
QColor CTavistoUxDlg::BandColour() const {
  const QColor background = CKitVisualManager::DialogBackground(this);
  auto scaled = [&background](double factor) {
    auto channel = [factor](int value) { return std::min(255, static_cast<int>(value * factor)); };
    return QColor(channel(background.red()), channel(background.green()), channel(background.blue()));
  };
  return CKitVisualManager::IsDarkTheme() ? scaled(1.10) : scaled(0.95);
}

void CTavistoUxDlg::paintEvent(QPaintEvent* event) {
  CVStyleDlg::paintEvent(event);
  QPainter painter(this);
  const QColor band = BandColour();
  // QRect::bottom() is top + height - 1, hence the + 1. The download button covers y 7 to 64, so
  // with the margin of 5 the upper band is 70 pixels high. The lower band starts at 626 - 4 = 622
  // and fills the remaining 38.
  painter.fillRect(QRect(0, 0, width(), ChildRect(kDownloadId).bottom() + 1 + 5), band);
  const int statusTop = ChildRect(kProgressId).top() - 4;
  painter.fillRect(QRect(0, statusTop, width(), height() - statusTop), band);
}

// exec gives null when the menu is dismissed. The mask drops the low four bits, as is usual for
// Windows system commands, so kAboutBoxCommand must have them clear to match.
void CTavistoUxDlg::contextMenuEvent(QContextMenuEvent* event) {
  // The system menu's About item.
  if (QAction* chosen = m_contextMenu.exec(event->globalPos());
      chosen != nullptr && (chosen->data().toInt() & 0xFFF0) == kAboutBoxCommand)
    OnBnClickedAbout();
}

void CTavistoUxDlg::OnThemeSelected(int index) {
  SetVisualStyle(index);
  // The new style sheet hands each widget back the font it had when first polished: the status
  // captions take their large bold font again.
  for (int id : {kProgramStatusId, kWriterStatusId}) Button(id)->setFont(m_boldFont);
  update();
}

// An ignored event keeps the window open while a nested call winds down; OnTimer calls close()
// again later.
void CTavistoUxDlg::closeEvent(QCloseEvent* event) {
  if (DeferCloseWhileNested()) {
    event->ignore();
    return;
  }
  event->accept();
  EndDialog(IDCANCEL);
}

// Tests for a nested call itself, since a dialog can end without a close event. The teardown runs
// before the base class finishes the dialog.
void CTavistoUxDlg::done(int result) {
  if (DeferCloseWhileNested()) return;
  RunOnDestroy();
  CVStyleDlg::done(result);
}

// Returns true when the caller must give up closing for now. Only the first attempt starts the
// clock, so repeated clicks on the close button do not extend the wait that OnTimer measures
// against closeWaitMs.
bool CTavistoUxDlg::DeferCloseWhileNested() {
  if (!IsInsideNestedCall()) return false;
  // The call below waits for its dialog: the dialog ends with its cancel result, callbacks
  // answer 0 so the call winds down, and the drain timer closes once it has returned.
  if (!m_bCloseDeferred) {
    m_bCloseDeferred = true;
    m_closeDeferredAt.start();
    m_bClosing = true;
    ShutdownUiBridge();
  }
  return true;
}

// Both done() and the destructor come through here. The flag is set before the work begins, so a
// second entry during the teardown returns 0 and does nothing.
int CTavistoUxDlg::RunOnDestroy() {
  if (m_bDestroyed) return 0;
  m_bDestroyed = true;
  OnDestroy();
  return 1;
}

// Tears down from the active parts to the passive ones: dialogs for other threads, timers, library
// calls, scripts, then windows and data. Each stage relies on the one before having stopped its
// users. If the library or a script does not stop in time, AbandonClose ends the process, so the
// code after those waits can count on them being finished.
void CTavistoUxDlg::OnDestroy() {
  // 1.
  m_bClosing = true;
  // The library's threads may be waiting for a dialog of the UI thread: they get their cancel
  // answer from here on, so Release below cannot wait for them forever.
  ShutdownUiBridge();
  // 2.
  SaveColumnWidths();
  // 3.
  if (m_nDrainTimer != 0) killTimer(m_nDrainTimer);
  m_nDrainTimer = 0;
  KillConnectTimer();
  // 4. Every call into the library passes its proxy (a script's login or download runs on the
  // engine's thread): no new call gets in, and the ones in flight end before the library goes.
  if (m_pLibrary != nullptr) {
    // The memory window reads the library's memory access whenever it paints.
    m_pMemory->SetDataSource(0, 1);
    m_pMemory->SetCommander(nullptr);
    if (!m_libraryProxy.Detach(m_timings.closeWaitMs)) AbandonClose(kLibraryStillBusy);
    // Its calls pass the library's proxy, so none is in flight any more.
    static_cast<void>(m_pCommand->WriterProxy().Detach(-1));
    m_pCommander = nullptr;
    m_pLibrary->Release();
    m_pLibrary = nullptr;
  }
  // The scripts stop before the panes and windows they reach go.
  if (!m_pCommand->StopScripts(m_timings.closeWaitMs)) AbandonClose(kScriptStillRunning);
  // 5.
  if (m_pSplitter != nullptr) {
    // Deleting the splitter deletes everything still parented below it. The pages are taken out
    // for the destructor, the tab buttons return to the dialog, and the pane controls to be
    // deleted further down are detached, so nothing is deleted twice.
    m_pMemory->setParent(nullptr);
    m_pOutput->setParent(nullptr);
    m_pCommand->setParent(nullptr);
    for (int id : {kFullViewId, kClearId}) m_controls.value(id)->setParent(this);
    for (const auto& pane : m_panes) {
      if (pane->bBuiltIn == 0 && pane->pControl != nullptr) pane->pControl->setParent(nullptr);
    }
    delete m_pSplitter;
    m_pSplitter = nullptr;
    m_pTopTabs = nullptr;
    m_pBottomTabs = nullptr;
  }
  // 7.
  {
    CRecursiveLockGuard guard(&m_queueLock);
    // The records belong to m_pool, so they are handed back before the queue forgets them.
    for (WUDATA* record : m_queue) m_pool.Free(record);
    m_queue.clear();
  }
  m_followUps.clear();
  // 8.
  for (const auto& pane : m_panes) {
    // Controls of built-in panes are not deleted here.
    if (pane->bBuiltIn == 0) delete pane->pControl;
  }
  m_panes.clear();
  // The command view served as the message pane and is deleted by the destructor, so the pointer
  // to it is withdrawn first.
  SetMessagePane(nullptr);
  m_scriptCopies.clear();
  m_scriptRuns.RemoveAllRuns();
  WipeLogin();
  // 9.
  if (m_pInstance != nullptr) m_pInstance->StopListening();
}

// Does not return. Normal destruction would free objects that a running thread still uses, so the
// process ends with _exit, which skips destructors and exit handlers. It also skips flushing the
// standard streams, hence the explicit fflush.
void CTavistoUxDlg::AbandonClose(const char* text) {
  // The copies may hold the password, and the next start must not find a dead listener.
  m_scriptRuns.RemoveAllRuns();
  if (m_pInstance != nullptr) m_pInstance->StopListening();
  // The bridge refuses boxes since the close began; this last one must be seen.
  StartUiBridge();
  static_cast<void>(CurrentPrompt().MessageBox(text, std::string(), MB_OK | MB_ICONERROR));
  std::fprintf(stderr, "TavistoUx: %s\n", text);
  std::fflush(nullptr);
  _exit(kAbandonedExitCode);
}

void CTavistoUxDlg::timerEvent(QTimerEvent* event) { OnTimer(event->timerId()); }

// Replaces a pending connect timer, so at most one exists. The interval stays in
// m_nConnectInterval after the timer is killed.
void CTavistoUxDlg::ArmConnectTimer(int intervalMs) {
  KillConnectTimer();
  m_nConnectTimer = startTimer(intervalMs);
  m_nConnectInterval = intervalMs;
}

// An id of 0 means no timer, so a repeated call does nothing.
void CTavistoUxDlg::KillConnectTimer() {
  if (m_nConnectTimer != 0) killTimer(m_nConnectTimer);
  m_nConnectTimer = 0;
}

// Handles both timers. A handler may open a dialog whose event loop delivers further ticks;
// m_bInTimer drops those, and as Qt timers repeat, a later tick makes up for them. Once a close is
// deferred, ticks serve only to finish it: close() when the nested call has returned, or
// AbandonClose when closeWaitMs has passed.
void CTavistoUxDlg::OnTimer(int id) {
  if (m_bInTimer) return;
  if (m_bCloseDeferred) {
    if (!IsInsideNestedCall())
      close();
    else if (m_closeDeferredAt.hasExpired(m_timings.closeWaitMs))
      AbandonClose(kLibraryStillBusy);
    return;
  }
  // A library dialog's nested loop must not start new library work: the timers wait for
  // the call to return.
  if (IsInsideLibraryCall()) return;
  m_bInTimer = true;
  if (id == m_nDrainTimer) {
    // The queue is emptied before the waiting follow-ups are sent, and the panes' pending check
    // states are reset after both.
    DrainQueue();
    SendWaitingFollowUps();
    for (const auto& pane : m_panes) {
      if (pane->pControl != nullptr) pane->nPendingCheckState = 0;
    }
  } else if (id == m_nConnectTimer) {
    // Killed before the attempt, so that a timer armed during the attempt survives it.
    KillConnectTimer();
    AutoConnectWriter();
  }
  m_bInTimer = false;
}

}  // namespace velmora
