// The ANSI interpreter: a transition table per parser state and the
// handful of ECMA-48 controls an ANSI.SYS-era terminal acts on.
#include "term/ansi_interpreter.h"

#include <algorithm>

namespace term {
namespace {

using State = AnsiInterpreter::State;
using Action = AnsiInterpreter::Action;

constexpr size_t kStateCount = static_cast<size_t>(State::kStringEscape) + 1;

struct Transition {
  Action action = Action::kIgnore;
  State next = State::kGround;
};
using StateTable = std::array<Transition, 256>;

constexpr void Set(StateTable& t, int first, int last, Action action, State next) {
  for (int b = first; b <= last; ++b) t[b] = Transition{action, next};
}

// C0 inside any sequence: the terminal still acts on its controls, CAN and
// SUB cancel the sequence, ESC starts a new one, the rest are dropped.
constexpr void SetSequenceC0(StateTable& t, State self) {
  Set(t, 0x00, 0x1F, Action::kIgnore, self);
  for (int b : {0x07, 0x08, 0x09, 0x0A, 0x0D}) Set(t, b, b, Action::kExecute, self);
  Set(t, 0x18, 0x18, Action::kIgnore, State::kGround);
  Set(t, 0x1A, 0x1A, Action::kIgnore, State::kGround);
  Set(t, 0x1B, 0x1B, Action::kClear, State::kEscape);
  Set(t, 0x7F, 0x7F, Action::kIgnore, self);
  // No C1 controls here: a high byte inside a control sequence makes it
  // malformed, and the rest of it up to its final byte is dropped.
  Set(t, 0x80, 0xFF, Action::kIgnore, State::kCsiIgnore);
}

constexpr StateTable EscapeTable(State self) {
  StateTable t{};
  SetSequenceC0(t, self);
  Set(t, 0x20, 0x2F, Action::kIgnore, State::kEscapeIntermediate);
  Set(t, 0x30, 0x7E, Action::kIgnore, State::kGround);  // no two-byte escapes are acted on
  Set(t, '[', '[', Action::kClear, State::kCsiEntry);
  for (unsigned char b : {']', 'P', 'X', '^', '_'}) Set(t, b, b, Action::kIgnore, State::kString);
  // A stray ESC before a PC glyph is dropped; the glyph is not.
  Set(t, 0x80, 0xFF, Action::kPrint, State::kGround);
  return t;
}

constexpr std::array<StateTable, kStateCount> BuildTables() {
  std::array<StateTable, kStateCount> tables{};
  auto& ground = tables[static_cast<size_t>(State::kGround)];
  Set(ground, 0x00, 0xFF, Action::kPrint, State::kGround);
  for (int b : {0x07, 0x08, 0x09, 0x0A, 0x0D}) Set(ground, b, b, Action::kExecute, State::kGround);
  Set(ground, 0x1B, 0x1B, Action::kClear, State::kEscape);

  tables[static_cast<size_t>(State::kEscape)] = EscapeTable(State::kEscape);

  auto& esc_int = tables[static_cast<size_t>(State::kEscapeIntermediate)];
  SetSequenceC0(esc_int, State::kEscapeIntermediate);
  Set(esc_int, 0x20, 0x2F, Action::kIgnore, State::kEscapeIntermediate);
  Set(esc_int, 0x30, 0x7E, Action::kIgnore, State::kGround);
  Set(esc_int, 0x80, 0xFF, Action::kPrint, State::kGround);

  auto& entry = tables[static_cast<size_t>(State::kCsiEntry)];
  SetSequenceC0(entry, State::kCsiEntry);
  Set(entry, 0x20, 0x2F, Action::kIntermediate, State::kCsiIntermediate);
  Set(entry, 0x30, 0x39, Action::kParam, State::kCsiParam);
  Set(entry, 0x3A, 0x3A, Action::kIgnore, State::kCsiIgnore);
  Set(entry, 0x3B, 0x3B, Action::kParam, State::kCsiParam);
  Set(entry, 0x3C, 0x3F, Action::kPrivateMarker, State::kCsiParam);
  Set(entry, 0x40, 0x7E, Action::kCsiDispatch, State::kGround);

  auto& param = tables[static_cast<size_t>(State::kCsiParam)];
  SetSequenceC0(param, State::kCsiParam);
  Set(param, 0x20, 0x2F, Action::kIntermediate, State::kCsiIntermediate);
  Set(param, 0x30, 0x39, Action::kParam, State::kCsiParam);
  Set(param, 0x3A, 0x3A, Action::kIgnore, State::kCsiIgnore);
  Set(param, 0x3B, 0x3B, Action::kParam, State::kCsiParam);
  Set(param, 0x3C, 0x3F, Action::kIgnore, State::kCsiIgnore);
  Set(param, 0x40, 0x7E, Action::kCsiDispatch, State::kGround);

  auto& inter = tables[static_cast<size_t>(State::kCsiIntermediate)];
  SetSequenceC0(inter, State::kCsiIntermediate);
  Set(inter, 0x20, 0x2F, Action::kIntermediate, State::kCsiIntermediate);
  Set(inter, 0x30, 0x3F, Action::kIgnore, State::kCsiIgnore);
  Set(inter, 0x40, 0x7E, Action::kCsiDispatch, State::kGround);

  auto& ignore = tables[static_cast<size_t>(State::kCsiIgnore)];
  SetSequenceC0(ignore, State::kCsiIgnore);
  Set(ignore, 0x20, 0x3F, Action::kIgnore, State::kCsiIgnore);
  Set(ignore, 0x40, 0x7E, Action::kIgnore, State::kGround);

  // Strings swallow everything, high bytes included, until their end.
  auto& str = tables[static_cast<size_t>(State::kString)];
  Set(str, 0x00, 0xFF, Action::kIgnore, State::kString);
  Set(str, 0x07, 0x07, Action::kIgnore, State::kGround);
  Set(str, 0x18, 0x18, Action::kIgnore, State::kGround);
  Set(str, 0x1A, 0x1A, Action::kIgnore, State::kGround);
  Set(str, 0x1B, 0x1B, Action::kIgnore, State::kStringEscape);

  // ESC inside a string ends it; ESC \ is the proper terminator, anything
  // else is read as the start of a new escape sequence.
  auto& str_esc = tables[static_cast<size_t>(State::kStringEscape)];
  str_esc = EscapeTable(State::kEscape);
  Set(str_esc, '\\', '\\', Action::kIgnore, State::kGround);
  return tables;
}

constexpr std::array<StateTable, kStateCount> kTables = BuildTables();

}  // namespace

AnsiInterpreter::AnsiInterpreter(Screen& screen, int rows)
    : screen_(screen), rows_(std::clamp(rows, 1, kRows)) {}

void AnsiInterpreter::Feed(std::string_view bytes) {
  if (!synced_ || !(screen_.CurrentAttribute() == applied_)) SyncFromScreen();
  for (unsigned char b : bytes) Step(b);
}

void AnsiInterpreter::Reset() {
  state_ = State::kGround;
  param_count_ = 0;
  private_marker_ = intermediate_ = false;
  SyncFromScreen();
}

void AnsiInterpreter::SyncFromScreen() {
  Attribute a = screen_.CurrentAttribute();
  fg_ = a.foreground & 7;
  bold_ = (a.foreground & 8) != 0;
  bg_ = a.background & 7;
  blink_ = a.blink;
  reverse_ = false;
  applied_ = a;
  synced_ = true;
}

void AnsiInterpreter::Step(uint8_t byte) {
  const Transition& t = kTables[static_cast<size_t>(state_)][byte];
  switch (t.action) {
    case Action::kIgnore:
      break;
    case Action::kPrint:
      screen_.PutGlyph(byte);
      break;
    case Action::kExecute:
      Execute(byte);
      break;
    case Action::kClear:
      param_count_ = 0;
      private_marker_ = intermediate_ = false;
      break;
    case Action::kPrivateMarker:
      private_marker_ = true;
      break;
    case Action::kIntermediate:
      intermediate_ = true;
      break;
    case Action::kParam:
      if (param_count_ == 0) params_[param_count_++] = kMissing;
      if (byte == ';') {
        if (param_count_ < kMaxParams) params_[param_count_++] = kMissing;
      } else {
        int& p = params_[param_count_ - 1];
        // Capped well above any screen size so a long digit run cannot overflow.
        p = std::min((p == kMissing ? 0 : p) * 10 + (byte - '0'), 9999);
      }
      break;
    case Action::kCsiDispatch:
      CsiDispatch(byte);
      break;
  }
  state_ = t.next;
}

int AnsiInterpreter::CursorColumn() const {
  return std::min(screen_.Column(), kColumns);
}

void AnsiInterpreter::Execute(uint8_t byte) {
  int row = screen_.Row();
  switch (byte) {
    case 0x07:  // BEL
      screen_.Print("\a");
      break;
    case 0x08:  // BS
      screen_.MoveTo(row, std::max(CursorColumn() - 1, 1));
      break;
    case 0x09:  // HT: tab stops every eight columns
      screen_.MoveTo(row, std::min((CursorColumn() - 1) / 8 * 8 + 9, kColumns));
      break;
    case 0x0A:  // LF: down one row, keeping the column; the window scrolls at its bottom
      if (row == screen_.WindowBottom()) {
        screen_.ScrollWindow();
      } else {
        screen_.MoveTo(row + 1, CursorColumn());
      }
      break;
    case 0x0D:  // CR
      screen_.MoveTo(row, 1);
      break;
  }
}

int AnsiInterpreter::Param(size_t i, int missing) const {
  if (i >= param_count_ || params_[i] == kMissing) return missing;
  return params_[i];
}

void AnsiInterpreter::CsiDispatch(uint8_t final) {
  // Private (DEC) and intermediate forms are not ANSI.SYS's; drop them.
  if (private_marker_ || intermediate_) return;
  int row = screen_.Row(), column = CursorColumn();
  // Counts of the cursor moves: missing or 0 both mean 1.
  int n = std::max(Param(0, 1), 1);
  switch (final) {
    case 'm':  // SGR - ECMA-48 8.3.117
      Sgr();
      break;
    case 'H':  // CUP - ECMA-48 8.3.21
    case 'f':  // HVP - ECMA-48 8.3.63
      screen_.MoveTo(std::clamp(Param(0, 1), 1, rows_), std::clamp(Param(1, 1), 1, kColumns));
      break;
    case 'A':  // CUU - ECMA-48 8.3.22
      screen_.MoveTo(std::max(row - n, 1), column);
      break;
    case 'B':  // CUD - ECMA-48 8.3.19
      screen_.MoveTo(std::min(row + n, std::max(row, rows_)), column);
      break;
    case 'C':  // CUF - ECMA-48 8.3.20
      screen_.MoveTo(row, std::min(column + n, kColumns));
      break;
    case 'D':  // CUB - ECMA-48 8.3.18
      screen_.MoveTo(row, std::max(column - n, 1));
      break;
    case 'J':  // ED - ECMA-48 8.3.39
      EraseInDisplay(Param(0, 0));
      break;
    case 'K':  // EL - ECMA-48 8.3.41
      EraseInLine(Param(0, 0));
      break;
    case 's':  // SCOSC
      saved_row_ = row;
      saved_column_ = column;
      break;
    case 'u':  // SCORC
      screen_.MoveTo(saved_row_, saved_column_);
      break;
  }
}

void AnsiInterpreter::Sgr() {
  size_t count = std::max<size_t>(param_count_, 1);
  for (size_t i = 0; i < count; ++i) {
    int p = Param(i, 0);
    if (p == 0) {
      fg_ = 7;
      bg_ = 0;
      bold_ = blink_ = reverse_ = false;
    } else if (p == 1) {
      bold_ = true;
    } else if (p == 5) {
      blink_ = true;
    } else if (p == 7) {
      reverse_ = true;
    } else if (p >= 30 && p <= 37) {
      fg_ = PcColour(p - 30);
    } else if (p >= 40 && p <= 47) {
      bg_ = PcColour(p - 40);
    }
  }
  ApplyAttribute();
}

void AnsiInterpreter::ApplyAttribute() {
  // Reverse swaps the colours; the intensity bit stays with the foreground,
  // as on the PC's attribute byte.
  int fg = reverse_ ? bg_ : fg_;
  int bg = reverse_ ? fg_ : bg_;
  Attribute a;
  a.foreground = static_cast<uint8_t>(fg | (bold_ ? 8 : 0));
  a.background = static_cast<uint8_t>(bg);
  a.blink = blink_;
  screen_.SetAttribute(a);
  applied_ = a;
}

void AnsiInterpreter::EraseInDisplay(int mode) {
  Cell blank{' ', screen_.CurrentAttribute()};
  int row = screen_.Row(), column = CursorColumn();
  switch (mode) {
    case 0:  // cursor to end of screen
      screen_.ClearToEndOfRow();
      for (int r = row + 1; r <= rows_; ++r) screen_.SetCells(r, 1, kColumns, blank);
      break;
    case 1:  // start of screen to cursor, inclusive
      for (int r = 1; r < row; ++r) screen_.SetCells(r, 1, kColumns, blank);
      screen_.SetCells(row, 1, column, blank);
      break;
    case 2:  // whole screen; ANSI.SYS also homes the cursor
      screen_.Clear();
      break;
  }
}

void AnsiInterpreter::EraseInLine(int mode) {
  Cell blank{' ', screen_.CurrentAttribute()};
  int row = screen_.Row(), column = CursorColumn();
  switch (mode) {
    case 0:
      screen_.ClearToEndOfRow();
      break;
    case 1:
      screen_.SetCells(row, 1, column, blank);
      break;
    case 2:
      screen_.SetCells(row, 1, kColumns, blank);
      break;
  }
}

}  // namespace term
