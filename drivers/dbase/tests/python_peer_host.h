// One Python interpreter per test program that runs the peer scripts in
// turn: starting the interpreter and importing python3-dbf costs about as
// much as a script's whole work, and a peer test runs dozens of scripts.
// Each script still runs as its own __main__ with its own sys.argv; its
// standard output and error come back together, with the status a shell
// would report (exit code << 8).
#pragma once

#include <string>

// Runs `arguments` (a script and its arguments, quoted as for the shell)
// under the shared interpreter; the script's output, *status as pclose
// gives it (-1 when the interpreter cannot be reached).
std::string RunPeerPython(const std::string& arguments, int* status);
