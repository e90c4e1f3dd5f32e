#include "letterfiles.h"

#include "appservices.h"
#include "documents/spreadsheetfile.h"
#include "documents/writtenletters.h"
#include "filedialogs.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QtConcurrent/QtConcurrentRun>

Q_LOGGING_CATEGORY(lcLetterFiles, "dc.letterfiles")

namespace {

// Whether `path` holds something other than a regular file (a folder, a
// device, a pipe): never asked about, never read; the write refuses it.
bool notAFile(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isFile();
}

struct Written
{
    QString failure; // empty when the letter was written
    QString path;
    std::optional<documents::WrittenFile> file;
};

// Runs on a worker thread: writes the whole file or nothing, at `path` or
// beside it, and describes what is there now.
Written writeLetter(QString path, bool keepBoth, const QByteArray &bytes, bool makeFolder)
{
    if (keepBoth) path = documents::keptBothPath(path);
    Written out{{}, path, std::nullopt};
    try {
        const QString folder = QFileInfo(path).absolutePath();
        if (makeFolder && !QDir().mkpath(folder))
            throw std::runtime_error(
                QStringLiteral("Cannot create the folder %1").arg(folder).toStdString());
        documents::writeFileAtomically(path, bytes);
        if (!notAFile(path)) out.file = documents::describeFile(path);
    } catch (const std::exception &e) {
        out.failure = FileDialogs::cannotWriteText(path, QString::fromUtf8(e.what()));
    }
    return out;
}

} // namespace

LetterFiles::~LetterFiles()
{
    cancel();
}

void LetterFiles::answer(bool keepBoth)
{
    const auto promise = std::exchange(m_answer, nullptr);
    if (!promise) return;
    m_askedName.clear();
    emit askingChanged();
    promise->addResult(keepBoth ? 1 : 0);
    promise->finish();
}

void LetterFiles::cancel()
{
    const auto promise = std::exchange(m_answer, nullptr);
    if (!promise) return;
    m_askedName.clear();
    emit askingChanged();
    promise->addResult(-1);
    promise->finish();
}

QCoro::Task<LetterFiles::Outcome> LetterFiles::save(QPointer<AppServices> services, QString path,
                                                    QByteArray bytes, bool makeFolder)
{
    QPointer<LetterFiles> self(this);
    const QString key = QString::fromLatin1(documents::WrittenLetters::kPreferencesKey);
    std::optional<QByteArray> stored;
    if (services) {
        try {
            auto reading = services->preferences()->read(key);
            stored = co_await reading;
        } catch (const std::exception &e) {
            // Nothing known as written: an existing file is asked about.
            qCWarning(lcLetterFiles) << "cannot read the written letters:" << e.what();
        }
        if (!self) co_return Outcome{{}, {}, true};
    }
    documents::WrittenLetters written =
        stored ? documents::WrittenLetters::fromJson(*stored) : documents::WrittenLetters();
    QFuture<bool> checking = QtConcurrent::run([written, path] {
        return !notAFile(path) && documents::needsKeepOrReplace(written, path);
    });
    const bool ask = co_await checking;
    if (!self) co_return Outcome{{}, {}, true};
    bool keepBoth = false;
    if (ask) {
        cancel(); // an older letter still waiting gives way
        m_answer = std::make_shared<QPromise<int>>();
        m_answer->start();
        m_askedName = QFileInfo(path).fileName();
        QFuture<int> answering = m_answer->future();
        emit askingChanged();
        const int answer = co_await answering;
        if (!self || answer < 0) co_return Outcome{{}, {}, true};
        keepBoth = answer == 1;
    }
    QFuture<Written> writing = QtConcurrent::run(writeLetter, path, keepBoth, bytes, makeFolder);
    const Written result = co_await writing;
    if (!self) co_return Outcome{result.failure, result.path, false};
    // Remembered so that the next letter at this path replaces this file
    // silently while the clerk has not changed it. A failure here only means
    // that the next letter asks first.
    if (result.file && services) {
        bool remembering = false;
        try {
            auto reading = services->preferences()->read(key);
            stored = co_await reading;
            remembering = true;
        } catch (const std::exception &e) {
            qCWarning(lcLetterFiles) << "cannot read the written letters:" << e.what();
        }
        if (!self) co_return Outcome{result.failure, result.path, false};
        if (remembering && services) {
            written =
                stored ? documents::WrittenLetters::fromJson(*stored) : documents::WrittenLetters();
            written.remember(result.path, *result.file);
            QFuture<QByteArray> pruning = QtConcurrent::run([written]() mutable {
                written.forgetMissing();
                return written.toJson();
            });
            const QByteArray updated = co_await pruning;
            if (!self) co_return Outcome{result.failure, result.path, false};
            try {
                if (services) {
                    auto storing = services->preferences()->write(key, updated);
                    co_await storing;
                }
            } catch (const std::exception &e) {
                qCWarning(lcLetterFiles) << "cannot remember the written letter:" << e.what();
            }
        }
    }
    co_return Outcome{result.failure, result.path, false};
}
