// Renders offscreen, for a person to look at: a sample main window built from the styled
// controls in three themes, a message box, the writer library's choice dialogs as its prompt
// shows them and its own dialogs and write monitor in a light and a dark theme, the
// code-option dialog on a sample chip, the memory window with three buffers in a light and a
// dark theme and a grid with its cell editor open, the icon set, the main program's updater
// and download dialogs, its chip and network program choices, the firmware and serial-number
// file dialogs with a text and a barcode label, the state board and the output pane, the
// editor's drawing sheet, view, call hint and completion lists in a light and a dark theme,
// and the main window with a writer connected and its About box. Built with the tests, never
// run by them:
//   render_samples <folder>
// writes PNG files into the folder (made when missing). Settings the samples store go to a
// scratch folder, never to the user's own.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "EditorSheet.h"
#include "EditorView.h"
#include "PopupView.h"
#include "optiondialog/CodeOptionDlg.h"
#include "platform/prompt.h"
#include "platform/ui/QtPrompt.h"
#include "platform/ui/bridge.h"
#include "platform/ui/kit/KitMessageBox.h"
#include "platform/ui/kit/KitVisualManager.h"
#include "platform/ui/resources.h"
#include "program/ProgramFileLoader.h"
#include "testkit/FakeMemoryAccess.h"
#include "testkit/FakeWriterCommander.h"
#include "views/MemoryFrameDlg.h"
#include "views/MyButton.h"
#include "views/MyListCtrl.h"
#include "views/MyMemoryCtrl.h"
#include "views/MyMenuButton.h"
#include "views/MyPropList.h"
#include "views/MySplitterWnd.h"
#include "views/MyTabButton.h"
#include "views/MyTabWnd.h"
#include "views/VStyleDlg.h"
#include "writer/WriterDialogs.h"

