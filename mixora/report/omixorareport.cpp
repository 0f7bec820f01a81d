/*
 * Lays a worksheet out into stored report pages and draws each page's header when a page is
 * replayed. TMixoraReport sets up the page, header and body rectangles in Init, and SetWorksheet
 * binds the worksheet. BuildPages then hands the layout to TBuilder, which runs the sections in a
 * fixed order. TBuilder keeps a working rectangle whose Top moves down as it draws and starts a
 * new page when a section reports that it ran out of room. Each continued section keeps a cursor
 * (rack, component, task, character, grid row and column), so it resumes where it stopped under a
 * "(cont.)" heading. DrawPage records the header again on every call, reading PageCount, and then
 * replays the stored page.
 */
#include "mixora/report/omixorareport.h"

#include <QPainter>
#include <algorithm>
#include <array>

#include "mixora/worksheet/OSolnComponent.h"
#include "mixora/worksheet/OTaskList.h"
#include "mixora/worksheet/orichtext.h"
#include "mixora/worksheet/oworksheet.h"

namespace mixora::report {

namespace {

// Worksheet fields are std::string, while the canvas takes QString.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// A two-line heading: the text up to the first CR on the first line, the rest on the
// second; a text without a CR goes whole on the second line.
std::pair<QString, QString> SplitHeading(const QString& text) {
  const qsizetype cr = text.indexOf(u'\r');
  if (cr < 0) return {QString(), text};
  QString second = text.mid(cr + 1);
  // The LF after the CR is dropped, so "Tube\r\nCount" gives ("Tube", "Count"), not a second line
  // that starts with a line break.
  if (second.startsWith(u'\n')) second.remove(0, 1);
  return {text.left(cr), second};
}

}  // namespace

// ---- Procedure text and report time

std::string ProcedurePlainText(std::string_view stored) { return RichTextToPlainText(stored); }

QString FormatReportTime(const QDateTime& time) {
  // The month names come from this fixed table rather than from the locale, so the header reads
  // the same on every system.
  static constexpr std::array<const char*, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const QDate d = time.date();
  const QTime t = time.time();
  // The time uses a 12-hour clock: hour 0 gives 12 am, hour 12 gives 12 pm, and hour 14 gives 02
  // pm.
  const int hour12 = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
  return QStringLiteral("%1 %2, %3, %4:%5 %6")
      .arg(d.day(), 2, 10, QLatin1Char('0'))
      .arg(QLatin1String(kMonths[static_cast<std::size_t>(std::clamp(d.month(), 1, 12) - 1)]))
      .arg(d.year())
      .arg(hour12, 2, 10, QLatin1Char('0'))
      .arg(t.minute(), 2, 10, QLatin1Char('0'))
      .arg(t.hour() < 12 ? QStringLiteral("am") : QStringLiteral("pm"));
}

QString TMixoraReport::LogoCaption() { return QStringLiteral("Sample preparation"); }

QImage TMixoraReport::MakeLogo() {
  // Three tubes in a rack, in greys: plain enough to print on any printer.
  QImage image(120, 120, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 4));
  p.setBrush(QColor(230, 230, 230));
  // The rack is a light grey rounded bar across the lower part of the 120-pixel square.
  p.drawRoundedRect(QRectF(8, 70, 104, 34), 6, 6);
  for (int i = 0; i < 3; ++i) {
    const qreal x = 22 + i * 30;
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(x, 14, 18, 76), 9, 9);
    // The fills get lighter and taller from left to right: greys 90, 140 and 190, with tops at 48,
    // 38 and 28 and every bottom at 87.
    p.setBrush(QColor(90 + i * 50, 90 + i * 50, 90 + i * 50));
    p.drawRoundedRect(QRectF(x + 3, 48 - i * 10, 12, 39 + i * 10), 6, 6);
  }
  return image;
}

// ---- TMixoraReport

TMixoraReport::TMixoraReport(QPrinter& printer, const std::string& folder)
    : TReportPages(printer, folder) {
  // Both constructors go through Init, so a real printer and bare metrics give the same geometry.
  Init();
}

TMixoraReport::TMixoraReport(const TPrinterMetrics& metrics, const std::string& folder)
    : TReportPages(metrics, folder) {
  Init();
}

TMixoraReport::~TMixoraReport() = default;

