#pragma once
// Subcommands of darta-tool. Each takes the arguments after its own name and
// returns the process exit status.

#include <QStringList>

int runBsdate(const QStringList &args);
int runLetter(const QStringList &args);
int runExport(const QStringList &args);
int runPrint(const QStringList &args);
int runReceipt(const QStringList &args);
int runPreeti(const QStringList &args);
