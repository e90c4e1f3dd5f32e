#pragma once
// Where the server's log lines go: standard error, one line each. When
// standard error is the systemd journal (JOURNAL_STREAM names it), each line
// begins with its syslog priority as "<N>", which journald strips and keeps
// as the entry's priority (`journalctl -p err` shows the errors alone).

#include <QByteArray>
#include <QByteArrayView>

namespace serverlog {

enum Priority { Error = 3, Warning = 4, Notice = 5, Info = 6 };

// Whether lines carry priority prefixes (decided once, at the first line).
[[nodiscard]] bool toJournal();
// Writes `line` (escaped already, no newline) with its priority, and flushes.
void write(Priority priority, QByteArrayView line);

} // namespace serverlog
