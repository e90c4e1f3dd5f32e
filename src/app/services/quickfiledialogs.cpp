/*
 * Turns file dialogs into awaitable requests answered by a separate host object. Both public
 * operations go through ask(), which stores a promise under a fresh id, emits `requested` and
 * waits on the future. The host replies through answer(), which turns the URL into a local path,
 * fixes the extension of saved files and finishes the promise. Replacing or destroying the host
 * finishes the open requests with an empty text, so no caller is left waiting.
 */
#include "quickfiledialogs.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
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
    // "/home/a/x.csv" splits into folder "/home/a" and name "x.csv"; a name that is not absolute
    // is passed on whole.
    if (info.isAbsolute()) {
        folder = QUrl::fromLocalFile(info.absolutePath());
        name = info.fileName();
    }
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

// The parameters are taken by value because the coroutine frame must keep its own copies while it
// is suspended. Without a host it completes at once with an empty text.
QCoro::Task<QString> QuickFileDialogs::ask(bool save, QString title, QUrl folder, QString fileName,
                                           QStringList filters)
{
    if (!m_host) co_return QString();
    const int id = ++m_nextId;
    auto promise = std::make_shared<QPromise<QString>>();
    promise->start();
    QFuture<QString> answer = promise->future();
    const int startFilter = filterIndexFor(fileName, filters);
    // Stored before the signal goes out: a host that answers from inside it must already find the
    // id, or answer() would drop the reply and the caller would wait on.
    m_pending.insert(id, Pending{promise, filters, startFilter, save});
    emit requested(id, save, title, folder, fileName, filters, startFilter);
    co_return co_await answer;
}

void QuickFileDialogs::attachHost(QObject *host)
{
    if (m_host == host) return;
    if (m_host) disconnect(m_host, nullptr, this, nullptr);
    // Requests shown by the previous host can no longer count on its answer, so they end here as
    // cancelled, also when `host` is null.
    cancelPending();
    m_host = host;
    if (host) connect(host, &QObject::destroyed, this, &QuickFileDialogs::cancelPending);
    emit hostChanged();
}

void QuickFileDialogs::answer(int id, const QUrl &file, int filterIndex)
{
    // Taking the entry out makes each id answerable once. An unknown or already answered id yields
    // a default Pending with a null promise and is ignored.
    const Pending pending = m_pending.take(id);
    if (!pending.promise) return;
    QString path = localPathOf(file);
    if (pending.save && !path.isEmpty())
        path = withFilterExtension(path, pending.filters, filterIndex, pending.startFilter);
    pending.promise->addResult(QDir::toNativeSeparators(path));
    pending.promise->finish();
}

// QUrl reads "C:/Users/a.xlsx" as scheme "c" with path "/Users/a.xlsx"; the last case joins them
// again with the letter in upper case.
QString QuickFileDialogs::localPathOf(const QUrl &file)
{
    if (file.isLocalFile()) return file.toLocalFile();
    if (!file.isValid() || file.isEmpty()) return {};
    const QString path = file.path(QUrl::FullyDecoded);
    if (file.scheme().isEmpty() && file.host().isEmpty()) {
        // "/home/clerk/Documents/a.xlsx", or "C:/Users/..." on Windows.
        return QDir::isAbsolutePath(path) ? QDir::cleanPath(path) : QString();
    }
    // A drive letter read as a scheme: "C:/Users/clerk/a.xlsx".
    if (file.scheme().size() == 1 && file.host().isEmpty() && path.startsWith(u'/'))
        return file.scheme().toUpper() + u':' + QDir::cleanPath(path);
    return {};
}

QStringList QuickFileDialogs::filterExtensions(const QString &filter)
{
    // Captures what follows "*." up to a space, bracket or wildcard: "Spreadsheet (*.csv *.xlsx)"
    // gives csv and xlsx, while "(*)" gives nothing.
    static const QRegularExpression glob(QStringLiteral(R"(\*\.([^\s()*?]+))"));
    QStringList out;
    for (auto it = glob.globalMatch(filter); it.hasNext();)
        out << it.next().captured(1).toLower();
    return out;
}

QString QuickFileDialogs::withFilterExtension(const QString &path, const QStringList &filters,
                                              int chosen, int started)
{
    if (filters.isEmpty()) return path;
    // An index outside the list, such as -1 for none, falls back to the first filter.
    if (chosen < 0 || chosen >= filters.size()) chosen = 0;
    const QStringList extensions = filterExtensions(filters.at(chosen));
    if (extensions.isEmpty()) return path;
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (!suffix.isEmpty() && extensions.contains(suffix)) return path;
    // Here the suffix is not one of the chosen filter's. If another filter offers it, the name is
    // kept or converted; if none does, it counts as part of the name, so "report.v2" under Excel
    // becomes "report.v2.xlsx".
    for (int i = 0; i < filters.size() && !suffix.isEmpty(); ++i) {
        if (!filterExtensions(filters.at(i)).contains(suffix)) continue;
        // With the filter left as it started, or the start unknown, the differing extension is
        // respected.
        if (started < 0 || chosen == started) return path; // typed so
        return nameForFilter(path, filters, chosen);
    }
    return path + u'.' + extensions.first();
}

QString QuickFileDialogs::nameForFilter(const QString &name, const QStringList &filters, int chosen)
{
    if (chosen < 0 || chosen >= filters.size()) return name;
    const QStringList extensions = filterExtensions(filters.at(chosen));
    const QString suffix = QFileInfo(name).suffix();
    if (extensions.isEmpty() || suffix.isEmpty() || extensions.contains(suffix.toLower()))
        return name;
    // Only a suffix that some filter offers is replaced. The cut leaves the dot in place: "x.csv"
    // becomes "x." and then "x.xlsx".
    for (const QString &filter : filters)
        if (filterExtensions(filter).contains(suffix.toLower()))
            return name.left(name.size() - suffix.size()) + extensions.first();
    return name;
}

int QuickFileDialogs::filterIndexFor(const QString &fileName, const QStringList &filters)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    // With filters for csv and xlsx, "a.xlsx" gives 1, and an empty or unmatched name gives 0. -1
    // is returned only when there are no filters.
    for (int i = 0; i < filters.size() && !suffix.isEmpty(); ++i)
        if (filterExtensions(filters.at(i)).contains(suffix)) return i;
    return filters.isEmpty() ? -1 : 0;
}

void QuickFileDialogs::cancelPending()
{
    // The table is emptied before any promise finishes, so a request added in reaction goes into
    // the new table and does not disturb this loop.
    const auto pending = std::exchange(m_pending, {});
    for (const Pending &p : pending) {
        p.promise->addResult(QString());
        p.promise->finish();
    }
}
