#pragma once
// The commands that move numbering and whole databases:
//
//   darta-server set-counter --database DB --kind darta|chalani --fiscal-year 2081/82 --next N
//       the next number a creation gets, for a database restored with its own
//       tools (pg_restore); a counter is never lowered.
//   darta-server copy --from DB --to DB
//       every row of one database (SQLite or PostgreSQL) into another that
//       holds no records yet, checked after by counts and counters.

#include "cli/serveroptions.h"

[[nodiscard]] int setCounterCommand(const serveroptions::Parsed &opt);
[[nodiscard]] int copyCommand(const serveroptions::Parsed &opt);
