#pragma once
// A FileDialogs double for tests: answers each dialog from a queue of
// scripted answers (an empty text means "cancelled"; an empty queue too) and
// records every request. Header-only, so that only tests linking the client
// library (which holds FileDialogs) compile it.

#include "filedialogs.h"

#include <QList>
#include <QQueue>

class ScriptedFileDialogs : public FileDialogs
{
public:
    struct Request
    {
        bool save = false;
        QString title;
        QString proposedNameOrFolder; // the proposed name (save) or start folder (open)
        QStringList filters;
    };

    using FileDialogs::FileDialogs;

    void enqueueAnswer(const QString &path) { answers.enqueue(path); }

    QCoro::Task<QString> getSaveFileName(const QString &title, const QString &proposedName,
                                         const QStringList &nameFilters) override
    {
        requests.append({true, title, proposedName, nameFilters});
        co_return answers.isEmpty() ? QString() : answers.dequeue();
    }
    QCoro::Task<QString> getOpenFileName(const QString &title, const QString &folder,
                                         const QStringList &nameFilters) override
    {
        requests.append({false, title, folder, nameFilters});
        co_return answers.isEmpty() ? QString() : answers.dequeue();
    }

    QQueue<QString> answers;
    QList<Request> requests;
};
