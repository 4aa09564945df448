// The caller's screen in thin-line mode: the wanted screen, the shown screen
// and the encoder of the difference.
//
// An update is built from the screen as shown, from a screen erased with ED
// 2 and, when the door's text scrolled, from the shown screen scrolled as
// many rows; the shortest is sent. Within a row, changed
// cells are reached by the cheapest of the cursor moves or by rewriting the
// unchanged cells between them, and a blank tail of one colour may go as EL.
#include "term/thin_screen.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <string>

namespace term {
namespace {

using Grid = ThinScreen::Grid;
using Pen = ThinScreen::Pen;
using Row = std::array<Cell, kColumns>;

bool IsBlank(const Cell& c) {
  return c.ch == ' ';
}

// A row of the caller's screen whose cells are not known: no wanted cell
// looks like one of these, so every cell of it is written.
constexpr CellRow kUnknownRow = [] {
  CellRow row{};
  for (Cell& c : row) c = Cell{0, Attribute{0xFF, 0xFF, true}};
  return row;
}();

// One control sequence or cursor move, built where it is used rather than
// on the heap: an update weighs several candidates for every change.
class Sequence {
 public:
  Sequence() = default;
  explicit Sequence(std::string_view text) { Add(text); }

  void Add(char c) { bytes_[size_++] = c; }
  void Add(std::string_view text) {
    for (char c : text) Add(c);
  }
  // A parameter: a row, a column or a count, never more than three digits.
  void AddNumber(int n) {
    if (n >= 100) Add(static_cast<char>('0' + n / 100));
    if (n >= 10) Add(static_cast<char>('0' + n / 10 % 10));
    Add(static_cast<char>('0' + n % 10));
  }
  size_t size() const { return size_; }
  void AppendTo(std::string& out) const { out.append(bytes_.data(), size_); }

 private:
  // The longest are a whole SGR (14 bytes) and a CR, seven LFs and a CUF
  // of two digits (13).
  std::array<char, 16> bytes_{};
  size_t size_ = 0;
};

Sequence Csi(int n, char final) {
  Sequence s("\x1b[");
  s.AddNumber(n);
  s.Add(final);
  return s;
}

// CUP - ECMA-48 8.3.21, with the parameters a terminal takes as 1 left out.
Sequence Cup(int row, int column) {
  if (column == 1) return row == 1 ? Sequence("\x1b[H") : Csi(row, 'H');
  Sequence s("\x1b[");
  s.AddNumber(row);
  s.Add(';');
  s.AddNumber(column);
  s.Add('H');
  return s;
}

// CUF - ECMA-48 8.3.20, added to `s`.
void AddForward(Sequence& s, int n) {
  if (n <= 0) return;
  if (n == 1) {
    s.Add("\x1b[C");
  } else {
    s.Add("\x1b[");
    s.AddNumber(n);
    s.Add('C');
  }
}

// Back by BS, or CUB - ECMA-48 8.3.18, whichever is shorter.
Sequence Back(int n) {
  Sequence cub = n == 1 ? Sequence("\x1b[D") : Csi(n, 'D');
  if (static_cast<size_t>(n) >= cub.size()) return cub;
  Sequence bs;
  for (int i = 0; i < n; ++i) bs.Add('\b');
  return bs;
}

void Shorter(Sequence& best, const Sequence& candidate) {
  if (candidate.size() < best.size()) best = candidate;
}

// The shortest bytes that take the cursor from the pen to row, column.
Sequence MoveText(const Pen& pen, int row, int column) {
  if (!pen.placed) return Cup(row, column);
  if (pen.row == row && pen.column == column) return {};
  Sequence best = Cup(row, column);
  if (pen.row == row) {
    Sequence along;
    if (column > pen.column) {
      AddForward(along, column - pen.column);
    } else {
      along = Back(pen.column - column);
    }
    Shorter(best, along);
  }
  // CR, then LF for each row down: LF never runs on the last row here, as
  // the target is at most that row, so nothing scrolls. CR first keeps it right
  // on terminals that take LF as a new line.
  if (row >= pen.row && row - pen.row < 8) {
    Sequence down("\r");
    for (int r = pen.row; r < row; ++r) down.Add('\n');
    AddForward(down, column - 1);
    Shorter(best, down);
  }
  return best;
}

// An SGR parameter, after a ';' unless it is the first.
void AddParam(Sequence& s, bool& first, char kind, int digit = -1) {
  if (!first) s.Add(';');
  first = false;
  s.Add(kind);
  if (digit >= 0) s.Add(static_cast<char>('0' + digit));
}

// SGR - ECMA-48 8.3.117: the shorter of a reset with what `to` needs and
// (when nothing must be turned off, which only a reset can do on an
// ANSI-BBS terminal) the changed parts alone. The reset names both
// colours, as the door's own sequences do: a terminal whose default
// colours are not white on black shows what the door meant.
Sequence SgrText(const Pen& pen, Attribute to) {
  if (pen.attr_known && pen.attr == to) return {};
  const Attribute from = pen.attr;
  const bool bold_from = from.foreground >= 8, bold_to = to.foreground >= 8;
  Sequence best("\x1b[0");
  bool first = false;
  if (bold_to) AddParam(best, first, '1');
  if (to.blink) AddParam(best, first, '5');
  AddParam(best, first, '3', AnsiColour(to.foreground));
  AddParam(best, first, '4', AnsiColour(to.background));
  best.Add('m');
  if (pen.attr_known && !(bold_from && !bold_to) && !(from.blink && !to.blink)) {
    Sequence changes("\x1b[");
    first = true;
    if (bold_to && !bold_from) AddParam(changes, first, '1');
    if (to.blink && !from.blink) AddParam(changes, first, '5');
    if ((to.foreground & 7) != (from.foreground & 7))
      AddParam(changes, first, '3', AnsiColour(to.foreground));
    if (to.background != from.background) AddParam(changes, first, '4', AnsiColour(to.background));
    changes.Add('m');
    Shorter(best, changes);
  }
  return best;
}

// Builds the bytes of an update and keeps the pen in step with them.
struct Encoder {
  std::string out;
  Pen pen;