namespace velmora {

namespace {

CMyButton* ToolButton(QWidget* parent, const QString& caption, int icon) {
  auto* button = new CMyButton(caption, parent);
  button->SetImage(ResourceIcon(icon), 32);
  button->SetImagePlacement(KitImagePlacement::Top);
  button->SetBorderless(true);
  button->SetTransparent(true);
  button->setFixedSize(64, 58);
  return button;
}

CMyPropList* ProgramPane(QWidget* parent) {
  auto* list = new CMyPropList(parent);
  list->EnableHeaderCtrl(true, QStringLiteral("属性"), QStringLiteral("值"));
  auto* chip = new CKitProp(QStringLiteral("芯片"));
  auto* model = new CKitProp(QStringLiteral("型号"), QStringLiteral("VLT37PY08"), QStringLiteral("芯片型号"));
  model->AllowEdit(false);
  chip->AddSubItem(model);
  chip->AddSubItem(new CKitProp(QStringLiteral("校验和"), QStringLiteral("0x3A7F"),
                                QStringLiteral("程序校验和"), 3, QStringLiteral("  AAAA"),
                                QStringLiteral("0x____"), QStringLiteral("0123456789abcdefABCDEF")));
  auto* watchdog =
      new CKitProp(QStringLiteral("看门狗"), QStringLiteral("使能"), QStringLiteral("看门狗定时器"));
  watchdog->AddOption(QStringLiteral("使能"));
  watchdog->AddOption(QStringLiteral("禁止"));
  watchdog->AllowEdit(false);
  chip->AddSubItem(watchdog);
  auto* count = new CKitProp(QStringLiteral("烧录数量"), QVariant(120), QStringLiteral("已烧录芯片数"));
  count->EnableSpinControl(true, 0, 1000);
  chip->AddSubItem(count);
  auto* off = new CKitProp(QStringLiteral("加密"), QStringLiteral("否"));
  off->Enable(false);
  chip->AddSubItem(off);
  list->AddProperty(chip);
  auto* writer = new CKitProp(QStringLiteral("烧录器"));
  writer->AddSubItem(new CKitProp(QStringLiteral("固件版本"), QStringLiteral("2.3.1")));
  writer->AddSubItem(new CKitProp(QStringLiteral("通道数"), QVariant(8)));
  list->AddProperty(writer);
  list->SetCommands({QStringLiteral("编辑代码选项")});
  list->SetCommandsVisible(true);
  list->SetCurSel(watchdog);
  list->GetProperty(0)->GetSubItem(1)->SetValue(QStringLiteral("0x3A80"));
  list->MarkModifiedProperties(true);
  return list;
}

QWidget* MemoryPage() {
  auto* list = new CMyListCtrl;
  list->InsertColumn(0, QStringLiteral("地址"), Qt::AlignHCenter, 90);
  list->InsertColumn(1, QStringLiteral("文件"), Qt::AlignHCenter, 70);
  list->InsertColumn(2, QStringLiteral("芯片0"), Qt::AlignHCenter, 70);
  list->InsertColumn(3, QStringLiteral("芯片1"), Qt::AlignHCenter, 70);
  const char* rows[][4] = {{"0x0000", "0x12", "0x12", "0x12"},
                           {"0x0001", "0x34", "0x34", "0xFF"},
                           {"0x0002", "0x56", "0x56", "0x56"},
                           {"0x0003", "0x78", "0x78", "0x78"}};
  for (const auto& r : rows) {
    const int row = list->InsertItem(list->GetItemCount(), QString::fromUtf8(r[0]));
    // The row and its columns were just made.
    for (int c = 1; c < 4; ++c) static_cast<void>(list->SetItemText(row, c, QString::fromUtf8(r[c])));
  }
  list->topLevelItem(1)->setSelected(true);
  return list;
}

class SampleDialog : public CVStyleDlg {
 public:
  explicit SampleDialog(int themeIndex) {
    setWindowTitle(QStringLiteral("Velmora 烧录工具 - 未登录"));
    SetVisualStyle(themeIndex);
    auto* root = new QVBoxLayout(this);

    auto* toolbar = new QHBoxLayout;
    const std::pair<const char*, int> buttons[] = {{"本地程序", 163}, {"网络程序", 145}, {"下载", 139},
                                                   {"烧录", 140},     {"查空", 138},     {"读芯片", 141},
                                                   {"校验", 144},     {"运行脚本", 155}};
    for (const auto& [caption, icon] : buttons)
      toolbar->addWidget(ToolButton(this, QString::fromUtf8(caption), icon));
    toolbar->addStretch(1);
    auto* login = new CMyMenuButton(this);
    login->setText(QStringLiteral("点击登录..."));
    login->SetImage(ResourceIcon(158), 16);
    login->SetBorderless(true);
    login->setFixedSize(110, 26);
    m_menu.addAction(QStringLiteral("注销"))->setData(32774);
    login->SetMenu(&m_menu);
    toolbar->addWidget(login);
    auto* theme = new QComboBox(this);
    theme->addItems(CVStyleDlg::ThemeNames());
    theme->setCurrentIndex(themeIndex);
    toolbar->addWidget(theme);
    root->addLayout(toolbar);

    auto* body = new QHBoxLayout;
    body->addWidget(ProgramPane(this), 2);
    auto* splitter = new CMySplitterWnd;
    // A fixed grid well within the kit's limits; its panes below are inside it.
    static_cast<void>(splitter->CreateStatic(this, 2, 1));
    auto* top = new CMyTabWnd;
    top->SetImageList(ResourceImageList(166));
    top->AddTab(MemoryPage(), QStringLiteral(" Memory数据"), 1);
    top->AddTab(new QLabel(QStringLiteral("地址/值")), QStringLiteral(" 地址/值"), 0);
    auto* bottom = new CMyTabWnd;
    bottom->SetImageList(ResourceImageList(166));
    auto* output = new QPlainTextEdit;
    output->setPlainText(
        QStringLiteral("烧录器1: 连接成功\n芯片1: 烧录完成！\n芯片2: 校验失败\n打印标签完毕!"));
    bottom->AddTab(output, QStringLiteral(" 消息输出"), 2);
    bottom->AddTab(new QPlainTextEdit(QStringLiteral("> ")), QStringLiteral(" 命令行"), 3);
    for (auto [id, icon, offset] :
         {std::tuple{CMyTabButton::kFullViewId, 176, 26}, std::tuple{CMyTabButton::kClearId, 175, 46}}) {
      auto* b = new CMyTabButton(id, bottom);
      b->SetImage(ResourceIcon(icon), 16);
      b->SetBorderless(true);
      b->SetTransparent(true);
      b->setGeometry(460 - offset, (bottom->TabStripRect().height() - 18) / 2, 18, 18);
    }
    static_cast<void>(splitter->SetPane(0, 0, top));
    static_cast<void>(splitter->SetPane(1, 0, bottom));
    splitter->setFixedSize(460, 360);
    splitter->SetRowInfo(0, 360 - 140, 150);
    splitter->SetRowInfo(1, 140, 50);
    splitter->RecalcLayout();
    body->addWidget(splitter, 3);
    root->addLayout(body, 1);

    auto* status = new QHBoxLayout;
    status->addWidget(new QLabel(QStringLiteral("正在烧录...")));
    auto* progress = new QProgressBar;
    progress->setRange(0, 100);
    progress->setValue(50);
    status->addWidget(progress, 1);
    status->addWidget(new QPushButton(QStringLiteral("停止")));
    auto* disabled = new QPushButton(QStringLiteral("升级固件"));
    disabled->setEnabled(false);
    status->addWidget(disabled);
    root->addLayout(status);
    resize(820, 520);
  }

