#pragma once
// State and actions of the uploaded files page: one load fetches both
// registers at once and lists every attachment; an entry opens with the
// system's default application. Only the newest load's outcome is shown.

#include "attachments/uploadedfiles.h"
#include "uploadedfilesmodel.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>
#include <qcorotask.h>

#include "appservices.h"

class UploadedFilesController : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(AppServices *services READ services WRITE setServices NOTIFY servicesChanged)
    Q_PROPERTY(Content content READ content NOTIFY contentChanged)
    Q_PROPERTY(QString failureText READ failureText NOTIFY contentChanged)
    Q_PROPERTY(UploadedFilesModel *model READ model CONSTANT)

public:
    enum class Content { Spinner, Failure, Empty, List };
    Q_ENUM(Content)

    explicit UploadedFilesController(QObject *parent = nullptr);

    [[nodiscard]] AppServices *services() const { return m_services; }
    void setServices(AppServices *services);
    [[nodiscard]] Content content() const { return m_content; }
    // The failure's text less its first "Exception: ".
    [[nodiscard]] QString failureText() const { return m_failureText; }
    [[nodiscard]] UploadedFilesModel *model() { return &m_model; }

    // Both registers, fetched at the same time; Darta entries first. Fails
    // when either fetch fails, with the failure that happened first.
    [[nodiscard]] QCoro::Task<std::vector<attachments::UploadedFile>> _loadFiles();

    Q_INVOKABLE void _refresh();
    // Opens entry `row`; returns the notice to show on failure, or an empty text.
    Q_INVOKABLE QString _openFile(int row);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void servicesChanged();
    void contentChanged();

private:
    QCoro::Task<> load(int generation);
    void setContent(Content content, const QString &failure = {});

    QPointer<AppServices> m_services;
    UploadedFilesModel m_model;
    Content m_content = Content::Spinner;
    QString m_failureText;
    int m_generation = 0;
    bool m_completed = false;
    bool m_started = false;
};
