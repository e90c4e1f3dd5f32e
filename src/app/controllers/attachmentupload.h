#pragma once
// The upload step of the entry forms and update editors. With a server that
// offers attachments, a file picked on this computer in this session is
// uploaded before the record is sent, and the record keeps the address; a
// reference the record already had (perhaps another clerk's path) is sent as
// it is. Without the offer nothing is uploaded and the path is sent as it
// always was.

#include "backend/uploads/uploadservice.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <qcorotask.h>

#include <optional>

class AppServices;

class AttachmentUpload : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool running READ running NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed) // 0 to 1

public:
    explicit AttachmentUpload(QObject *parent = nullptr) : QObject(parent) {}

    static inline const QString failedMessage =
        QStringLiteral("फाइल अपलोड गर्न सकिएन (Upload failed)");

    [[nodiscard]] bool running() const { return m_running; }
    [[nodiscard]] double progress() const { return m_progress; }

    // A file the clerk picked just now; with a server that takes uploads, its
    // hash is begun at once.
    void notePicked(const QString &path, AppServices *services);
    // Whether saving `reference` with these services uploads it first.
    [[nodiscard]] bool wanted(AppServices *services, const QString &reference) const;
    // The address of the uploaded file; nullopt when it failed or was cancelled.
    [[nodiscard]] QCoro::Task<std::optional<QString>> run(AppServices *services, QString path);

    Q_INVOKABLE void cancel();

signals:
    void changed();

private:
    void setState(bool running, double progress);

    QHash<QString, bool> m_picked; // paths picked in this form
    bool m_running = false;
    double m_progress = 0;
    std::shared_ptr<std::atomic_bool> m_cancelled;
};