 private:
  QMenu m_menu;
};

bool Save(const QImage& picture, const QDir& dir, const QString& name) {
  const QString file = dir.filePath(name);
  if (picture.save(file)) return true;
  std::fprintf(stderr, "cannot write %s\n", file.toLocal8Bit().constData());
  return false;
}

bool RenderSampleDialogs(const QDir& dir) {
  bool saved = true;
  for (int index : {5, 2, 11}) {
    SampleDialog dialog(index);
    dialog.show();
    QApplication::processEvents();
    saved &= Save(dialog.grab().toImage(), dir, QStringLiteral("sample-theme-%1.png").arg(index));
  }
  return saved;
}

bool RenderMessageBox(const QDir& dir) {
  CKitMessageBox box(QStringLiteral("导入的文件不包含Boot程序，是否需要合成Boot程序？"), QString(),
                     MB_YESNOCANCEL | MB_ICONQUESTION);
  box.show();
  QApplication::processEvents();
  return Save(box.grab().toImage(), dir, QStringLiteral("message-box.png"));
}

// Runs the named dialog through the Qt prompt, as the library's commands ask for it, and
// pictures it once it shows (after prepare), then cancels it.
bool RenderNamedDialog(const QDir& dir, const char* name, const char* jsonIn, const QString& file,
                       const std::function<void(QWidget&)>& prepare) {
  bool saved = false;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr || !dialog->isVisible()) return;
    timer.stop();
    prepare(*dialog);
    QApplication::processEvents();
    saved = Save(dialog->grab().toImage(), dir, file);
    dialog->reject();
  });
  timer.start(5);
  std::string out;
  CQtPrompt prompt;
  if (prompt.RunDialog(name, jsonIn, out) == -1) {
    std::fprintf(stderr, "no dialog registered as %s\n", name);
    return false;
  }
  return saved;
}

bool RenderChoiceDialogs(const QDir& dir) {
  RegisterWriterDialogs();
  const bool chip =
      RenderNamedDialog(dir, kSelectChipDialog, R"({"bodies":["VLX8B16","VLX32M128","VLX8A04"]})",
                        QStringLiteral("choice-chip.png"), [](QWidget& dialog) {
                          if (auto* start = dialog.findChild<QLineEdit*>())
                            start->setText(QStringLiteral("1000"));
                        });
  const bool package = RenderNamedDialog(dir, kSelectPackageDialog, R"({"packages":"SOP8;DIP8;SOT23-6"})",
                                         QStringLiteral("choice-package.png"), [](QWidget&) {});
  return chip && package;
}