  void MoveTo(int row, int column) {
    MoveText(pen, row, column).AppendTo(out);
    pen.row = row;
    pen.column = column;
    pen.placed = true;
  }
  void SetAttribute(Attribute a) {
    SgrText(pen, a).AppendTo(out);
    pen.attr = a;
    pen.attr_known = true;
  }
  // A blank needs only the background and blink of `blank` (a terminal
  // with bright backgrounds shows blink on a blank); the foreground stays.
  void SetPaper(Attribute blank) {
    if (pen.attr_known && pen.attr.background == blank.background && pen.attr.blink == blank.blink)
      return;
    Attribute a = pen.attr_known ? pen.attr : Attribute{};
    a.background = blank.background;
    a.blink = blank.blink;
    SetAttribute(a);
  }
  // Writes `want` at the pen, which is on `row`; returns the cell as shown.
  Cell Put(const Cell& want) {
    if (IsBlank(want)) {
      SetPaper(want.attr);
    } else {
      SetAttribute(want.attr);
    }
    out.push_back(static_cast<char>(want.ch));
    // After column 80 terminals differ (waiting to wrap, or wrapped), and
    // a PC glyph among the control codes moves the cursor only on some.
    if (++pen.column > kColumns || want.ch < 0x20 || want.ch == 0x7F) pen.placed = false;
    return Cell{want.ch, pen.attr};
  }
};

// The last column of `row` a glyph may go to without scrolling the screen:
// on a terminal of kThinRows rows a glyph in the last cell scrolls it.
int LastWritable(int row) {
  return row == kThinRows ? kColumns - 1 : kColumns;
}

// The first changed column in [from, to], or 0.
int NextChange(const Row& want, const Row& shown, int from, int to) {
  for (int c = from; c <= to; ++c) {
    if (!LookAlike(want[c - 1], shown[c - 1])) return c;
  }
  return 0;
}

// Takes the pen to column `c` of `row` by a cursor move, or by rewriting
// the cells before it when the pen is on the row and that is no longer.
void Reach(Encoder& e, int row, const Row& want, Row& shown, int c) {
  if (e.pen.placed && e.pen.row == row && e.pen.column < c) {
    Encoder fill{"", e.pen};
    for (int g = e.pen.column; g < c; ++g) fill.Put(want[g - 1]);
    if (fill.out.size() <= MoveText(e.pen, row, c).size()) {
      for (int g = e.pen.column; g < c; ++g) shown[g - 1] = e.Put(want[g - 1]);
    }
  }
  e.MoveTo(row, c);
}

// Writes the changed cells of columns [1, to] of `row`, reaching each by a
// cursor move or by rewriting the unchanged cells before it.
void EncodeCells(Encoder& e, int row, const Row& want, Row& shown, int to) {
  for (int c = NextChange(want, shown, 1, to); c != 0; c = NextChange(want, shown, c + 1, to)) {
    Reach(e, row, want, shown, c);
    shown[c - 1] = e.Put(want[c - 1]);
  }
}

// Where the blank tail of `want` begins: every cell from there on is a
// blank of the same paper (kColumns + 1 when the last cell is not blank).
int BlankTail(const Row& want) {
  int t = kColumns;
  if (!IsBlank(want[t - 1])) return kColumns + 1;
  while (t > 1 && IsBlank(want[t - 2]) && LookAlike(want[t - 2], want[t - 1])) --t;
  return t;
}

// One row: the changed cells one by one, or up to the blank tail and the
// rest by EL (which alone can clear column 80 of the last row).
void EncodeRow(Encoder& e, int row, const Row& want, Row& shown) {
  const int last = LastWritable(row);
  const int tail = BlankTail(want);
  const int first_in_tail = tail <= kColumns ? NextChange(want, shown, tail, kColumns) : 0;
  if (first_in_tail == 0) {
    EncodeCells(e, row, want, shown, last);
    return;
  }
  Encoder cells{"", e.pen};
  Row cells_shown = shown;
  EncodeCells(cells, row, want, cells_shown, last);
  const bool cells_leave_change = NextChange(want, cells_shown, 1, kColumns) != 0;

  Encoder erase{"", e.pen};
  Row erase_shown = shown;
  EncodeCells(erase, row, want, erase_shown, first_in_tail - 1);
  erase.MoveTo(row, first_in_tail);
  erase.SetPaper(want[kColumns - 1].attr);
  erase.out += "\x1b[K";  // EL - ECMA-48 8.3.41
  for (int c = first_in_tail; c <= kColumns; ++c) erase_shown[c - 1] = Cell{' ', erase.pen.attr};

  if (cells_leave_change || erase.out.size() < cells.out.size()) {
    e.out += erase.out;
    e.pen = erase.pen;
    shown = erase_shown;
  } else {
    e.out += cells.out;
    e.pen = cells.pen;
    shown = cells_shown;
  }
}

// The whole update from `shown` (changed in place), ending with the cursor
// where the wanted screen has it. Rows `clean` marks are left out: each
// already looks as wanted, so encoding it would add nothing.
void EncodeScreen(Encoder& e, const Screen& wanted, Grid& shown,
                  const std::array<bool, kRows>& clean) {
  for (int r = 1; r <= kThinRows; ++r) {
    // A row whose cells are the very ones shown is passed over unread.
    if (!clean[r - 1] && !SameCells(wanted.Line(r), shown[r - 1]))
      EncodeRow(e, r, wanted.Line(r), shown[r - 1]);
  }
  // A blank typed at a prompt is a blank written, not a cursor move.
  const int row = wanted.Row();
  Reach(e, row, wanted.Line(row), shown[row - 1], std::min(wanted.Column(), kColumns));
}

struct Blanks {
  Attribute common_paper;  // the background and blink most blanks have
  int common_index;        // its place in RowCount::by_paper
  size_t glyphs;           // cells that are not blank
};

// Counts the blanks of each paper and the glyphs of the wanted screen,
// counting again only the rows not `unchanged` since `counts` was kept;
// `total` holds the sum of the rows.
Blanks CountBlanks(const Screen& wanted, const std::array<bool, kRows>& unchanged,
                   std::array<ThinScreen::RowCount, kRows>& counts, ThinScreen::RowCount& total) {
  for (int r = 1; r <= kThinRows; ++r) {
    if (unchanged[r - 1]) continue;
    ThinScreen::RowCount& row = counts[r - 1];
    for (int k = 0; k < 16; ++k) total.by_paper[k] -= row.by_paper[k];
    total.glyphs -= row.glyphs;
    row = ThinScreen::RowCount{};
    const CellRow& line = wanted.Line(r);
    // A row of one cell throughout (a cleared row, most often) is counted
    // at once: each cell is the same as the one after it.
    const bool uniform =
        std::memcmp(line.data(), line.data() + 1, sizeof(Cell) * (kColumns - 1)) == 0;
    for (const Cell& cell : uniform ? std::span<const Cell>(line).first(1) : line) {
      const int n = uniform ? kColumns : 1;
      if (IsBlank(cell)) {
        row.by_paper[(cell.attr.background & 7) + (cell.attr.blink ? 8 : 0)] += n;
      } else {
        row.glyphs += n;
      }
    }
    for (int k = 0; k < 16; ++k) total.by_paper[k] += row.by_paper[k];
    total.glyphs += row.glyphs;
  }
  const int* by_paper = total.by_paper.data();
  const size_t glyphs = static_cast<size_t>(total.glyphs);
  const int common = static_cast<int>(std::max_element(by_paper, by_paper + 16) - by_paper);
  Attribute paper;
  paper.background = static_cast<uint8_t>(common & 7);
  paper.blink = common >= 8;
  return {paper, common, glyphs};
}

// The whole wanted screen on an erased one: ED 2 in the paper most blanks
// have, then every row but those `erased` marks (wanted blank throughout
// in that paper, as ED 2 leaves them). `shown` becomes the screen so drawn.
Encoder EncodeCleared(const Screen& wanted, const Pen& pen, Attribute paper,
                      const std::array<bool, kRows>& erased, Grid& shown) {
  Encoder cleared{"", pen};
  cleared.SetPaper(paper);
  cleared.out += "\x1b[2J";
  // Where ED 2 leaves the cursor differs between terminals.
  cleared.pen.placed = false;
  // Filled a row at a time from one blank row: block copies, where filling
  // the grid cell by cell costs a store for each of its 2,000 cells.
  CellRow blank_row;
  blank_row.fill(Cell{' ', cleared.pen.attr});
  shown = kBlankGrid;
  shown.fill(blank_row);
  EncodeScreen(cleared, wanted, shown, erased);
  return cleared;
}

// The wanted screen reached by scrolling `shown` up `n` rows first: a move
// far past the last row, where every terminal stops at its own bottom row,
// and n line feeds there, which scroll it whatever its height. The rows
// brought up hold what a taller terminal had below row kThinRows, or a fill
// that terminals choose differently: they are written afresh. The fill is
// asked in `fill`, the paper the wanted bottom row ends in, so that the
// rows of a taller terminal below the picture stay as the rest of it.
Encoder EncodeScrolled(const Screen& wanted, const Pen& pen, const Grid& shown, int n,
                       Attribute fill, Grid& scrolled) {
  Encoder e{"", pen};
  scrolled = kBlankGrid;
  for (int r = 1; r <= kThinRows; ++r)
    scrolled[r - 1] = r + n <= kThinRows ? shown[r - 1 + n] : kUnknownRow;
  e.SetPaper(fill);
  e.out += "\x1b[255H";  // CUP - ECMA-48 8.3.21, stopped at the bottom row
  e.out.append(static_cast<size_t>(n), '\n');
  e.pen.placed = false;
  EncodeScreen(e, wanted, scrolled, std::array<bool, kRows>{});
  return e;
}

// Rows wanted blank throughout in the paper at `common_index`.
std::array<bool, kRows> ErasedRows(const std::array<ThinScreen::RowCount, kRows>& counts,
                                   int common_index) {
  std::array<bool, kRows> erased{};
  for (int r = 1; r <= kThinRows; ++r)
    erased[r - 1] = counts[r - 1].by_paper[common_index] == kColumns;
  return erased;
}

}  // namespace

bool LookAlike(const Cell& a, const Cell& b) {
  if (IsBlank(a) && IsBlank(b))
    return a.attr.background == b.attr.background && a.attr.blink == b.attr.blink;
  return a == b;
}

ThinScreen::ThinScreen() : ansi_(wanted_, kThinRows) {
  wanted_.SetWindow(1, kThinRows);
}

std::string ThinScreen::Feed(std::string_view bytes) {
  if (diffing_) return FeedDiffing(bytes);
  // ED 2 - ECMA-48 8.3.39: from here on every cell is known.
  static constexpr std::string_view kClear = "\x1b[2J";
  const std::string joined = recent_ + std::string(bytes);
  const size_t at = joined.find(kClear);
  if (at == std::string::npos) {
    ansi_.Feed(bytes);
    recent_ = joined.substr(joined.size() - std::min(joined.size(), kClear.size() - 1));
    return std::string(bytes);
  }
  const size_t end = at + kClear.size() - recent_.size();
  ansi_.Feed(bytes.substr(0, end));
  // matched_ is left as it is: the clear gave every row a newer version, so
  // the first update counts every row and passes over those still as
  // copied here.
  for (int r = 1; r <= kRows; ++r) shown_[r - 1] = wanted_.Line(r);
  scrolls_ = wanted_.Scrolls();
  pen_ = Pen{};
  diffing_ = true;
  recent_.clear();
  return std::string(bytes.substr(0, end)) + FeedDiffing(bytes.substr(end));
}

std::string ThinScreen::FeedDiffing(std::string_view bytes) {
  // A bell rings on a screen that is up to date.
  std::string out;
  for (size_t bell = bytes.find('\a'); bell != std::string_view::npos; bell = bytes.find('\a')) {
    ansi_.Feed(bytes.substr(0, bell));
    changed_ = true;
    out += Update();
    out.push_back('\a');
    bytes.remove_prefix(bell + 1);
  }
  if (!bytes.empty()) changed_ = true;
  ansi_.Feed(bytes);
  return out;
}

std::string ThinScreen::Update() {
  if (!diffing_ || !changed_) return "";
  changed_ = false;
  return Encode(false);
}

std::string ThinScreen::Repaint() {
  // From here on the caller's screen is known, whatever the BBS left there;
  // and its cursor and colour are not, whatever was sent before.
  diffing_ = true;
  recent_.clear();
  changed_ = false;
  pen_ = Pen{};
  return Encode(true);
}

std::string ThinScreen::Encode(bool whole) {
  std::array<bool, kRows> unchanged{};
  for (int r = 1; r <= kThinRows; ++r) unchanged[r - 1] = matched_[r - 1] == wanted_.RowVersion(r);
  const uint64_t scrolls = wanted_.Scrolls() - scrolls_;
  scrolls_ = wanted_.Scrolls();
  // Built before the changes alone, which change shown_ in place.
  std::optional<Encoder> scrolled;
  Grid scrolled_shown;
  if (!whole && scrolls > 0 && scrolls < static_cast<uint64_t>(kThinRows)) {
    scrolled = EncodeScrolled(wanted_, pen_, shown_, static_cast<int>(scrolls),
                              wanted_.Line(kThinRows)[kColumns - 1].attr, scrolled_shown);
  }
  // The changes alone, made on the shown screen itself: if another screen
  // is sent instead, it replaces every row anyway.
  Encoder kept{"", pen_};
  if (!whole) EncodeScreen(kept, wanted_, shown_, unchanged);
  const Blanks blanks = CountBlanks(wanted_, unchanged, counts_, total_);
  for (int r = 1; r <= kThinRows; ++r) matched_[r - 1] = wanted_.RowVersion(r);

  const Encoder* best = whole ? nullptr : &kept;
  if (scrolled && scrolled->out.size() < kept.out.size()) best = &*scrolled;
  auto take = [&](const Encoder& e) {
    if (scrolled && &e == &*scrolled) shown_ = scrolled_shown;
    pen_ = e.pen;
    return e.out;
  };
  // After ED 2 every glyph costs a byte at least: often no match for the
  // changes, and then not worth building.
  if (best && best->out.size() <= blanks.glyphs) return take(*best);
  Grid cleared_shown;
  const Encoder cleared = EncodeCleared(wanted_, pen_, blanks.common_paper,
                                        ErasedRows(counts_, blanks.common_index), cleared_shown);
  if (!best || cleared.out.size() < best->out.size()) {
    shown_ = cleared_shown;
    pen_ = cleared.pen;
    return cleared.out;
  }
  return take(*best);
}

std::string ThinScreen::Finish(std::string_view bytes) {
  // Two statements: the update must see what Feed took.
  std::string out = Feed(bytes);
  return out + Update();
}

CallerModel::CallerModel() : ansi_(wanted_, kThinRows) {
  wanted_.SetWindow(1, kThinRows);
}

std::string CallerModel::Repaint() const {
  std::array<ThinScreen::RowCount, kRows> counts{};
  ThinScreen::RowCount total;
  const Blanks blanks = CountBlanks(wanted_, std::array<bool, kRows>{}, counts, total);
  Grid shown;
  Encoder e = EncodeCleared(wanted_, Pen{}, blanks.common_paper,
                            ErasedRows(counts, blanks.common_index), shown);
  e.SetAttribute(wanted_.CurrentAttribute());
  return e.out;
}

}  // namespace term
