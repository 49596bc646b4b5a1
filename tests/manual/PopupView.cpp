// The call hint with its markup (bold, colours, arrows, plus and minus, a hot spot, a border
// line, a filled line, tabs) and the completion list with type images, once with a
// highlighted item and once with only the nearest item framed, scrolled; in a light and a dark
// theme.
#include "PopupView.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <string>

#include "platform/ui/kit/KitVisualManager.h"
#include "platform/ui/msg/icon.h"
#include "platform/ui/msg/window.h"
#include "testkit/TestHostWindow.h"
#include "view/listboxx.h"
#include "view/tooltip.h"
#include "view/viewstyle.h"

namespace velmora {

namespace {

// The chip's colour and the last line's fill differ by theme.
std::string HintText(bool dark) {
  // The markup is made of control characters followed by a letter or sign. For bold, italic, text
  // colour and the hot spot a small letter switches on and the capital switches off, as in \fb and
  // \fB. Colours and the hot spot's number stand in parentheses.
  return std::string("\bu\bd 2 of 3  \fbWRITE\fB(\rt(") + (dark ? "#FF8080" : "#C00000") +
         ")chip\rT, \fiaddress\fI, count)\n"
         "\v_\tchip:\tthe chip's name\n"
         "\tcount:\t\vh(1)\fbnumber\fB of bytes\vH\n"
         "\rf(" +
         (dark ? "#5A4A20" : "#FFE4A0") + ")\b+ more\t\b- less";
}

// Sorted without case, as the list is matched.
constexpr const char* kItems =
    "Caption\t2\nCHECKEMPTY\t1\nchip\nclear\ncount\t2\ndone\nDOWNLOAD\t1\nFULLVIEW\t1\nLOGIN\t3\nPRINT\t2\n"
    "program_batch\t3\nVERIFY\t1\nverify_all\t3\nWRITE\t1\nWRITE_WATCH\t1\nWriteFile\t3";

// Draws a circle, square or diamond for shapes 0, 1 and 2; another number leaves the icon
// transparent. The caller owns the icon and must destroy it.
HICON TypeIcon(QColor colour, int shape) {
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(colour.darker(150));
  painter.setBrush(colour);
  if (shape == 0) painter.drawEllipse(QRectF(2.5, 2.5, 11, 11));
  if (shape == 1) painter.drawRect(QRectF(2.5, 2.5, 11, 11));
  if (shape == 2)
    painter.drawPolygon(QPolygonF({QPointF(8, 1.5), QPointF(14.5, 8), QPointF(8, 14.5), QPointF(1.5, 8)}));
  painter.end();
  return CreateIconFromImage(image);
}

// The result of WidgetOfWindow is used unchecked, so the handle must belong to a window that has a
// widget.
QImage Grab(HWND window) { return WidgetOfWindow(window)->grab().toImage(); }

// One list: typed makes the current item (a match highlighted, else the nearest framed).
QImage ListPicture(CTestHostWindow& host, const char* typed, int moves) {
  CCompletionList list;
  CSEWindow parent(host.Handle());
  // A list or font that cannot be made gives a null image, whose width and height are 0.
  if (list.Start(parent, 1, 0, {40, 40}, 0, 17, true) == 0) return {};
  CSEListBoxX& box = list.List();
  CSEFont font;
  if (font.Create("DejaVu Sans", 0, 13, false, false, false) == 0) return {};
  box.ApplyFont(font);
  box.SetCharWidthHint(7);
  const QColor colours[3] = {QColor(70, 130, 220), QColor(220, 140, 40), QColor(60, 170, 90)};
  // The types match the numbers after the tabs in kItems: 1 is a blue circle, 2 an orange square,
  // 3 a green diamond. Items without a number, such as "chip", name no type.
  for (int type = 1; type <= 3; ++type) {
    const HICON icon = TypeIcon(colours[type - 1], type - 1);
    box.SetTypeImage(type, icon);
    DestroyIcon(icon);
  }
  list.LoadItemText(kItems, 0);
  // Asked for only after the font, images and items are in place, because the fitting size depends
  // on them. The rectangle is then moved to (40, 60) with its width and height kept.
  const RECT fit = box.FittingRect();
  box.PlaceRelative({40, 60, 40 + fit.right - fit.left, 60 + fit.bottom - fit.top}, host.Handle(), false);
  list.Show(true);
  // "WRITE_" begins WRITE_WATCH, while no item begins with "pz", so that call shows the nearest
  // item instead.
  list.Select(typed);
  if (moves != 0) list.Move(moves);
  // The list must still be open here; Cancel comes after the grab.
  const QImage picture = Grab(box.GetHandle());
  list.Cancel();
  return picture;
}

}  // namespace

bool RenderEditorPopups(const QDir& dir) {
  // Both window classes are needed before the first hint or list is created.
  bool saved = CSEToolTip::RegisterWindowClass() && CSEListBoxX::RegisterWindowClass();
  UseLayerIcons();
  for (const auto& [theme, name] : {std::pair{9, "light"}, std::pair{14, "dark"}}) {
    // Both are themes of the kit.
    static_cast<void>(CKitVisualManager::SetTheme(theme));
    const bool dark = theme == 14;
    CTestHostWindow host;
    // Declared before the hint, which is given a pointer to it, so the style outlives the hint.
    CViewStyle style;
    style.InternFaceName(0, "DejaVu Sans");
    style.StyleAt(0)->size = 10;
    style.ResetAllStyles();
    style.StyleAt(6)->sizeZoomed = 10;
    if (dark) {
      style.StyleAt(6)->fore = RGB(230, 230, 220);
      style.StyleAt(6)->back = RGB(52, 52, 60);
    }
    style.lineHeight = 17;
    CSEToolTip tip;
    tip.SetCodePage(SE_CP_UTF8);
    tip.SetViewStyle(&style);
    tip.UseOwnStyle(0);
    CSEWindow owner(host.Handle());
    // The temporary string lives until the call returns. A result of 0 means there is no hint to
    // grab, and the whole run ends with false.
    if (tip.Show(owner, 0, {20, 20}, false, HintText(dark).c_str()) == 0) return false;
    const QImage hint = Grab(tip.Window().GetHandle());
    const QImage matched = ListPicture(host, "WRITE_", 0);
    const QImage nearest = ListPicture(host, "pz", 0);
    const QImage scrolled = ListPicture(host, "w", 3);
    tip.Hide(true);

    const int gap = 16;
    // Three lists in a row need four gaps. The sheet takes the larger of this width and the hint's
    // width with a gap on either side.
    const int width = gap + matched.width() + gap + nearest.width() + gap + scrolled.width() + gap;
    const int height =
        gap + hint.height() + gap + std::max({matched.height(), nearest.height(), scrolled.height()}) + gap;
    QImage sheet(std::max(width, hint.width() + 2 * gap), height, QImage::Format_ARGB32);
    // Built from separate channels because a COLORREF stores red in its lowest byte, while Qt's
    // packed colour stores blue there.
    sheet.fill(QColor::fromRgb(GetRValue(GetSysColor(COLOR_BTNFACE)), GetGValue(GetSysColor(COLOR_BTNFACE)),
                               GetBValue(GetSysColor(COLOR_BTNFACE))));
    QPainter painter(&sheet);
    painter.drawImage(gap, gap, hint);
    int x = gap;
    for (const QImage* list : {&matched, &nearest, &scrolled}) {
      painter.drawImage(x, gap + hint.height() + gap, *list);
      x += list->width() + gap;
    }
    painter.end();
    saved &= sheet.save(dir.filePath(QStringLiteral("editor-popups-%1.png").arg(QString::fromLatin1(name))));
  }
  // Done after the loop, when the hints and lists of both themes are gone.
  saved &= CSEToolTip::UnregisterWindowClass() && CSEListBoxX::UnregisterWindowClass();
  return saved;
}

}  // namespace velmora
