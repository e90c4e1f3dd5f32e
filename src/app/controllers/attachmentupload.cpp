/*
 * Uploads a picked file ahead of its record and publishes the progress for the form to show.
 * notePicked() remembers the paths, wanted() decides from them whether a reference needs an
 * upload, and run() carries it out. run() and cancel() share one atomic flag, made anew for each
 * run, so a cancel left over from an earlier run cannot stop the next one.
 */
#include "attachmentupload.h"

#include "appservices.h"
#include "attachments/attachment.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcUpload, "dc.upload")

namespace {

// Awaited through a plain function, so that no temporary lives in the co_await.
QCoro::Task<QString> uploading(UploadService service, QString path,
                               std::shared_ptr<UploadSession> session, UploadControl control)
{
    auto task = service.upload(std::move(path), std::move(session), std::move(control));
    co_return co_await task;
}

} // namespace

void AttachmentUpload::notePicked(const QString &path, AppServices *services)
{
    if (path.isEmpty()) return;
    m_picked.insert(path, true);
    // The path must be in m_picked before this call, because wanted() looks it up there.
    if (wanted(services, path)) UploadService::prepare(path, *services->uploadSession());
}

bool AttachmentUpload::wanted(AppServices *services, const QString &reference) const
{
    return services && services->capabilities() &&
           services->capabilities()->has(QStringLiteral("attachments")) &&
           m_picked.contains(reference) && !attachments::isRemote(reference);
}

QCoro::Task<std::optional<QString>> AttachmentUpload::run(AppServices *services, QString path)
{
    // The form may be destroyed during the upload, so both the progress callback and the code
    // after the await test this pointer before touching members.
    QPointer<AttachmentUpload> self(this);
    m_cancelled = std::make_shared<std::atomic_bool>(false);
    setState(true, 0);
    UploadControl control;
    control.cancelled = m_cancelled;
    control.progress = [self](qint64 sent, qint64 total) {
        // A total of 0 counts as finished, which avoids a division by zero; 50 sent of 200 gives
        // 0.25. Reports that arrive after the run has ended are dropped.
        if (self && self->m_running) self->setState(true, total > 0 ? double(sent) / total : 1.0);
    };
    std::optional<QString> url;
    QString failure;
    QCoro::Task<QString> task = uploading(UploadService(services->serviceContext()), path,
                                          services->uploadSession(), control);
    try {
        url = co_await task;
    } catch (const std::exception &e) {
        // url stays nullopt here, which is how the caller learns of the failure.
        failure = QString::fromUtf8(e.what());
    }
    if (!failure.isEmpty()) qCWarning(lcUpload, "upload failed: %s", qPrintable(failure));
    if (self) setState(false, 0);
    co_return url;
}

void AttachmentUpload::cancel()
{
    if (m_cancelled) m_cancelled->store(true);
}

void AttachmentUpload::setState(bool running, double progress)
{
    // qFuzzyCompare is unreliable when one value is 0, so both are shifted by 1.
    if (m_running == running && qFuzzyCompare(m_progress + 1, progress + 1)) return;
    m_running = running;
    m_progress = progress;
    emit changed();
}
