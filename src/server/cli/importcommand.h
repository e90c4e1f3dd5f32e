#pragma once
// The command line of `darta-server import` (see import/importer.h).

#include <QStringList>

// args[1] is "import"; the exit status of runImport, or 2 with the usage for wrong options.
[[nodiscard]] int importCommand(const QStringList &args);