// Picks an option in a row of the code-option dialog as the operator does.
void PickCodeOption(const C_CodeOptionDlg& dialog, const char* row, const char* option) {
  for (int i = 0; i < dialog.List()->GetPropertyCount(); ++i) {
    CKitProp* prop = dialog.List()->GetProperty(i);
    if (prop->GetName() != QString::fromUtf8(row) || !dialog.List()->EditItem(prop)) continue;
    auto* combo = qobject_cast<QComboBox*>(dialog.List()->InPlaceEditor());
    const int index = combo != nullptr ? combo->findText(QString::fromUtf8(option)) : -1;
    if (index < 0) break;
    combo->setCurrentIndex(index);
    emit combo->activated(index);
    return;
  }
  std::fprintf(stderr, "cannot pick %s in %s\n", option, row);
}

// The dialog with its drop-down list open on the row, the list drawn over the dialog.
QImage WithOpenList(C_CodeOptionDlg& dialog, const char* row) {
  for (int i = 0; i < dialog.List()->GetPropertyCount(); ++i) {
    CKitProp* prop = dialog.List()->GetProperty(i);
    if (prop->GetName() == QString::fromUtf8(row)) dialog.List()->EditItem(prop, true);
  }
  QApplication::processEvents();
  QImage picture = dialog.grab().toImage();
  auto* combo = qobject_cast<QComboBox*>(dialog.List()->InPlaceEditor());
  if (combo == nullptr) return picture;
  QWidget* popup = combo->view()->window();
  QPainter painter(&picture);
  painter.drawImage(dialog.mapFromGlobal(popup->mapToGlobal(QPoint(0, 0))), popup->grab().toImage());
  painter.end();
  combo->hidePopup();
  dialog.List()->EndEditItem(false);
  return picture;
}

// The sample chip's code options in Chinese and English, in a light and a dark theme: a few
// rows changed (one of them forcing another), then the list of a row with a read-only choice
// opened.
bool RenderCodeOptionDialogs(const QDir& dir) {
  const std::string path = VELMORA_SAMPLE_DATA "/MCU8/body/VLX8B/VLX8B16/CodeOptionInfo.xml";
  struct Language {
    const char* name;
    const char* picks[3][2];
    const char* readOnlyRow;
  } languages[] = {
      {"Chinese",
       {{"代码加密", "使能代码加密"}, {"振荡器模式", "外部晶振"}, {"复位引脚功能", "普通IO"}},
       "振荡器模式"},
      {"English",
       {{"Code protection", "Enable code encryption"},
        {"Oscillator", "External crystal"},
        {"Reset pin", "General IO"}},
       "Oscillator"},
  };
  bool saved = true;
  for (int theme : {9, 14}) {
    // Both are themes of the kit.
    static_cast<void>(CKitVisualManager::SetTheme(theme));
    for (const Language& language : languages) {
      C_CodeOptionDlg dialog("VLX8B16", language.name, CODE_OPTION_BUFFER{}, path);
      dialog.show();
      QApplication::processEvents();
      for (const auto& pick : language.picks) PickCodeOption(dialog, pick[0], pick[1]);
      QApplication::processEvents();
      const QString name =
          QStringLiteral("codeoption-%1-theme-%2").arg(QString::fromUtf8(language.name)).arg(theme);
      saved &= Save(dialog.grab().toImage(), dir, name + QStringLiteral(".png"));
      saved &= Save(WithOpenList(dialog, language.readOnlyRow), dir, name + QStringLiteral("-list.png"));
    }
  }
  return saved;
}

