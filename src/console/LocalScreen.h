// The sysop's local screen: an 80 x 25 grid of cells (a CP437 byte and a PC attribute), a cursor, a
// current attribute and a text window. Output written through LocalWrite is taken apart by the parser
// (AnsiParser.h) and does what it would on an ANSI console driver (cursor position, erase screen, erase
// to end of line, SGR 0/1/5/30-37/40-47, save and restore cursor, cursor moves), scrolling inside the
// window. The grid is the truth; a renderer shows it on the sysop's terminal when there is one.
//
// As on the PC console, a glyph written in column 80 moves the cursor straight on to column 1 of the
// next row (scrolling the window at its bottom row); a line feed keeps the column, a carriage return
// keeps the row. Cursor positioning is clamped to the window's rows. Sequences other than those above
// are consumed and ignored.
//
// While nobody can see the grid (no sysop's terminal taken, no console attached) the changes below are
// recorded rather than made, and the grid is built from the record when it is needed: every reader goes
// through LocalScreenNow (or LocalRowText, LocalPendingSequence), an attaching terminal brings it up to
// date first. What the grid shows is the same either way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct Cell {
    uint8_t ch = ' ';
    uint8_t attr = 7;
};

struct LocalScreen {
    Cell cells[25][80];
    int row = 1, column = 1;  // 1-based cursor
    uint8_t attr = 7;         // current attribute: background x 16 + foreground, +128 blink
    int windowTop = 1, windowBottom = 25;
    bool cursorVisible = true;
    int savedRow = 1, savedColumn = 1;
};

// The grid as it stands: up to date whenever someone can see it, which is when the renderer reads it.
// Anyone else reads it through LocalScreenNow.
extern LocalScreen localScreen;

// The grid brought up to date.
const LocalScreen& LocalScreenNow();
// The same, for a change made to its cells directly (the banner).
LocalScreen& LocalScreenToChange();
// A count that grows with every change to the grid (or what may be one): while it stands, a terminal
// that showed the grid at that count shows it still.
uint64_t LocalScreenChanges();
// The status rows (24 and 25) as they stand, when that is known without building the grid: always while
// someone can see it; while nobody can, once direct writes have covered both rows whole since the grid
// was last built, and text has not reached them. Null otherwise.
const Cell (*LocalStatusRowsIfKnown())[80];
// The grid built from what was recorded while nobody could see it: before a terminal is to show it.
void BringLocalScreenUpToDate();
// Keep the grid up to date on every change as if someone could see it (tests compare the two ways).
void KeepLocalScreenUpToDate(bool always);

// Output through the ANSI interpreter, at the cursor (the console device's way).
void LocalWrite(std::string_view bytes);
// The bytes of a sequence an earlier LocalWrite began and none has completed yet.
std::string_view LocalPendingSequence();
// Direct write at a row and column with an attribute; the cursor ends behind the text (at most column
// 80). No ANSI interpretation, no scrolling, the current attribute unchanged: the text is cut at
// column 80.
void LocalPutAt(int row, int column, std::string_view text, uint8_t attr);
// A whole row of cells, each with its own attribute; the cursor ends in column 80 of that row.
void LocalPutRow(int row, const Cell (&cells)[80]);
// A row's width of blanks, for LocalPutAt.
std::string_view BlankRow();
void LocalSetCursor(int row, int column);
void LocalSetWindow(int top, int bottom);
void LocalSetColor(uint8_t attr);
// The PC attribute of a colour pair: background x 16 + foreground (each AND 15), plus 128 when
// foreground has the 16 bit set.
uint8_t ColorAttribute(int foreground, int background);
// Blank the text window in the current attribute and home the cursor to the window's top-left.
void LocalClearWindow();
// Blank the whole screen in the current attribute; cursor to row 1, column 1.
void LocalClearScreen();
// A line end in the text window: cursor to column 1 of the next row, scrolling at the window's bottom.
void LocalNewLine();
// Erase the cell left of the local cursor (or the last column of the row above) and put the cursor
// there; returns its 1-based position in row and column.
void LocalBackspace(int16_t& row, int16_t& column);
void LocalShowCursor(bool visible);
void LocalBell();
// The grid as it starts, and no sequence pending.
void ResetLocalScreen();

// The characters of a row as CP437 bytes (80 of them), for tests and the renderer.
std::string LocalRowText(int row);

// Show the grid on the sysop's terminal, if one is attached (called after each burst of output).
void LocalRefresh();
