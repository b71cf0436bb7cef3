// What a failure's error number cannot tell: the errno it was made from. The number table and the throws
// are declared with the file services that use them (DosFiles.h).
#pragma once

// The errno behind the last failure thrown through ThrowDosError; 0 after one thrown by number alone
// (ThrowDosNumber). Several errnos share a number (EMFILE and ENOMEM are both Out of Memory), and the
// sysop's remedy differs.
int LastFailedErrno();