// Every icon at 32 pixels on a light and on a dark band, with its number.
bool RenderIconSheet(const QDir& dir) {
  QList<std::pair<QString, QIcon>> icons;
  for (int id = 100; id < 200; ++id) {
    if (!ResourceIcon(id).isNull()) icons.append({QString::number(id), ResourceIcon(id)});
  }
  const QList<QIcon> strip = ResourceImageList(166);
  for (int i = 0; i < strip.size(); ++i) icons.append({QStringLiteral("166/%1").arg(i), strip[i]});
  QImage sheet(icons.size() * 56, 2 * 64, QImage::Format_RGB32);
  QPainter painter(&sheet);
  painter.fillRect(0, 0, sheet.width(), 64, QColor(0xF0F0F0));
  painter.fillRect(0, 64, sheet.width(), 64, QColor(0x2D2D30));
  for (int i = 0; i < icons.size(); ++i) {
    for (int band = 0; band < 2; ++band) {
      icons[i].second.paint(&painter, QRect(i * 56 + 12, band * 64 + 6, 32, 32));
      painter.setPen(band == 0 ? Qt::black : Qt::white);
      painter.drawText(QRect(i * 56, band * 64 + 42, 56, 18), Qt::AlignCenter, icons[i].first);
    }
  }
  painter.end();
  return Save(sheet, dir, QStringLiteral("icons.png"));
}

// The program file, the writer's buffer and chip 1: equal but for a few bytes, the chip
// shorter than the others.
void FillBuffers(CFakeMemoryAccess& access) {
  std::vector<uint8_t> file(0x300);
  for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<uint8_t>(i * 7 + (i >> 4));
  const char text[] = "Velmora writer 1.0";
  std::copy(text, text + sizeof(text) - 1, file.begin() + 0x40);
  std::vector<uint8_t> writer = file;
  writer[0x13] ^= 0x5A;
  std::vector<uint8_t> chip(file.begin(), file.begin() + 0x2C8);
  chip[0x05] = 0xFF;
  chip[0x46] = 'W';
  access.SetBuffer(0, file);
  access.SetBuffer(1, writer);
  access.SetBuffer(2, chip);
}

bool RenderMemoryWindows(const QDir& dir) {
  bool saved = true;
  for (int index : {5, 9}) {
    CFakeMemoryAccess access;
    FillBuffers(access);
    CFakeWriterCommander commander;
    commander.SetMemoryAccess(1, &access);
    CMemoryFrameDlg frame;
    frame.SetVisualStyle(index);
    frame.SetCommander(&commander);
    frame.SetChannelCount(6);
    frame.SetDataSource(1, 1);
    frame.Grid()->OnTimer();
    frame.ShowSource(1);
    frame.ShowSource(2);
    frame.resize(760, 420);
    frame.show();
    QApplication::processEvents();
    frame.Grid()->setFocus();
    frame.Grid()->SetSelection(true, true, 0x63, 0x63);
    QApplication::processEvents();
    saved &= Save(frame.grab().toImage(), dir, QStringLiteral("memory-window-theme-%1.png").arg(index));
    // Without data the tools go off.
    access.Clear();
    frame.Grid()->OnTimer();
    QApplication::processEvents();
    saved &= Save(frame.grab().toImage(), dir, QStringLiteral("memory-window-empty-theme-%1.png").arg(index));
  }
  return saved;
}

// A writable source of 256 bytes for the cell editor.
class WritableSource : public IMemorySource {
 public:
  WritableSource() {
    for (size_t i = 0; i < m_bytes.size(); ++i) m_bytes[i] = static_cast<uint8_t>(i);
  }
  int GetRange(uint64_t* first, uint64_t* last) override {
    *first = 0;
    *last = m_bytes.size() - 1;
    return 1;
  }
  int CanRead() override { return 1; }
  int CanWrite() override { return 1; }
  int Read(uint64_t address, uint8_t* buffer, int count) override {
    for (int i = 0; i < count; ++i) buffer[i] = address + i < m_bytes.size() ? m_bytes[address + i] : 0;
    return count;
  }
  int Write(uint64_t, const uint8_t*, int count) override { return count; }
  int GetState(uint64_t) override { return 3; }

