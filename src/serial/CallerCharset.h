// The caller's character set. The screens compose CP437 bytes; a caller whose terminal decodes UTF-8
// gets every glyph in its UTF-8 form instead, while the door's own controls and escape sequences go out
// as they are. The line applies it to everything it sends outside a transfer (the engine owns the line
// then and writes to it itself).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum CallerCharset : int16_t {
    kCharsetCp437 = 0,
    kCharsetUtf8 = 1,
    // Start-up has left the choice to the ANSI probe; until it is made the caller gets CP437.
    kCharsetProbe = 2,
};

// The character set the caller's line is in: start-up sets what the command line chose (or kCharsetProbe),
// and the ANSI probe settles a choice left to it. A fresh program's line is CP437.
void SetCallerCharset(CallerCharset charset);
CallerCharset CallerCharsetInUse();

// CP437 bytes to UTF-8 for the caller's terminal. NUL, BEL, BS, TAB, LF, FF and CR are the door's line
// controls and stay bytes, as does ESC with the sequence after it; every other code is text and becomes
// its PC glyph (1 is U+263A, 127 is U+2302, 0xDA is U+250C). Every byte of a sequence after its ESC is
// printable ASCII, which goes over as it is, so each byte's form is its own and a sequence cut between
// two sends needs nothing kept between them; a byte that cannot stand in a sequence is text.
void EncodeUtf8(std::string_view composed, std::string& out);

// The bytes the line sends for what the screens composed, added to the end of `out`: `composed` itself
// for a CP437 caller, else its UTF-8 form.
void AppendCallerBytes(std::string_view composed, std::string& out);

// The caller's next byte for ReadInput (0 when none waits). A UTF-8 caller's multibyte key counts as
// one: its lead byte stands for the whole key (above 127, so the line never takes it) and its
// continuation bytes are dropped with it, also when they arrive after it.
uint8_t ReadCallerByte();
