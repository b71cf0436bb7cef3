// The local keyboard: the sysop's terminal's keys as the DOS key texts the sysop keys are written
// against, with the look-ahead that tells Esc from Alt and the keys tests queue.
#pragma once

#include <string>

// The next key of the local keyboard, without waiting: "" when none, one character for an ordinary key,
// character 0 and the scan code for F3-F10, Home and the arrows, Alt-X and Alt-N.
std::string ReadLocalKey();
// The descriptor to poll for local keys, -1 when headless.
int LocalKeyboardFd();
// The sysop's terminal has gone away under the door (its keyboard reports hang-up or an error, and no
// signal came with it): from now on the screen runs headless and the local keyboard is empty.
void LocalKeyboardLost();
// Tests queue keys here; they come out of ReadLocalKey before the terminal's.
void PushLocalKey(const std::string& key);
// A key read but not used (the turn that read it ended first): it comes out of ReadLocalKey next.
void KeepLocalKey(const std::string& key);
// A key is ready for ReadLocalKey. This also sees keys the terminal reader holds in its own buffer,
// which polling LocalKeyboardFd cannot: check it before waiting on the descriptor.
bool LocalKeyWaiting();
// The input wait's poll found LocalKeyboardFd quiet (or did not look): when quiet, ReadLocalKey takes
// that as its look at the terminal for a millisecond after it.
void LocalKeyboardWaited(bool quiet);

// The DOS key text of one key from the terminal: `key` is an ncurses key code (KEY_F(3), KEY_UP, ...)
// when functionKey is set, else a Unicode character. afterEsc: an Esc came just before it, so a letter
// is that letter with Alt ("" for anything that makes no Alt key). "" for keys that have no DOS text.
std::string DosKeyText(int key, bool functionKey, bool afterEsc);