 private:
  std::array<uint8_t, 256> m_bytes{};
};

bool RenderCellEditor(const QDir& dir) {
  // Every index of the theme list is a theme of the kit.
  static_cast<void>(CKitVisualManager::SetTheme(CVStyleDlg::KitThemeOfIndex(5)));
  WritableSource source;
  CMemoryCtrl grid;
  grid.SetGroupSize(4);
  grid.SetUnitSize(2);
  grid.resize(520, 200);
  grid.SetSource(&source);
  grid.show();
  QApplication::processEvents();
  grid.activateWindow();
  grid.SetSelection(true, true, 0x14, 0x15);
  grid.BeginEdit(2, 2);
  if (grid.Editor() != nullptr) grid.Editor()->setText(QStringLiteral("12"));
  QApplication::processEvents();
  return Save(grid.grab().toImage(), dir, QStringLiteral("memory-cell-editor.png"));
}

}  // namespace

// RenderConsoleDialogs.cpp
bool RenderConsoleDialogs(const QDir& dir);
// RenderChipDialogs.cpp
bool RenderChipDialogs(const QDir& dir);
// RenderFirmwareDialogs.cpp
bool RenderFirmwareDialogs(const QDir& dir);
// RenderWriterDialogs.cpp
bool RenderWriterDialogs(const QDir& dir);
// RenderOutputViews.cpp
bool RenderStateBoards(const QDir& dir);
bool RenderOutputPanes(const QDir& dir);
bool RenderScriptPanes(const QDir& dir);
// RenderMainWindow.cpp
bool RenderMainWindow(const QDir& dir);
// RenderProgramLocal.cpp
bool RenderProgramLocal(const QDir& dir);

}  // namespace velmora

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder for the PNG files>\n", argv[0]);
    return 2;
  }
  // The same pictures on any desktop or none; the samples' stored theme goes to scratch.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QTemporaryDir scratch;
  if (!scratch.isValid()) return 1;
  for (const char* variable : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "TAVISTO_HOME"})
    setenv(variable, scratch.path().toLocal8Bit().constData(), 1);

  QApplication app(argc, argv);
  QApplication::setApplicationDisplayName(QStringLiteral("TavistoUx"));
  const QDir dir(QString::fromLocal8Bit(argv[1]));
  if (!dir.mkpath(QStringLiteral("."))) {
    std::fprintf(stderr, "cannot make %s\n", argv[1]);
    return 1;
  }
  velmora::StartUiBridge();
  // The samples switch the application's theme: the library's dialogs come first, in the
  // theme a fresh process has.
  bool saved = velmora::RenderChoiceDialogs(dir);
  saved &= velmora::RenderWriterDialogs(dir);
  saved &= velmora::RenderCodeOptionDialogs(dir);
  saved &= velmora::RenderSampleDialogs(dir);
  saved &= velmora::RenderMessageBox(dir);
  saved &= velmora::RenderIconSheet(dir);
  saved &= velmora::RenderMemoryWindows(dir);
  saved &= velmora::RenderCellEditor(dir);
  saved &= velmora::RenderConsoleDialogs(dir);
  saved &= velmora::RenderChipDialogs(dir);
  saved &= velmora::RenderFirmwareDialogs(dir);
  saved &= velmora::RenderStateBoards(dir);
  saved &= velmora::RenderOutputPanes(dir);
  saved &= velmora::RenderScriptPanes(dir);
  saved &= velmora::RenderEditorSheets(dir);
  saved &= velmora::RenderEditorViews(dir);
  saved &= velmora::RenderEditorPopups(dir);
  saved &= velmora::RenderEditorEditing(dir);
  saved &= velmora::RenderEditorWindows(dir);
  saved &= velmora::RenderMainWindow(dir);
  saved &= velmora::RenderProgramLocal(dir);
  velmora::StopUiBridge();
  return saved ? 0 : 1;
}
