#include "quickfiledialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <qcorosignal.h>

namespace {

QUrl documentsFolderUrl()
{
    return QUrl::fromLocalFile(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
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
    const QUrl start = folder.isEmpty() ? documentsFolderUrl() : QUrl::fromLocalFile(folder);
    auto asking = ask(false, title, start, QString(), nameFilters);
    co_return co_await asking;
}

QCoro::Task<QString> QuickFileDialogs::ask(bool save, QString title, QUrl folder, QString fileName,
                                           QStringList filters)
{
    if (!m_host) co_return QString();
    const int id = ++m_nextId;
    m_pending.insert(id);
    emit requested(id, save, title, folder, fileName, filters);
    while (!m_answers.contains(id)) {
        auto answered = qCoro(this, &QuickFileDialogs::answered);
        co_await answered;
    }
    co_return m_answers.take(id);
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
    if (!m_pending.remove(id)) return;
    m_answers.insert(id,
                     file.isLocalFile() ? QDir::toNativeSeparators(file.toLocalFile()) : QString());
    emit answered(id);
}

void QuickFileDialogs::cancelPending()
{
    const QSet<int> pending = std::exchange(m_pending, {});
    for (int id : pending) {
        m_answers.insert(id, QString());
        emit answered(id);
    }
}