void TMixoraReport::Init() {
  // The time is fixed once, so every page's header shows the same time; SetReportTime can replace
  // it before drawing.
  reportTime_ = QDateTime::currentDateTime();
  headerHeight_ = MMToPixelsY(21);
  // The margins are 20 mm all round, and the header takes the top 21 mm of what remains.
  pageRect_ = SetMargins(MMToPixelsX(20), MMToPixelsY(20), MMToPixelsX(20), MMToPixelsY(20));
  // The body and header share the edge pageRect_.Top + headerHeight_, so they meet without
  // overlapping.
  bodyRect_ = pageRect_;
  bodyRect_.Top = pageRect_.Top + headerHeight_;
  headerRect_ = pageRect_;
  headerRect_.Bottom = pageRect_.Top + headerHeight_;
  logo_.Assign(MakeLogo());
}

void TMixoraReport::SetWorksheet(const TWorksheet& worksheet) {
  worksheet_ = &worksheet;
  // The procedure text is converted here, so later edits to MethodNotes do not reach this report
  // unless SetWorksheet is called again.
  procedure_ = ProcedurePlainText(worksheet.MethodNotes);
}

// ---- Page header

void TMixoraReport::RecordHeader(TPageCanvas& c, int page, QRect& logoRect) const {
  // The header's own rectangle is shortened by 3 mm, leaving room for the two rules drawn just
  // below its bottom.
  TRect r = headerRect_;
  r.Bottom -= MMToPixelsY(3);

  c.SetFont(TReportFace::Serif, PointsToPixels(7), false);
  // The logo and its 7-point caption share 18 mm: the logo is 18 mm minus one caption line tall,
  // at least 1 pixel. Its width keeps the image's aspect ratio, and an empty logo takes no width.
  const int logoH = std::max(1, MMToPixelsY(18) - c.LineHeight());
  const int logoW = logo_.Empty() ? 0 : logoH * logo_.Width() / std::max(1, logo_.Height());
  logoRect = QRect(r.Left, r.Top, logoW, logoH);
  c.TextOut(r.Left, r.Top + logoH, LogoCaption());
  // The title and the header lines start 3 mm to the right of whichever is wider, the logo or its
  // caption.
  const int textX = r.Left + std::max(logoW, c.TextWidth(LogoCaption())) + MMToPixelsX(3);

  c.SetFont(TReportFace::Serif, PointsToPixels(15), false);
  c.TextOut(textX, r.Top, QStringLiteral("Mixora-Pelk3 Report"));
  int y = r.Top + c.LineHeight();

  c.SetFont(TReportFace::Serif, PointsToPixels(10), false);
  // Without a bound worksheet the header still draws, showing <Untitled> and an empty title.
  const QString name =
      worksheet_ && !worksheet_->Name.empty() ? Q(worksheet_->Name) : QStringLiteral("<Untitled>");
  const std::array<std::pair<QString, QString>, 3> lines{{
      {QStringLiteral("Worksheet: "), name},
      {QStringLiteral("Report Date: "), FormatReportTime(reportTime_)},
      {QStringLiteral("Report Title: "), worksheet_ ? Q(worksheet_->SettingsText) : QString()},
  }};
  int labelW = 0;
  // The labels are measured first, so every value starts at one column just after the widest
  // label.
  for (const auto& [label, value] : lines) labelW = std::max(labelW, c.TextWidth(label));
  for (const auto& [label, value] : lines) {
    c.TextOut(textX, y, label);
    c.TextOut(textX + labelW, y, value);
    y += c.LineHeight();
  }
  // PageCount is read at draw time, so headers drawn after BuildPages show the final total.
  c.TextRight(r.Right, r.Top, QStringLiteral("Page %1 of %2").arg(page).arg(PageCount()));

  // The upper rule is 1.5 points thick; the lower one is a hairline inset 5 points on the left and
  // 4 on the right.
  const int thick = qRound(1.5 * PointsToPixels(1));
  c.Line(r.Left, r.Bottom + PointsToPixels(2), r.Right + 1, r.Bottom + PointsToPixels(2), thick);
  c.Line(r.Left + PointsToPixels(5), r.Bottom + PointsToPixels(4), r.Right - PointsToPixels(4),
         r.Bottom + PointsToPixels(4), 1);
}

void TMixoraReport::DrawPage(int page, QPainter& painter) {
  // A page number outside 1..PageCount draws nothing.
  if (page < 1 || page > PageCount()) return;
  // The header is recorded on a scratch canvas for the reference device. The logo bitmap is
  // painted first, so the replayed header text lands over it.
  TPageCanvas header(ReferenceDevice());
  QRect logoRect;
  RecordHeader(header, page, logoRect);
  if (!logo_.Empty() && !logoRect.isEmpty()) logo_.Draw(painter, logoRect);
  Replay(header.TakeRecording(), painter);
  // The stored body of the page goes last, after the header.
  TReportPages::DrawPage(page, painter);
}

