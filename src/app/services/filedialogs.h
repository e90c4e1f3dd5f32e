#pragma once
// The system's open-file and save-file dialogs, as asynchronous operations.
// Pages reach them through AppServices::fileDialogs(); the product uses
// QuickFileDialogs (Qt Quick Dialogs, shown by a host item in Main.qml),
// tests answer with a scripted double.
//
// Both operations complete with the chosen local path, or an empty text when
// the user cancelled (or no dialog could be shown).

#include <QDir>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <qcorotask.h>

class FileDialogs : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("provided by AppServices")

public:
    using QObject::QObject;
    ~FileDialogs() override = default;

    // `proposedName` is a bare file name (the dialog starts in the documents
    // folder) or a full path. `nameFilters` are Qt name filters such as
    // "Spreadsheet (*.csv *.xlsx)"; an empty list means no filter.
    virtual QCoro::Task<QString> getSaveFileName(const QString &title, const QString &proposedName,
                                                 const QStringList &nameFilters) = 0;
    // The name filter of a letter's save dialog: a bare name typed gets ".docx".
    [[nodiscard]] static QString wordFilter() { return QStringLiteral("Word (*.docx)"); }

    // The red notice when the file chosen in a save dialog cannot be
    // written (a folder without write access, a full disk): names the path.
    [[nodiscard]] static QString cannotWriteText(const QString &path, const QString &reason)
    {
        return QStringLiteral("फाइल लेख्न सकिएन (Cannot write the file): %1 (%2)")
            .arg(QDir::toNativeSeparators(path), reason);
    }

    // `folder` is where the dialog starts; empty means the documents folder.
    virtual QCoro::Task<QString> getOpenFileName(const QString &title, const QString &folder,
                                                 const QStringList &nameFilters) = 0;
};
