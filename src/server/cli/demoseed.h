#pragma once
// Demo data for trying the client: two users with passwords drawn at random
// (an administrative user of department 4 and an ordinary clerk), and a few
// hundred records per register across the current and the previous fiscal
// year, with Nepali subjects, offices and remarks, a few confidential, and,
// when a files folder is given, small generated attachments in it that the
// records refer to.

#include "common/serverclock.h"
#include "storage/storage.h"

#include <QList>
#include <QString>

struct DemoUser
{
    QString phone;
    QString name;
    QString password;
    QString departmentId;
};

struct DemoResult
{
    bool ok = false;
    QString error;
    QList<DemoUser> users;
    int dartas = 0;
    int chalanis = 0;
};

// With `attachmentsDir`, the demo attachments are uploads of the clerk kept
// there (the records hold their addresses); otherwise, with `filesDir`, files
// of the files folder.
[[nodiscard]] DemoResult seedDemo(Storage &storage, const ServerClock &clock,
                                  const QString &filesDir, const QString &attachmentsDir = {});

// Writes the demo attachments into `dir`; their names, or empty on failure.
[[nodiscard]] QStringList writeDemoFiles(const QString &dir, QString *error);