std::string TMixoraReport::DumpHeader(int page) {
  // This is the same recording DrawPage replays, turned into text; the logo is drawn outside the
  // recording, so it does not appear here.
  if (page < 1 || page > PageCount()) return {};
  TPageCanvas header(ReferenceDevice());
  QRect logoRect;
  RecordHeader(header, page, logoRect);
  return Dump(header.TakeRecording());
}

// ---- Building the pages

// Lays the sections out page by page. Every section called on an empty body draws at least
// one item of what it was called for, clipped to the body when it is too big, so the
// report always comes to an end.
class TMixoraReport::TBuilder {
 public:
  explicit TBuilder(TMixoraReport& report)
      : r_(report), ws_(*report.worksheet_), body_(report.bodyRect_) {
    // Line heights and the gap width are measured once on a probe canvas, using the same fonts the
    // sections later select.
    TPageCanvas probe(report.ReferenceDevice());
    probe.SetFont(TReportFace::Serif, report.PointsToPixels(10), true);
    hHead_ = probe.LineHeight();
    probe.SetFont(TReportFace::Serif, report.PointsToPixels(8), false);
    hBody_ = probe.LineHeight();
    // The width of "WWW" serves as the gap between a label column and its values.
    www_ = probe.TextWidth(QStringLiteral("WWW"));
    probe.SetFont(TReportFace::Serif, report.PointsToPixels(8), true);
    hBold_ = probe.LineHeight();
    probe.SetFont(TReportFace::Sans, report.PointsToPixels(8), false);
    hSans_ = probe.LineHeight();
    mm1x_ = report.MMToPixelsX(1);
    mm1y_ = report.MMToPixelsY(1);
    mm2y_ = report.MMToPixelsY(2);
  }

  void Build() {
    // A body that cannot hold a heading and one line is rejected before any page starts. The paper
    // size is given in millimetres as pixels times 25.4 over the resolution, so 4960 pixels at 600
    // dpi gives 210.
    if (body_.Width() <= 0 || body_.Height() < hHead_ + mm1y_ + hBody_) {
      const double wmm = r_.PhysicalWidth() * 25.4 / std::max(1, r_.ResolutionX());
      const double hmm = r_.PhysicalHeight() * 25.4 / std::max(1, r_.ResolutionY());
      throw EReportError(QStringLiteral("The paper (%1 x %2 mm) is too small for the report: it "
                                        "leaves no room below the page header for one line")
                             .arg(wmm, 0, 'f', 0)
                             .arg(hmm, 0, 'f', 0)
                             .toStdString());
    }
    StartPage();
    Details();
    // With SettingsFlag zero, only the details and the solution grid are printed.
    if (ws_.SettingsFlag != 0) {
      Settings();
      // Each Continue reruns its section on a new page until the section reports that it has
      // finished.
      Continue([this] { return Racks(); });
      Continue([this] { return Components(); });
      Continue([this] { return Tasks(); });
      Continue([this] { return Procedure(); });
    }
    Grid();
    // The last page is closed here; NextPage closes every earlier one.
    r_.EndPage();
  }

 private:
  TPageCanvas& C() { return r_.Canvas(); }
  // True when nothing has been drawn yet in this page's body.
  bool Fresh() const { return w_.Top == body_.Top; }
  bool Fits(int height) const { return w_.Top + height <= w_.Bottom; }

  void StartPage() {
    r_.NewPage();
    w_ = body_;
    // Every page clips to the body, so text that overruns it is cut off instead of reaching the
    // header or the margins.
    C().Clip(QRect(body_.Left, body_.Top, body_.Width(), body_.Height()));
  }
  void NextPage() {
    r_.EndPage();
    StartPage();
  }
  // A section returns false when it stopped for lack of room. A section run on a fresh page always
  // draws at least one item, so this loop ends.
  template <typename Section>
  void Continue(Section section) {
    while (!section()) NextPage();
  }

  void BodyFont() { C().SetFont(TReportFace::Serif, r_.PointsToPixels(8), false); }
  void BoldFont() { C().SetFont(TReportFace::Serif, r_.PointsToPixels(8), true); }
  // Heading leaves the body font selected for the caller, and cont marks a heading continued from
  // an earlier page.
  void Heading(const QString& text, bool cont, int left) {
    C().SetFont(TReportFace::Serif, r_.PointsToPixels(10), true);
    C().TextOut(left, w_.Top, cont ? text + QStringLiteral(" (cont.)") : text);
    w_.Top += hHead_ + mm1y_;
    BodyFont();
  }

