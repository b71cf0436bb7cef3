// The sysop chat (SysopChat.cpp), run from inside ReadInput.
#pragma once

void SysopChat();
