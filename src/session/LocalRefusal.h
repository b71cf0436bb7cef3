// A drop file's local session refused while the caller's line is the door's own standard input/output.
#pragma once

// A session its drop file calls local while the caller's line is the door's standard input/output:
// ended before anything is sent, with the reason on standard error and in MARLST.ERR (exit code 1).
[[noreturn]] void RefuseLocalOnCallerLine();