  // ---- Details: on the first page only, or not at all.
  void Details() {
    // Details is called once, on the first page; a body too short for the heading and seven lines
    // skips it entirely.
    if (!Fits(hHead_ + mm1y_ + 7 * hBody_)) return;
    Heading(QStringLiteral("Details"), false, w_.Left);
    const std::array<std::pair<QString, QString>, 7> lines{{
        {QStringLiteral("Worksheet: "),
         ws_.Name.empty() ? QStringLiteral("<Untitled>") : Q(ws_.Name)},
        {QStringLiteral("Operator: "), Q(ws_.Operator)},
        {QStringLiteral("Comment: "), Q(ws_.Comment)},
        {QStringLiteral("Created: "), Q(const_cast<TWorksheet&>(ws_).GetCreatedText())},
        {QStringLiteral("Size: "), Q(const_cast<TWorksheet&>(ws_).GetSizeText())},
        {QStringLiteral("Components: "), Q(ws_.GetComponentNames())},
        {QStringLiteral("FileName: "), Q(ws_.FileName)},
    }};
    int labelW = 0;
    for (const auto& [label, value] : lines) labelW = std::max(labelW, C().TextWidth(label));
    // Values start after the widest label plus the WWW gap.
    const int valueX = w_.Left + www_ + labelW;
    for (const auto& [label, value] : lines) {
      C().TextOut(w_.Left, w_.Top, label);
      C().TextOut(valueX, w_.Top, value);
      w_.Top += hBody_;
    }
    // Two blank lines separate the details from what follows.
    w_.Top += 2 * hBody_;
  }

  // ---- Mix settings beside rack settings.
  struct TEntry {
    // A bold entry is a group title drawn without its value. A spacer has empty texts and only
    // adds one body line of height.
    QString Label, Value;
    bool Bold = false;
    bool Spacer = false;
  };
  struct TColumn {
    QString Title;
    int Left = 0, Right = 0, ValueX = 0;
    std::vector<TEntry> Entries;
    // Next is the first entry not yet drawn, so a column split across pages resumes there.
    std::size_t Next = 0;
    bool Done() const { return Next >= Entries.size(); }
  };
  int EntryHeight(const TEntry& e) const { return e.Bold ? hBold_ : hBody_; }
  // This is the height the column still needs: its heading plus every undrawn entry.
  int ColumnHeight(const TColumn& col) const {
    int h = hHead_ + mm1y_;
    for (std::size_t i = col.Next; i < col.Entries.size(); ++i) h += EntryHeight(col.Entries[i]);
    return h;
  }
  // Draws from the column's next entry while entries fit (at least one on an empty body);
  // the top it ends at.
  int DrawColumn(TColumn& col, int top) {
    // w_.Top is borrowed so that both columns can start at the same top, and it is restored before
    // returning.
    const int saved = w_.Top;
    w_.Top = top;
    // Fresh is judged at the given top, so on an empty body the first entry is drawn even when it
    // overflows.
    const bool fresh = Fresh();
    // The heading repeats on each page and is marked continued once any entry has been drawn
    // earlier.
    Heading(col.Title, col.Next != 0, col.Left);
    bool first = true;
    while (!col.Done()) {
      const TEntry& e = col.Entries[col.Next];
      if (!Fits(EntryHeight(e)) && !(first && fresh)) break;
      if (e.Bold) BoldFont();
      C().TextOut(col.Left, w_.Top, e.Label);
      if (!e.Bold) C().TextOut(col.ValueX, w_.Top, e.Value);
      if (e.Bold) BodyFont();
      w_.Top += EntryHeight(e);
      ++col.Next;
      first = false;
    }
    const int end = w_.Top;
    w_.Top = saved;
    return end;
  }
  void Settings() {
    // The body splits into two halves; mix values start 50 mm into the left half.
    const int mid = (w_.Left + w_.Right) / 2;
    TColumn mix{QStringLiteral("Mix Settings"), w_.Left, mid, w_.Left + r_.MMToPixelsX(50), {}};
    // Each setting group becomes a bold title, followed by each member's captions 0 and 1 as its
    // label and value.
    for (int g = 0; g < TWorksheet::GetSettingGroupCount(); ++g) {
      const TSettingGroup group = TWorksheet::GetSettingGroup(g);
      mix.Entries.push_back({Q(group.Name), {}, true});
      for (int id : group.Members)
        mix.Entries.push_back({Q(ws_.GetSettingCaption(id, 0)), Q(ws_.GetSettingCaption(id, 1))});
    }
    mix.Entries.push_back({{}, {}, false, true});

    BodyFont();
    const QString platenLabel = QStringLiteral("Platen Type");
    const QString positionsLabel = QStringLiteral("Enabled Pelk platten rack positions: ");
    // Rack values line up after the wider of the two rack labels plus the WWW gap.
    const int labelW = std::max(C().TextWidth(platenLabel), C().TextWidth(positionsLabel));
    TColumn rack{QStringLiteral("Rack Settings"), mid, w_.Right, mid + www_ + labelW, {}};
    rack.Entries.push_back({platenLabel, Q(ws_.GetPlatenName())});
    rack.Entries.push_back({positionsLabel, Q(ws_.GetEnabledPositionsText())});
    rack.Entries.push_back({{}, {}, false, true});
    rack.Entries.push_back({{}, {}, false, true});

    // Both halves start on one page: a new one when they do not fit on this one; taller
    // than an empty body, they go on over as many pages as they need.
    if (!Fits(std::max(ColumnHeight(mix), ColumnHeight(rack))) && !Fresh()) NextPage();
    // Each round draws what fits of both columns from one top and moves below the taller one.
    // While either column has entries left, it goes to a new page.
    for (;;) {
      const int top = w_.Top;
      int end = top;
      if (!mix.Done()) end = std::max(end, DrawColumn(mix, top));
      if (!rack.Done()) end = std::max(end, DrawColumn(rack, top));
      w_.Top = end;
      if (mix.Done() && rack.Done()) break;
      NextPage();
    }
  }

