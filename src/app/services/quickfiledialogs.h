#pragma once
// The product's file dialogs: Qt Quick Dialogs' FileDialog, shown by the
// FileDialogHost item that Main.qml places inside the zoom wrapper. The
// service asks the host with `requested` and the host answers with `answer`;
// without a host (no window yet, or it is gone) every dialog counts as
// cancelled.

#include "filedialogs.h"

#include <QHash>
#include <QPointer>
#include <QPromise>
#include <QUrl>
#include <memory>

class QuickFileDialogs : public FileDialogs
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("provided by AppServices")
    Q_PROPERTY(bool hostAttached READ hostAttached NOTIFY hostChanged)

public:
    using FileDialogs::FileDialogs;

    QCoro::Task<QString> getSaveFileName(const QString &title, const QString &proposedName,
                                         const QStringList &nameFilters) override;
    QCoro::Task<QString> getOpenFileName(const QString &title, const QString &folder,
                                         const QStringList &nameFilters) override;

    [[nodiscard]] bool hostAttached() const { return !m_host.isNull(); }
    // Called by the host item when it is ready; a later host replaces it.
    Q_INVOKABLE void attachHost(QObject *host);
    // The host's answer to request `id`: the chosen file, or an empty URL,
    // and the index of the name filter chosen in the dialog (-1: none).
    Q_INVOKABLE void answer(int id, const QUrl &file, int filterIndex = -1);

    // The local path a dialog's URL names. Qt's own Quick dialog gives a
    // typed name as a bare path without the file scheme; that is a local
    // path too. Empty for anything else.
    [[nodiscard]] static QString localPathOf(const QUrl &file);
    // `path` with the chosen filter's first extension added when its name
    // ends in none of the extensions the filters offer (a bare name typed
    // in the dialog). When the clerk chose another filter than the dialog
    // started with, a name ending in another filter's extension takes the
    // chosen one's instead (the proposed "x.csv" saved as Excel is
    // "x.xlsx"). Filters without an extension ("All files (*)") add nothing.
    [[nodiscard]] static QString withFilterExtension(const QString &path,
                                                     const QStringList &filters, int chosen,
                                                     int started = -1);
    // For the dialog's name field when a filter is chosen: `name` with the
    // chosen filter's extension in place of another offered filter's;
    // otherwise unchanged.
    Q_INVOKABLE static QString nameForFilter(const QString &name, const QStringList &filters,
                                             int chosen);
    // The extensions a Qt name filter offers: "Excel (*.xlsx)" gives {"xlsx"}.
    [[nodiscard]] static QStringList filterExtensions(const QString &filter);
    // The filter a proposed name starts with: the first that offers its
    // extension, else the first.
    [[nodiscard]] static int filterIndexFor(const QString &fileName, const QStringList &filters);

signals:
    // `folder` is where the dialog starts, `fileName` the proposed name (save
    // only), `filters` Qt name filters (empty: all files), `filterIndex`
    // the one chosen at the start.
    void requested(int id, bool save, const QString &title, const QUrl &folder,
                   const QString &fileName, const QStringList &filters, int filterIndex);
    void hostChanged();

private:
    QCoro::Task<QString> ask(bool save, QString title, QUrl folder, QString fileName,
                             QStringList filters);
    void cancelPending();

    QPointer<QObject> m_host;
    int m_nextId = 0;
    // One promise per open request; the asking coroutine awaits its future,
    // so an answer never resumes it inside the host's call.
    struct Pending
    {
        std::shared_ptr<QPromise<QString>> promise;
        QStringList filters;
        int startFilter = -1;
        bool save = false;
    };
    QHash<int, Pending> m_pending;
};
