// Subcommands whose implementation lives with the documents code.
#include "commands.h"

#include <QTextStream>
#include <cstdio>

int runLetter(const QStringList &)
{
    QTextStream(stderr) << "darta-tool letter: not available in this build\n";
    return 2;
}

int runExport(const QStringList &)
{
    QTextStream(stderr) << "darta-tool export: not available in this build\n";
    return 2;
}