  // ---- Racks
  bool Racks() {
    // nextRack_ counts from 1 because row 0 of the rack cells is the column heading.
    if (nextRack_ > ws_.RackCount()) return true;
    // The columns are 15, 45, 10 and 60 mm wide, measured from the left margin.
    const int x0 = w_.Left, x1 = x0 + r_.MMToPixelsX(15), x2 = x1 + r_.MMToPixelsX(45),
              x3 = x2 + r_.MMToPixelsX(10), x4 = x3 + r_.MMToPixelsX(60);
    const std::array<int, 5> xs{x0, x1, x2, x3, x4};
    const int rowH = hBody_ + mm2y_;
    const bool fresh = Fresh();
    // A partly used page must hold the heading, the two-line column heading and one rack row;
    // otherwise the section waits for the next page.
    if (!Fits(hHead_ + mm1y_ + 2 * hBody_ + mm2y_ + rowH) && !fresh) return false;
    Heading(QStringLiteral("Racks"), nextRack_ != 1, w_.Left);
    const int firstRule = w_.Top;
    C().Line(x0, w_.Top, x4, w_.Top);
    // Column 0 is right-aligned against its right edge, and the others start 1 mm in. Headings may
    // take two lines split at CR; data rows take one.
    auto cells = [&](int row, int y, bool heading) {
      for (int col = 0; col < 4; ++col) {
        const QString text = Q(ws_.GetRackCellText(row, col));
        const auto [line1, line2] = heading ? SplitHeading(text) : std::pair{QString(), text};
        const std::array<QString, 2> parts{line1, line2};
        for (int l = heading ? 0 : 1; l < 2; ++l) {
          const int ly = heading ? y + l * hBody_ : y;
          if (col == 0)
            C().TextRight(x1 - mm1x_, ly, parts[static_cast<std::size_t>(l)]);
          else
            C().TextOut(xs[static_cast<std::size_t>(col)] + mm1x_, ly,
                        parts[static_cast<std::size_t>(l)]);
        }
      }
    };
    BoldFont();
    cells(0, w_.Top + mm1y_, true);
    BodyFont();
    w_.Top += 2 * hBody_ + mm2y_;
    C().Line(x0, w_.Top, x4, w_.Top);
    bool first = true;
    // Rows are drawn while they fit, and the first is forced on an empty page, so every call
    // advances at least one rack.
    while (nextRack_ <= ws_.RackCount() && (Fits(rowH) || (first && fresh))) {
      cells(nextRack_, w_.Top + mm1y_, false);
      w_.Top += rowH;
      C().Line(x0, w_.Top, x4, w_.Top);
      ++nextRack_;
      first = false;
    }
    // The vertical rules run from the top rule to the last drawn row, closing the table on this
    // page.
    for (int x : xs) C().Line(x, firstRule, x, w_.Top + 1);
    w_.Top += hBody_;
    return nextRack_ > ws_.RackCount();
  }

