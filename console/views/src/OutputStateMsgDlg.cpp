#include "views/OutputStateMsgDlg.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>

#include <cmath>
#include <cstring>

namespace velmora {

namespace {

// The window's size in dialog units, and a unit's size in pixels for its 8-point font.
constexpr double kWidthUnits = 569.0;
constexpr double kHeightUnits = 242.0;
constexpr double kPixelsPerUnitX = 1.5;
constexpr double kPixelsPerUnitY = 1.625;
// The letters' cell, ascent and descent together.
constexpr int kLetterHeight = 40;

struct BOX_PLACE {
  int id;
  int x;
  int y;
  int width;
  int height;
};

// Dialog units: the display boxes on the left, the message boxes on the right, the running
// text across the bottom.
constexpr BOX_PLACE kPlaces[] = {
    {1048, 7, 7, 273, 30},    {1049, 7, 52, 273, 30},    {1050, 7, 97, 273, 30},
    {1051, 7, 142, 273, 30},  {1055, 289, 7, 273, 30},   {1056, 289, 52, 273, 30},
    {1057, 289, 97, 273, 30}, {1058, 289, 142, 273, 30}, {1045, 1, 184, 567, 46},
};

struct STATE_COLOUR {
  const char* letter;
  COLORREF back;
  COLORREF text;
};

constexpr STATE_COLOUR kStateColours[] = {
    {"R", 0x0000FF, 0xFFFFFF}, {"G", 0x00CD00, 0xFFFFFF}, {"Y", 0x00EEEE, 0x000000},
    {"B", 0xFF0000, 0xFFFFFF}, {"P", 0xF020A0, 0xFFFFFF}, {"O", 0xBEBEBE, 0x000000},
};

const STATE_COLOUR* FindStateColour(const std::string& letter) {
  for (const STATE_COLOUR& colour : kStateColours) {
    if (letter == colour.letter) return &colour;
  }
  return nullptr;
}

QColor ToQColor(COLORREF colour) { return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour)); }

// Bold, from a face that has the Chinese letters, at the largest size whose cell fits.
QFont LetterFont() {
  QFont font;
  font.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                    QApplication::font().family()});
  font.setBold(true);
  for (int size = kLetterHeight; size > 8; --size) {
    font.setPixelSize(size);
    if (QFontMetrics(font).height() <= kLetterHeight) break;
  }
  return font;
}

// The tag's box number 1..4, or 0.
int TagNumber(const char* message, char tag) {
  return message[0] == tag && message[1] >= '1' && message[1] <= '4' ? message[1] - '0' : 0;
}

}  // namespace

COLORREF StateColourToBack(const std::string& letter) {
  const STATE_COLOUR* colour = FindStateColour(letter);
  return colour != nullptr ? colour->back : 0;
}

COLORREF StateColourToText(const std::string& letter) {
  const STATE_COLOUR* colour = FindStateColour(letter);
  return colour != nullptr ? colour->text : 0;
}

COutputStateMsgDlg::COutputStateMsgDlg(QWidget* parent) : CVStyleDlg(parent) {
  setWindowTitle(QStringLiteral("输出信息"));
  setModal(false);
  const QFont font = LetterFont();
  for (size_t i = 0; i < m_boxes.size(); ++i) {
    auto* edit = new QPlainTextEdit(this);
    edit->setReadOnly(true);
    edit->setFont(font);
    edit->document()->setDocumentMargin(2);
    edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (kPlaces[i].id != kRunningTextBox) edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_boxes[i] = {kPlaces[i].id, edit};
  }
  // A board of fixed size: the window manager draws it no resizing handle.
  setFixedSize(static_cast<int>(kWidthUnits * kPixelsPerUnitX),
               static_cast<int>(kHeightUnits * kPixelsPerUnitY));
}

void COutputStateMsgDlg::resizeEvent(QResizeEvent*) {
  const double x = width() / kWidthUnits;
  const double y = height() / kHeightUnits;
  for (size_t i = 0; i < m_boxes.size(); ++i) {
    const BOX_PLACE& place = kPlaces[i];
    m_boxes[i].edit->setGeometry(
        static_cast<int>(std::lround(place.x * x)), static_cast<int>(std::lround(place.y * y)),
        static_cast<int>(std::lround(place.width * x)), static_cast<int>(std::lround(place.height * y)));
  }
}

QPlainTextEdit* COutputStateMsgDlg::Box(int boxId) const {
  for (const BOX& box : m_boxes) {
    if (box.id == boxId) return box.edit;
  }
  return nullptr;
}

void COutputStateMsgDlg::ShowInfo(const char* message) {
  if (message == nullptr) return;
  const size_t length = std::strlen(message);
  m_colourLetter = length > 2 ? std::string(1, message[2]) : std::string();
  m_backColour = StateColourToBack(m_colourLetter);
  m_textColour = StateColourToText(m_colourLetter);
  if (message[0] == 'P') {
    AppendItemText(kRunningTextBox, message + 1);
  } else if (const int display = TagNumber(message, 'D')) {
    // A message of the tag alone has no text after it.
    AppendItemText(kDisplayBoxes[static_cast<size_t>(display - 1)], length > 3 ? message + 3 : "");
  } else if (const int box = TagNumber(message, 'M')) {
    m_backColour = 0;
    AppendItemText(kMessageBoxes[static_cast<size_t>(box - 1)], message + 2);
  }
}

void COutputStateMsgDlg::ClearInfo(const char* text) {
  if (text == nullptr || *text == '\0') {
    Box(kRunningTextBox)->clear();
    for (int id : kDisplayBoxes) {
      Box(id)->clear();
      SetBoxColours(Box(id), kThemeColour, kThemeColour);
    }
  } else if (const int box = TagNumber(text, 'M')) {
    Box(kMessageBoxes[static_cast<size_t>(box - 1)])->clear();
  }
}

void COutputStateMsgDlg::AppendItemText(int boxId, const char* text) {
  QPlainTextEdit* box = Box(boxId);
  if (box == nullptr || text == nullptr) return;
  QTextCursor cursor = box->textCursor();
  cursor.movePosition(QTextCursor::End);
  box->setTextCursor(cursor);
  // Messages end their lines the Windows way.
  QString added = QString::fromUtf8(text);
  added.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
  box->insertPlainText(added);
  box->verticalScrollBar()->setValue(box->verticalScrollBar()->maximum());
  if (boxId != kRunningTextBox && m_backColour != 0) {
    SetBoxColours(box, m_backColour, m_textColour);
    box->repaint();
  }
}

// A sheet of the box's own: the palette would not do, as the kit's theme switch polishes the
// boxes again and that gives them back the palette they had before. Without a sheet the box
// has the theme's colours.
void COutputStateMsgDlg::SetBoxColours(QPlainTextEdit* box, COLORREF back, COLORREF text) {
  QString sheet;
  if (back != kThemeColour) sheet += QStringLiteral("background-color: %1;").arg(ToQColor(back).name());
  if (text != kThemeColour) sheet += QStringLiteral("color: %1;").arg(ToQColor(text).name());
  box->setStyleSheet(sheet.isEmpty() ? QString() : QStringLiteral("QPlainTextEdit { %1 }").arg(sheet));
}

}  // namespace velmora
