// The state board "输出信息": a modeless window of the main dialog that scripts write to at a
// production station. Eight boxes in two columns of four show lines in big bold letters, the
// left four ("D1".."D4") on a background a colour letter chooses; a wide box at the bottom
// ("P") takes running text. A state message is a tag ("P", or "D1".."D4", "M1".."M4"), a
// colour letter at byte 2 and the text.
#pragma once

#include <array>
#include <string>

#include "platform/ui/msg/winmsg.h"
#include "views/VStyleDlg.h"

class QPlainTextEdit;

namespace velmora {

// A box colour that is the theme's own.
constexpr COLORREF kThemeColour = 0xFFFFFFFFu;

// Letters "R", "G", "Y", "B", "P", "O" (exactly); 0 for any other text.
COLORREF StateColourToBack(const std::string& letter);
COLORREF StateColourToText(const std::string& letter);

class COutputStateMsgDlg : public CVStyleDlg {
  Q_OBJECT

 public:
  static constexpr int kRunningTextBox = 1045;
  static constexpr std::array<int, 4> kDisplayBoxes = {1048, 1049, 1050, 1051};
  static constexpr std::array<int, 4> kMessageBoxes = {1055, 1056, 1057, 1058};

  explicit COutputStateMsgDlg(QWidget* parent = nullptr);

  // "P..." appends from byte 1 to the bottom box; "Dn" from byte 3 to display box n, coloured
  // by the letter; "Mn" from byte 2 to message box n, its colours kept; anything else nothing.
  void ShowInfo(const char* message);
  // An empty text empties the bottom box and the display boxes, which get the theme's colours
  // back; "Mn" empties message box n; anything else nothing.
  void ClearInfo(const char* text);
  // Appends at the end of the box and scrolls to its last line; a box other than the bottom one
  // takes the current colours unless the background is 0.
  void AppendItemText(int boxId, const char* text);

  // The box of an id, null for another id.
  QPlainTextEdit* Box(int boxId) const;
  const std::string& ColourLetter() const { return m_colourLetter; }
  COLORREF BackColour() const { return m_backColour; }
  COLORREF TextColour() const { return m_textColour; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct BOX {
    int id;
    QPlainTextEdit* edit;
  };

  void SetBoxColours(QPlainTextEdit* box, COLORREF back, COLORREF text);

  std::array<BOX, 9> m_boxes{};
  std::string m_colourLetter;
  COLORREF m_backColour = 0;
  COLORREF m_textColour = 0;
};

}  // namespace velmora