  // ---- Solution components
  bool Components() {
    // nextComponent_ is a 0-based index into the worksheet's components.
    if (nextComponent_ >= ws_.ComponentCount()) return true;
    const int x0 = w_.Left, x1 = w_.Left + r_.MMToPixelsX(50), x2 = x1 + r_.MMToPixelsX(50),
              x3 = w_.Right;
    // Each component is a block of three text lines plus 2 mm.
    const int blockH = 3 * hBody_ + mm2y_;
    const bool fresh = Fresh();
    if (!Fits(hHead_ + mm1y_ + blockH) && !fresh) return false;
    Heading(QStringLiteral("Solution Components"), nextComponent_ != 0, w_.Left);
    const int firstRule = w_.Top;
    C().Line(x0, w_.Top, x3, w_.Top);
    bool first = true;
    while (nextComponent_ < ws_.ComponentCount() && (Fits(blockH) || (first && fresh))) {
      const TSolnComponent& comp = *ws_.GetComponent(nextComponent_);
      // A rack number beyond the worksheet's racks is as good as none.
      const bool hasRack = comp.SourceRack >= 1 && comp.SourceRack <= ws_.RackCount();
      int y = w_.Top + mm1y_;
      C().TextOut(x0 + mm1x_, y, QStringLiteral("Description: ") + Q(comp.Name));
      C().TextOut(x1 + mm1x_, y, QStringLiteral("Comment: ") + Q(comp.Description));
      y += hBody_;
      // Without a valid rack only the labels print: with 4 racks, SourceRack 0 or 5 leaves Rack,
      // Tube, Concentration and Units blank.
      if (hasRack) {
        C().TextOut(x0 + mm1x_, y,
                    QStringLiteral("Rack Number: %1  %2")
                        .arg(comp.SourceRack)
                        .arg(Q(ws_.GetRackCellText(comp.SourceRack, 1))));
        C().TextOut(x1 + mm1x_, y,
                    QStringLiteral("Tube Number: ") + Q(comp.GetPrefix(ws_.Intermediate)));
      } else {
        C().TextOut(x0 + mm1x_, y, QStringLiteral("Rack Number:"));
        C().TextOut(x1 + mm1x_, y, QStringLiteral("Tube Number:"));
      }
      y += hBody_;
      if (hasRack) {
        C().TextOut(x0 + mm1x_, y,
                    QStringLiteral("Concentration: ") + QString::number(comp.BulkConc, 'f', 2));
        C().TextOut(x1 + mm1x_, y, QStringLiteral("Conc. Units: ") + Q(comp.UnitsText));
      } else {
        C().TextOut(x0 + mm1x_, y, QStringLiteral("Concentration:"));
        C().TextOut(x1 + mm1x_, y, QStringLiteral("Conc. Units:"));
      }
      // The display units print in the third column either way.
      C().TextOut(x2 + mm1x_, y, QStringLiteral("Display as ") + Q(comp.GetUnitsText()));
      w_.Top += blockH;
      C().Line(x0, w_.Top, x3, w_.Top);
      ++nextComponent_;
      first = false;
    }
    // Only the outer vertical rules are drawn; the columns inside stay unruled.
    C().Line(x0, firstRule, x0, w_.Top + 1);
    C().Line(x3, firstRule, x3, w_.Top + 1);
    w_.Top += hBody_;
    return nextComponent_ >= ws_.ComponentCount();
  }

