#pragma once
// The command line of darta-server: each subcommand (serve, add-user, backup,
// import and the rest) with its options, the way `main` runs them.

namespace cli {

// Runs the command `argv` names; the process's exit code.
int run(int argc, char *argv[]);

} // namespace cli
