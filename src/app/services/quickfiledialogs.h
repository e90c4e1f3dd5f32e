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
    // The host's answer to request `id`: the chosen file, or an empty URL.
    Q_INVOKABLE void answer(int id, const QUrl &file);

signals:
    // `folder` is where the dialog starts, `fileName` the proposed name (save
    // only), `filters` Qt name filters (empty: all files).
    void requested(int id, bool save, const QString &title, const QUrl &folder,
                   const QString &fileName, const QStringList &filters);
    void hostChanged();

private:
    QCoro::Task<QString> ask(bool save, QString title, QUrl folder, QString fileName,
                             QStringList filters);
    void cancelPending();

    QPointer<QObject> m_host;
    int m_nextId = 0;
    // One promise per open request; the asking coroutine awaits its future,
    // so an answer never resumes it inside the host's call.
    QHash<int, std::shared_ptr<QPromise<QString>>> m_pending;
};