  // ---- Task list
  struct TTaskRow {
    TPageCanvas::TWrapped DoAt, Action;
    int Height = 0;
  };
  // Both cells are wrapped to their column widths less 2 mm of padding, and the row is as tall as
  // the longer one, in body lines.
  TTaskRow TaskRow(const TTask& task, int x0, int x1, int x2) {
    BodyFont();
    TTaskRow row;
    const int gap = 2 * mm1x_;
    row.DoAt = C().Wrap(Q(task.GetDoAtText()), x1 - x0 - gap);
    row.Action = C().Wrap(Q(task.Caption()), x2 - x1 - gap);
    row.Height =
        static_cast<int>(std::max(row.DoAt.Lines.size(), row.Action.Lines.size())) * hBody_;
    return row;
  }
  bool Tasks() {
    if (nextTask_ >= ws_.Tasks.Count()) return true;
    const int x0 = w_.Left, x1 = w_.Left + r_.MMToPixelsX(50), x2 = w_.Right;
    const bool fresh = Fresh();
    // The first task is wrapped before the room check, so a partly used page must hold the
    // headings and that whole task.
    TTaskRow row = TaskRow(*ws_.Tasks.GetTask(nextTask_), x0, x1, x2);
    if (!Fits(hHead_ + mm1y_ + hBody_ + 4 * mm1y_ + row.Height) && !fresh) return false;
    Heading(QStringLiteral("TaskList"), nextTask_ != 0, w_.Left);
    const int firstRule = w_.Top;
    C().Line(x0, w_.Top, x2, w_.Top);
    w_.Top += mm1y_;
    BoldFont();
    C().TextOut(x0 + mm1x_, w_.Top, QStringLiteral("Do At"));
    C().TextOut(x1 + mm1x_, w_.Top, QStringLiteral("Action"));
    BodyFont();
    w_.Top += hBody_ + mm1y_;
    C().Line(x0, w_.Top, x2, w_.Top);
    bool first = true;
    while (nextTask_ < ws_.Tasks.Count()) {
      // The first task's row is reused; each later task is wrapped as it comes.
      if (!first) row = TaskRow(*ws_.Tasks.GetTask(nextTask_), x0, x1, x2);
      if (!Fits(row.Height + mm2y_) && !(first && fresh)) break;
      // A task taller than an empty body is cut at the body's bottom by the page's clip.
      C().DrawLines(row.DoAt, x0 + mm1x_, w_.Top + mm1y_, 0, row.DoAt.Lines.size());
      C().DrawLines(row.Action, x1 + mm1x_, w_.Top + mm1y_, 0, row.Action.Lines.size());
      w_.Top += row.Height + mm2y_;
      C().Line(x0, w_.Top, x2, w_.Top);
      ++nextTask_;
      first = false;
    }
    for (int x : {x0, x1, x2}) C().Line(x, firstRule, x, w_.Top + 1);
    w_.Top += hBody_;
    return nextTask_ >= ws_.Tasks.Count();
  }

  // ---- Setup procedure
  bool Procedure() {
    const QString& text = procedure_;
    // nextChar_ indexes into the plain procedure text, so an empty procedure prints nothing, not
    // even a heading.
    if (nextChar_ >= text.size()) return true;
    const bool fresh = Fresh();
    if (!Fits(hHead_ + mm1y_ + hSans_) && !fresh) return false;
    Heading(QStringLiteral("Preparation Setup Procedure"), nextChar_ != 0, w_.Left);
    C().SetFont(TReportFace::Sans, r_.PointsToPixels(8), false);
    // The text not yet printed is wrapped to the full body width each time the section runs.
    const TPageCanvas::TWrapped lines = C().Wrap(text.mid(nextChar_), w_.Width());
    // room is how many sans lines fit below the heading, at least one: 1000 pixels left at 50 per
    // line gives 20.
    const std::size_t room =
        static_cast<std::size_t>(std::max(1, (w_.Bottom - w_.Top) / std::max(1, hSans_)));
    const std::size_t count = std::min(room, lines.Lines.size());
    C().DrawLines(lines, w_.Left, w_.Top, 0, count);
    // nextChar_ moves on by the last drawn line's Consumed count, measured from the start of the
    // wrapped text, so the next page resumes right after it.
    nextChar_ += lines.Consumed[count - 1];
    w_.Top += static_cast<int>(count) * hSans_;
    BodyFont();
    return nextChar_ >= text.size();
  }

