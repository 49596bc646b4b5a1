// The main dialog's named panes: the program and writer lists on the left and the tab panes
// of the upper tab window, filled from the library's JSON, the editing requests they send
// back, and the console's view helpers (clearing, the enlarged console, the state window).
#include <algorithm>
#include <string_view>
#include <vector>

#include "common/JsonHelpers.h"
#include "common/TextHelpers.h"
#include "console/TavistoUxDlg.h"
#include "console/UserCfgProp.h"
#include "platform/settings.h"
#include "platform/ui/kit/KitVisualManager.h"
#include "platform/ui/resources.h"
#include "program/ChipGroups.h"
#include "qzx/utilstr.h"
#include "views/CommandView.h"
#include "views/MyButton.h"
#include "views/MyListCtrl.h"
#include "views/MyPropList.h"
#include "views/MyTabWnd.h"
#include "views/OutputStateMsgDlg.h"
#include "views/OutputView.h"
#include "views/WriterCalls.h"

namespace velmora {

namespace {

// Keeps the named panes in m_panes and fills them from JSON. SetPaneContent finds a pane by name
// and hands the parsed value to FillListPane or FillPropertyPane, depending on the pane's kind; an
// absent or unreadable value empties it. A pane exists independently of its tab, so PaneTabIndex
// looks for the control among the tabs each time. Edits go the other way: a changed property or a
// clicked link becomes a request to the writer library. The full view moves the console out of the
// lower tabs and later puts back what it saved.
constexpr char kControlIdProperty[] = "controlId";
constexpr int kFirstPaneId = 1004;
constexpr char kSettingsSection[] = "Settings";
constexpr char kDefaultAddressWidths[] = "100;70;70;70;70;70;";
constexpr char kRollCodeStart[] = "滚动码开始地址";
constexpr char kDialogCaller[] = "CTavistoUxDlg";
constexpr QRgb kProgramNameColour = 0xFF0000;
constexpr int kRestoreIconId = 177;
constexpr int kFullViewIconId = 176;
constexpr int kTabButtonSize = 18;
constexpr int kFullViewTop = 24;

QString Qs(const std::string& text) { return QString::fromStdString(text); }

// Gives 0 for a null control or one without the property; FindPane treats an id of 0 as no id.
int ControlIdOf(const QObject* control) {
  return control != nullptr ? control->property(kControlIdProperty).toInt() : 0;
}

// Names that neither layout shows.
bool IsSkippedName(const std::string& name) {
  return name.empty() || name[0] == '_' || name == "errorCode" || name == "errorMsg";
}

// Leading digits only order the rows; they and the blanks after them are not shown.
std::string LabelOf(const std::string& name) {
  // "01 Protect" becomes "Protect", and "3V" becomes "V". A name made of digits only ends up
  // empty.
  size_t start = 0;
  while (start < name.size() && name[start] >= '0' && name[start] <= '9') ++start;
  while (start < name.size() && (name[start] == ' ' || name[start] == '\t')) ++start;
  return name.substr(start);
}

// The members in ascending byte order of their names.
std::vector<std::string> SortedNames(const Json::Value& object) {
  // getMemberNames may not be called on a text or number, so such a value counts as having no
  // members.
  if (!object.isObject()) return {};
  std::vector<std::string> names = object.getMemberNames();
  // The order is by bytes, not by number: "10 B" comes before "2 A", while "02 A" comes before "10
  // B".
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> fields;
  SplitString(text.c_str(), separator, fields);
  return fields;
}

// Lets callers read optional trailing fields without checking the count. The empty text is static
// so that the returned reference stays valid.
const std::string& FieldAt(const std::vector<std::string>& fields, size_t index) {
  static const std::string kEmpty;
  return index < fields.size() ? fields[index] : kEmpty;
}

// Stores the id without its sign, so -5 and 5 both give 5; AddPropertyItem uses the sign to bar
// editing. Widening to 64 bits first keeps the negation of the smallest 32-bit number from
// overflowing.
uintptr_t PropertyId(int32_t id) { return static_cast<uintptr_t>(id < 0 ? -static_cast<int64_t>(id) : id); }

bool IsEmptyContent(const Json::Value& value) {
  return value.isNull() || ((value.isObject() || value.isArray()) && value.empty());
}

}  // namespace

// Compares the first column without regard to case and returns the first match. An empty text
// gives -1 even when insert is set, so no nameless row is made.
int FindListRow(CMyListCtrl& list, const char* text, bool insert) {
  if (text == nullptr || *text == '\0') return -1;
  const QString wanted = QString::fromUtf8(text);
  for (int row = 0; row < list.GetItemCount(); ++row) {
    if (list.GetItemText(row, 0).compare(wanted, Qt::CaseInsensitive) == 0) return row;
  }
  return insert ? list.InsertItem(list.GetItemCount(), wanted) : -1;
}

// Searches only the direct items of one group. A name starting with "id:" is compared with the
// number stored in the item, any other name with the shown name, ignoring case. The stored number
// has no sign, so an item defined with a negative id is found by the positive one.
CKitProp* FindPaneProperty(CKitPropList& list, int group, const char* name, bool create) {
  if (name == nullptr || *name == '\0') return nullptr;
  CKitProp* parent = list.GetProperty(group);
  if (parent == nullptr) return nullptr;
  const std::string_view wanted = name;
  const bool byId = wanted.rfind("id:", 0) == 0;
  const uintptr_t id = byId ? static_cast<uintptr_t>(static_cast<uint32_t>(ParseBool(name + 3))) : 0;
  const QString text = QString::fromUtf8(name);
  for (int i = 0; i < parent->GetSubItemsCount(); ++i) {
    CKitProp* item = parent->GetSubItem(i);
    if (byId ? item->GetData() == id : item->GetName().compare(text, Qt::CaseInsensitive) == 0) return item;
  }
  // The group must already exist; only an item within it can be created.
  if (!create || byId) return nullptr;
  auto* item = new CKitProp(text, QString());
  parent->AddSubItem(item);
  list.AdjustLayout();
  return item;
}

void CTavistoUxDlg::CreateDefaultPanes() {
  // The program and writer panes use controls that already exist and are marked as built in, with
  // no tab. Of the panes created below, only "addrvalue" gets a tab at once; the others wait until
  // ShowPane adds theirs.
  m_panes.push_back(std::make_unique<WRITERPROPWND>(1, "program", "", m_pProgramPane, 1, -1));
  m_panes.push_back(std::make_unique<WRITERPROPWND>(1, "writer", "", m_pWriterPane, 1, -1));
  auto* addresses = static_cast<CMyListCtrl*>(CreatePane("addrvalue", " 地址/值", false, 0, true));
  const std::string stored = GetSettingString(kSettingsSection, "addrvalue_Width", "");
  const std::vector<std::string> fields = Split(stored.empty() ? kDefaultAddressWidths : stored, ';');
  const char* captions[] = {"地址", "文件"};
  for (size_t i = 0; i < 2; ++i) {
    // A missing or empty field counts as -1 and gives 60, and anything above 250 is cut to 250.
    // The default list therefore yields 100 and 70 for the two columns, before they are adapted to
    // the font.
    int width = i < fields.size() && !fields[i].empty() ? ParseInt32(fields[i].c_str()) : -1;
    width = width < 0 ? 60 : (width > 250 ? 250 : width);
    // The default widths hold the designed texts in this platform's wider font.
    if (stored.empty()) width = addresses->DesignedWidth(width);
    addresses->InsertColumn(static_cast<int>(i), QString::fromUtf8(captions[i]), Qt::AlignHCenter, width);
  }
  auto* options = static_cast<CMyPropList*>(CreatePane("codeoption", " 代码选项", true, 4, false));
  auto* config = static_cast<CMyPropList*>(CreatePane("userconfig", " 用户配置", true, 5, false));
  CreatePane("rollcode", " 滚动码", true, 6, false);
  for (auto [list, link, command] : {std::tuple{options, "编辑代码选项", "EditCodeOption"},
                                     std::tuple{config, "编辑用户配置", "EditUserConfig"}}) {
    list->SetCommands({QString::fromUtf8(link)});
    list->SetCommandsVisible(true);
    // OnPropertyCommandClicked sends this name as the request's "cmd", so it must be one the
    // library knows; the link text is only for display.
    list->SetCommandName(QString::fromUtf8(command));
  }
  LoadColumnWidths();
  if (m_pTopTabs != nullptr) m_pTopTabs->update();
}

QWidget* CTavistoUxDlg::CreatePane(const char* name, const char* caption, bool propList, int imageIndex,
                                   bool addTab) {
  // The id follows from the pane's position: with the two built-in panes in front, "addrvalue"
  // gets 1006 and "codeoption" 1007. Changing the order of creation changes the ids.
  const int id = kFirstPaneId + static_cast<int>(m_panes.size());
  QWidget* parent = m_pTopTabs != nullptr ? static_cast<QWidget*>(m_pTopTabs) : static_cast<QWidget*>(this);
  QWidget* control = nullptr;
  if (propList) {
    auto* list = new CMyPropList(parent);
    list->EnableHeaderCtrl(true, QStringLiteral("属性"), QStringLiteral("值"));
    list->SetCommandsVisible(false);
    connect(list, &CKitPropList::PropertyChanged, this, &CTavistoUxDlg::OnPropertyChanged);
    connect(list, &CKitPropList::CommandClicked, this, &CTavistoUxDlg::OnPropertyCommandClicked);
    control = list;
  } else {
    control = new CMyListCtrl(parent);
  }
  control->setProperty(kControlIdProperty, id);
  // Hidden until it becomes a tab page; otherwise it would lie visibly on its parent.
  control->hide();
  auto& pane = *m_panes.emplace_back(
      std::make_unique<WRITERPROPWND>(0, name, caption, control, propList ? 1 : 0, imageIndex));
  if (addTab) AddPaneTab(pane);
  return control;
}

void CTavistoUxDlg::AddPaneTab(WRITERPROPWND& pane) {
  if (m_pTopTabs == nullptr) return;
  // This is the position at the time of adding. It goes out of date when a lower tab is removed,
  // so use PaneTabIndex for the current one.
  pane.nTabIndex = m_pTopTabs->GetTabsNum();
  m_pTopTabs->AddTab(pane.pControl, Qs(pane.caption), pane.nImageIndex);
}

// Matches by name, ignoring case, or by control id; an empty name or an id of 0 switches that test
// off. The first pane that meets either test is returned.
WRITERPROPWND* CTavistoUxDlg::FindPane(const char* name, int controlId) {
  const QString wanted = QString::fromUtf8(name != nullptr ? name : "");
  for (const auto& pane : m_panes) {
    if (!wanted.isEmpty() && Qs(pane->name).compare(wanted, Qt::CaseInsensitive) == 0) return pane.get();
    if (controlId != 0 && ControlIdOf(pane->pControl) == controlId) return pane.get();
  }
  return nullptr;
}

WRITERPROPWND* CTavistoUxDlg::FindPaneOfControl(const QObject* control) {
  for (const auto& pane : m_panes) {
    if (control != nullptr && pane->pControl == control) return pane.get();
  }
  return nullptr;
}

// Returns -1 when the pane has no tab at present, which callers use as the test for a hidden pane.
int CTavistoUxDlg::PaneTabIndex(const WRITERPROPWND& pane) const {
  if (m_pTopTabs == nullptr || pane.pControl == nullptr) return -1;
  for (int tab = 0; tab < m_pTopTabs->GetTabsNum(); ++tab) {
    if (m_pTopTabs->GetTabWnd(tab) == pane.pControl) return tab;
  }
  return -1;
}

void CTavistoUxDlg::SetPaneContent(const char* name, const char* json) {
  if (name == nullptr || *name == '\0') return;
  WRITERPROPWND* pane = FindPane(name, 0);
  if (pane == nullptr || pane->pControl == nullptr) return;
  Json::Value value;
  // Text that cannot be parsed is replaced by a null value, so nothing half-read reaches the pane
  // and it is emptied instead.
  if (json != nullptr && *json != '\0' && !ParseJsonText(json, value)) value = Json::Value();
  if (pane->name == "program") {
    CMyButton* caption = Button(kProgramStatusId);
    // The program pane also drives the status caption: empty content means no program is loaded,
    // otherwise the caption shows "_name" in its own colour.
    if (IsEmptyContent(value)) {
      caption->setText(QStringLiteral("未加载:"));
      caption->SetTextColour(CKitVisualManager::CaptionColour());
    } else {
      caption->setText(Qs(value.isObject() ? JsonToString(value["_name"]) : std::string()));
      caption->SetTextColour(QColor(kProgramNameColour));
    }
    caption->update();
  }
  if (pane->bPropList != 0) {
    FillPropertyPane(*static_cast<CKitPropList*>(pane->pControl), value);
  } else {
    FillListPane(*static_cast<CMyListCtrl*>(pane->pControl), value);
  }
}

void CTavistoUxDlg::ClearPanes(bool includeWriter) {
  // By index: a pane may not go while this runs, but keep no iterator across the fills.
  for (size_t i = 0; i < m_panes.size(); ++i) {
    // The writer's data belongs to the connection, not the program, so it goes only when the
    // caller asks for it, as OnDeviceClosed does.
    if (!includeWriter && m_panes[i]->name == "writer") continue;
    const std::string name = m_panes[i]->name;
    SetPaneContent(name.c_str(), nullptr);
  }
}

// Merges into the rows already there instead of rebuilding the list, so several calls can each
// fill one column. Only a value without "column" or an "items" object clears it.
void CTavistoUxDlg::FillListPane(CMyListCtrl& list, const Json::Value& value) {
  if (!value.isObject() || !value.isMember("column") || !value["items"].isObject()) {
    list.DeleteAllItems();
    return;
  }
  const int column = static_cast<int>(JsonToInt64(value["column"]));
  const Json::Value& items = value["items"];
  for (const std::string& name : SortedNames(items)) {
    if (IsSkippedName(name)) continue;
    const std::string label = LabelOf(name);
    const std::string text = JsonToString(items[name]);
    // Column 0 holds the row names, so values sent for it go into column 1.
    // {"column":0,"items":{"01 Protect":"YES"}} writes "YES" beside "Protect". A positive column
    // is used as it stands, and a negative one writes nothing.
    if (column == 0) {
      int row = FindListRow(list, label.c_str(), false);
      if (row < 0) row = list.InsertItem(list.GetItemCount(), Qs(label));
      // Rows found or just inserted; a chip column the list lacks is passed over.
      static_cast<void>(list.SetItemText(row, 1, Qs(text)));
      // For a program that is not local, the "Protect" row also decides whether a serial file is
      // allowed: "YES" forbids it, any other text permits it.
      if (!ProgramSnapshot().bLocal && label == "Protect") {
        m_bSerialFileAllowed = text != "YES";
        UpdateControlStates();
      }
    } else if (column > 0) {
      const int row = FindListRow(list, label.c_str(), true);
      if (row >= 0) static_cast<void>(list.SetItemText(row, column, Qs(text)));
    }
  }
}

// Rebuilds the whole pane from two levels: each outer member becomes a group, each inner one a
// property. An outer member that is not an object still gives a group, but without items. A null
// value leaves the pane empty.
void CTavistoUxDlg::FillPropertyPane(CKitPropList& list, const Json::Value& value) {
  // 1. The command links survive every refill.
  const QStringList commands = list.GetCommands();
  list.RemoveAll();
  list.SetCommands(commands);
  // 2.
  if (value.isObject() && value.isMember("fmt") &&
      Qs(JsonToString(value["fmt"])).compare(QStringLiteral("XML"), Qt::CaseInsensitive) == 0) {
    // Content in this format is not laid out here, so the pane stays empty after the removal
    // above.
    list.AdjustLayout();
    return;
  }
  // 3.
  const bool editable = &list != m_pProgramPane && &list != m_pWriterPane;
  // 4.
  for (const std::string& groupName : SortedNames(value)) {
    if (IsSkippedName(groupName)) continue;
    auto* group = new CKitProp(Qs(LabelOf(groupName)));
    list.AddProperty(group, false);
    const Json::Value& items = value[groupName];
    for (const std::string& name : SortedNames(items)) {
      // Has to be tested before IsSkippedName, which would drop the name for its leading
      // underscore.
      if (name == "_commands") {
        if (!commands.isEmpty()) list.SetCommandsVisible(ParseBool(JsonToString(items[name]).c_str()) != 0);
      } else if (!IsSkippedName(name)) {
        AddPropertyItem(*group, LabelOf(name), JsonToString(items[name]), editable);
      }
    }
  }
  // 10.
  list.ExpandAll(true);
  list.AdjustLayout();
  list.update();
}

// A leading '|' selects the typed form. "|5|100|Offset|1|0-255" gives id 5, the number 100, the
// description "Offset" and a spin control from 0 to 255. Without it, "Fast|Clock speed|3" gives
// the text "Fast", its description and configuration id 3.
void CTavistoUxDlg::AddPropertyItem(CKitProp& group, const std::string& label, const std::string& text,
                                    bool editable) {
  std::string name = label;
  std::string valueText;
  std::string description;
  QString mask;
  QString editTemplate;
  QString validChars;
  int32_t id = 0;
  int32_t type = 0;
  int32_t configId = 0;
  int minimum = 0;
  int maximum = 0;
  if (!text.empty() && text[0] == '|') {
    // 5. The typed form: id, value, description, type, range.
    const std::vector<std::string> fields = Split(text.substr(1), '|');
    if (name == kRollCodeStart && InChipGroup(ChipGroup::SERIES_RELATIVE_ROLL_CODE_START, m_chipDescription))
      name += "(相对地址)";
    id = ParseBool(FieldAt(fields, 0).c_str());
    valueText = FieldAt(fields, 1);
    description = FieldAt(fields, 2);
    type = ParseBool(FieldAt(fields, 3).c_str());
    if ((type == 1 || type == 2) && fields.size() > 4) {
      const std::string& range = fields[4];
      // "0-255" sets both limits, while "255" sets only the maximum and leaves the minimum at 0.
      if (const size_t hyphen = range.find('-'); hyphen != std::string::npos) {
        minimum = ParseBool(range.substr(0, hyphen).c_str());
        maximum = ParseBool(range.substr(hyphen + 1).c_str());
      } else {
        maximum = ParseBool(range.c_str());
      }
    }
    if (type == 1) {
      validChars = QStringLiteral("0123456789");
    } else if (type == 2) {
      // For type 2 the range is a number of hexadecimal digits, not a limit of the value. With 4,
      // the mask is two blanks and "AAAA" and the template "0x____", the blanks covering the fixed
      // "0x". Without a maximum, 8 digits are used.
      const int digits = maximum != 0 ? maximum : 8;
      validChars = QStringLiteral("0123456789abcdefABCDEF");
      mask = QStringLiteral("  ") + QString(digits, QLatin1Char('A'));
      editTemplate = QStringLiteral("0x") + QString(digits, QLatin1Char('_'));
    }
  } else {
    // 6. The plain form: value, description, configuration id.
    const std::vector<std::string> fields = Split(text, '|');
    valueText = FieldAt(fields, 0);
    description = FieldAt(fields, 1);
    configId = ParseBool(FieldAt(fields, 2).c_str());
  }
  CKitProp* prop = nullptr;
  if (valueText.find('\n') != std::string::npos) {
    // 7. A value list: the current value, then the offered options.
    const std::vector<std::string> lines = Split(valueText, '\n');
    if (lines.empty()) return;
    // The first line is the current value and is not itself added as an option: "A\nA\nB" shows A
    // and offers A and B. The value stays text here, whatever the type.
    prop =
        new CKitProp(Qs(name), Qs(lines[0]), Qs(description), PropertyId(id), mask, editTemplate, validChars);
    for (size_t i = 1; i < lines.size(); ++i) static_cast<void>(prop->AddOption(Qs(lines[i]), true));
  } else {
    // 8.
    const QVariant value = type == 1 ? QVariant(ParseBool(valueText.c_str())) : QVariant(Qs(valueText));
    // Only the plain form sets a configuration id. Such a property carries that id in place of the
    // ordinary one, and the description is not passed on.
    if (configId != 0) {
      prop = new CUserCfgProp(Qs(name), PropertyId(configId), value);
    } else {
      prop = new CKitProp(Qs(name), value, Qs(description), PropertyId(id), mask, editTemplate, validChars);
    }
  }
  // 9.
  group.AddSubItem(prop);
  // A negative id makes the property read-only even in an editable pane; the plain form leaves id
  // at 0 and so follows the pane.
  prop->AllowEdit(editable && id >= 0);
  if (type == 1 && maximum > 0) {
    prop->EnableSpinControl(true, minimum, maximum);
    // Comes after the general setting above and overrides it, so a ranged number is not edited as
    // free text.
    prop->AllowEdit(false);
  }
}

void CTavistoUxDlg::OnPropertyCommandClicked(CKitPropList* list, int) {
  WRITERPROPWND* pane = FindPaneOfControl(list);
  // The command name exists only in CMyPropList, so a list of another kind is ignored.
  auto* mine = qobject_cast<CMyPropList*>(list);
  if (pane == nullptr || mine == nullptr || m_pCommander == nullptr) return;
  Json::Value request;
  request["cmd"] = mine->GetCommandName().toStdString();
  request["caller"] = kDialogCaller;
  request["target"] = m_nOpenWriterId.load();
  Json::Value reply;
  const int result = CallWriter(m_pCommander, request, reply, false);
  if (result <= 0) ShowRequestError(result, &reply);
}

// Sends "EditRollCode" whichever property pane was edited. The new value stands under the
// property's own name and "Prop" tells which member that is: setting "Step" to 2 sends "Step":"2"
// and "Prop":"Step".
void CTavistoUxDlg::OnPropertyChanged(CKitPropList* list, CKitProp* prop) {
  if (FindPaneOfControl(list) == nullptr || prop == nullptr || m_pCommander == nullptr) return;
  const std::string name = prop->GetName().toStdString();
  Json::Value request;
  // Written before the fixed members, so a property that happens to be called "cmd" or "target"
  // cannot replace them.
  request[name] = prop->FormatValue().toStdString();
  request["cmd"] = "EditRollCode";
  request["caller"] = kDialogCaller;
  request["target"] = m_nOpenWriterId.load();
  request["Prop"] = name;
  Json::Value reply;
  const int result = CallWriter(m_pCommander, request, reply, false);
  if (result < 1) ShowRequestError(result, &reply);
}

void CTavistoUxDlg::ClearActivePane() {
  if (m_pBottomTabs == nullptr) return;
  QWidget* active = m_pBottomTabs->GetTabWnd(m_pBottomTabs->GetActiveTab());
  if (active == m_pOutput) {
    const CSourceEditorProxy& editor = m_pOutput->Editor();
    // The output is kept read-only for the operator, so this is lifted just for the clearing and
    // set again afterwards.
    static_cast<void>(editor.SetReadOnly(0));
    static_cast<void>(editor.ClearAll());
    static_cast<void>(editor.SetReadOnly(1));
  } else if (active == m_pCommand) {
    const CSourceEditorProxy& editor = m_pCommand->Editor();
    static_cast<void>(editor.SetReadOnly(0));
    static_cast<void>(editor.ClearAll());
    // Clearing also removed the prompt, so it is shown again for the next command.
    static_cast<void>(m_pCommand->ShowPrompt(1));
  }
}

CKitTabWnd* CTavistoUxDlg::LowerTabWnd() { return m_pBottomTabs; }

void CTavistoUxDlg::SetFullView(bool on) {
  if (on == m_bFullView || m_pBottomTabs == nullptr) return;
  QWidget* fullButton = m_controls.value(kFullViewId);
  QWidget* clearButton = m_controls.value(kClearId);
  if (on) {
    // Size and positions are saved before anything is moved, as the way back relies on them.
    m_fullViewClientSize = size();
    m_commandPaneRect = m_pCommand->geometry();
    m_fullViewButtonRect = fullButton->geometry();
    m_clearButtonRect = clearButton->geometry();
    for (QWidget* moved : {static_cast<QWidget*>(m_pCommand), fullButton, clearButton})
      moved->setParent(this);
    m_hiddenForFullView.clear();
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      // Children that are already hidden are not recorded, otherwise leaving the full view would
      // show controls that were meant to stay hidden. Separate windows such as dialogs are left
      // alone.
      if (child == m_pCommand || child == fullButton || child == clearButton || !child->isVisible() ||
          child->isWindow())
        continue;
      child->hide();
      m_hiddenForFullView.emplace_back(child);
    }
    Button(kFullViewId)->SetImage(ResourceIcon(kRestoreIconId), 16);
    const int w = m_fullViewClientSize.width();
    const int h = m_fullViewClientSize.height();
    // At a width of 800 this button starts at 774 and the clear button at 754, 2 pixels apart.
    // Both fit in the 24 pixels left free above the console.
    fullButton->setGeometry(w - 26, 4, kTabButtonSize, kTabButtonSize);
    clearButton->setGeometry(w - 46, 4, kTabButtonSize, kTabButtonSize);
    m_pCommand->setGeometry(0, kFullViewTop, w, h - kFullViewTop);
    // Qt hides a widget when its parent changes, so the three have to be shown explicitly.
    for (QWidget* moved : {static_cast<QWidget*>(m_pCommand), fullButton, clearButton}) moved->show();
  } else {
    for (const QPointer<QWidget>& child : m_hiddenForFullView) {
      // The QPointer is null if the child was destroyed during the full view.
      if (child) child->show();
    }
    m_hiddenForFullView.clear();
    Button(kFullViewId)->SetImage(ResourceIcon(kFullViewIconId), 16);
    m_pCommand->setParent(m_pBottomTabs);
    m_pCommand->setGeometry(m_commandPaneRect);
    fullButton->setParent(m_pBottomTabs);
    fullButton->setGeometry(m_fullViewButtonRect);
    clearButton->setParent(m_pBottomTabs);
    clearButton->setGeometry(m_clearButtonRect);
    // Another lower tab may be active by now; the console must then stay hidden or it would cover
    // that page.
    m_pCommand->setVisible(m_pBottomTabs->GetTabWnd(m_pBottomTabs->GetActiveTab()) == m_pCommand);
    fullButton->show();
    clearButton->show();
  }
  m_bFullView = on;
  repaint();
}

void CTavistoUxDlg::ShowStateMessageDlg(const char* text) {
  // Created on first use and then kept; as its parent, this dialog deletes it. The text only
  // decides visibility here: null hides the window, anything else shows it.
  if (m_pStateMsgDlg == nullptr) m_pStateMsgDlg = new COutputStateMsgDlg(this);
  m_pStateMsgDlg->setVisible(text != nullptr);
}

}  // namespace velmora
