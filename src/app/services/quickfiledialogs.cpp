#include "quickfiledialogs.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QUrl documentsFolderUrl()
{
    // A fresh account may have no documents folder yet: start at home then.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QUrl::fromLocalFile(QDir(documents).exists() ? documents : QDir::homePath());
}

} // namespace

QCoro::Task<QString> QuickFileDialogs::getSaveFileName(const QString &title,
                                                       const QString &proposedName,
                                                       const QStringList &nameFilters)
{
    // A proposed full path starts the dialog in its folder.
    QUrl folder = documentsFolderUrl();
    QString name = proposedName;
    const QFileInfo info(proposedName);
    if (info.isAbsolute()) {
        folder = QUrl::fromLocalFile(info.absolutePath());
        name = info.fileName();
    }
    // Awaited by name: GCC 12 mishandles temporaries inside a co_await expression.
    auto asking = ask(true, title, folder, name, nameFilters);
    co_return co_await asking;
}

QCoro::Task<QString> QuickFileDialogs::getOpenFileName(const QString &title, const QString &folder,
                                                       const QStringList &nameFilters)
{
    // No folder of our own: the system's dialog then starts where the user
    // last picked a file (Windows remembers it per program).
    const QUrl start = folder.isEmpty() ? QUrl() : QUrl::fromLocalFile(folder);
    auto asking = ask(false, title, start, QString(), nameFilters);
    co_return co_await asking;
}

QCoro::Task<QString> QuickFileDialogs::ask(bool save, QString title, QUrl folder, QString fileName,
                                           QStringList filters)
{
    if (!m_host) co_return QString();
    const int id = ++m_nextId;
    auto promise = std::make_shared<QPromise<QString>>();
    promise->start();
    QFuture<QString> answer = promise->future();
    m_pending.insert(id, promise);
    emit requested(id, save, title, folder, fileName, filters);
    co_return co_await answer;
}

void QuickFileDialogs::attachHost(QObject *host)
{
    if (m_host == host) return;
    if (m_host) disconnect(m_host, nullptr, this, nullptr);
    cancelPending();
    m_host = host;
    if (host) connect(host, &QObject::destroyed, this, &QuickFileDialogs::cancelPending);
    emit hostChanged();
}

void QuickFileDialogs::answer(int id, const QUrl &file)
{
    const std::shared_ptr<QPromise<QString>> promise = m_pending.take(id);
    if (!promise) return;
    promise->addResult(file.isLocalFile() ? QDir::toNativeSeparators(file.toLocalFile())
                                          : QString());
    promise->finish();
}

void QuickFileDialogs::cancelPending()
{
    const auto pending = std::exchange(m_pending, {});
    for (const auto &promise : pending) {
        promise->addResult(QString());
        promise->finish();
    }
}