  // ---- Solution grid
  enum class TBlockEnd { Done, NextColumns, NextPage };
  int ColumnWidth(int col) const {
    // Column 0 is 10 mm wide, column 1 is 45 mm, and every other column is 19 mm.
    return r_.MMToPixelsX(col == 0 ? 10.f : col == 1 ? 45.f : 19.f);
  }
  void Grid() {
    // The grid has eight columns plus one for each component.
    const int columns = ws_.ComponentCount() + 8;
    // A column stays marked empty only if all its data rows are blank; row 0, the heading, is not
    // checked, so a column with only a heading is skipped.
    empty_.assign(static_cast<std::size_t>(columns), true);
    for (int row = 1; row <= ws_.RowCount(); ++row)
      for (int col = 0; col < columns; ++col)
        if (empty_[static_cast<std::size_t>(col)] && !ws_.GetCellText(row, col).empty())
          empty_[static_cast<std::size_t>(col)] = false;
    // Columns 0 and 1 repeat in every block; the other columns start at 2, and data rows start at
    // 1.
    int startCol = 2, startRow = 1;
    for (;;) {
      const TBlockEnd end = GridBlock(columns, startCol, startRow);
      if (end == TBlockEnd::Done) break;
      // A finished block of columns is followed, on the same page if it fits, by the next columns
      // starting again at row 1.
      if (end == TBlockEnd::NextColumns) {
        startRow = 1;
        startCol = nextCol_;
      } else {
        // Leftover rows continue on a new page with the same columns; GridBlock has already
        // advanced startRow.
        NextPage();
      }
    }
    empty_.clear();
  }
  // The first column from `col` on that holds text somewhere, or `columns`.
  int NextFilled(int col, int columns) const {
    while (col < columns && empty_[static_cast<std::size_t>(col)]) ++col;
    return col;
  }
  TBlockEnd GridBlock(int columns, int startCol, int& startRow) {
    const bool fresh = Fresh();
    // The page needs room for the two-line heading and one row unless it is empty.
    if (!Fits(2 * hBody_ + mm2y_ + hBody_) && !fresh) return TBlockEnd::NextPage;
    // Columns 0 and 1, then the filled columns from the start column while they fit; one
    // too wide to sit beside 0 and 1 is drawn alone, cut at the margin.
    std::vector<std::pair<int, int>> drawn;  // column, left edge
    int x = w_.Left;
    for (int col : {0, 1}) {
      drawn.emplace_back(col, x);
      x += ColumnWidth(col);
    }
    int col = NextFilled(startCol, columns);
    // A 170 mm body holds columns 0 and 1 (55 mm) plus six 19 mm columns (114 mm) in each block.
    while (col < columns && x + ColumnWidth(col) <= w_.Right) {
      drawn.emplace_back(col, x);
      x += ColumnWidth(col);
      col = NextFilled(col + 1, columns);
    }
    if (drawn.size() == 2 && col < columns) {
      drawn.emplace_back(col, x);
      x += ColumnWidth(col);
      col = NextFilled(col + 1, columns);
    }
    // nextCol_ is where the next block of columns will start.
    nextCol_ = col;
    // Rules stop at the last drawn column's edge, or at the margin when a lone wide column
    // overruns it.
    const int right = std::min(x, w_.Right);

    BoldFont();
    for (const auto& [c, left] : drawn) {
      // Column headings are the row-0 cell texts, split at CR into two lines.
      const auto [line1, line2] = SplitHeading(Q(ws_.GetCellText(0, c)));
      CellText(c, left, w_.Top + mm1y_, line1);
      CellText(c, left, w_.Top + mm1y_ + hBody_, line2);
    }
    BodyFont();
    w_.Top += 2 * hBody_ + mm1y_;
    C().Line(w_.Left, w_.Top, right, w_.Top);
    w_.Top += mm1y_;
    bool first = true;
    // Rows go on while they fit, and the first is forced on an empty page.
    while (startRow <= ws_.RowCount() && (Fits(hBody_) || (first && fresh))) {
      for (const auto& [c, left] : drawn)
        CellText(c, left, w_.Top, Q(ws_.GetCellText(startRow, c)));
      w_.Top += hBody_;
      ++startRow;
      first = false;
    }
    w_.Top += hBody_;
    // If rows remain, the same columns continue on a new page; otherwise the grid ends or moves on
    // to the next columns.
    if (startRow <= ws_.RowCount()) return TBlockEnd::NextPage;
    return nextCol_ >= columns ? TBlockEnd::Done : TBlockEnd::NextColumns;
  }
  void CellText(int col, int left, int y, const QString& text) {
    // Column 1 is left-aligned 1 mm in; every other column is right-aligned 1 mm inside its right
    // edge.
    if (col == 1)
      C().TextOut(left + mm1x_, y, text);
    else
      C().TextRight(left + ColumnWidth(col) - mm1x_, y, text);
  }

  TMixoraReport& r_;
  const TWorksheet& ws_;
  const TRect body_;
  // The procedure is converted to QString once, so the character offsets in nextChar_ refer to one
  // fixed text across all pages.
  const QString procedure_ = QString::fromStdString(r_.procedure_);
  TRect w_;
  int hHead_ = 0, hBody_ = 0, hBold_ = 0, hSans_ = 0, www_ = 0;
  int mm1x_ = 0, mm1y_ = 0, mm2y_ = 0;
  // These section cursors record where each continued section resumes.
  int nextRack_ = 1, nextComponent_ = 0, nextTask_ = 0;
  qsizetype nextChar_ = 0;
  std::vector<bool> empty_;
  int nextCol_ = 0;
};

void TMixoraReport::BuildPages() {
  // SetWorksheet must come first; without a bound worksheet nothing is laid out.
  if (!worksheet_) throw EReportError("The report has no worksheet");
  TBuilder(*this).Build();
}

}  // namespace mixora::report
