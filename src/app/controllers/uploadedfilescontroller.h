#pragma once
// State and actions of the uploaded files page: one load fetches both
// registers at once and lists every attachment, newest first, narrowed by a
// fiscal year and a search; an entry opens with the system's default
// application. Only the newest load's outcome is shown.

#include "attachments/uploadedfiles.h"
#include "listload.h"
#include "uploadedfilesmodel.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <qcorotask.h>

#include "appservices.h"

class UploadedFilesController : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(AppServices *services READ services WRITE setServices NOTIFY servicesChanged)
    Q_PROPERTY(ListLoad *load READ load CONSTANT)
    Q_PROPERTY(UploadedFilesModel *model READ model CONSTANT)
    Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY searchQueryChanged)
    Q_PROPERTY(QStringList fiscalYearLabels READ fiscalYearLabels NOTIFY shownChanged)
    Q_PROPERTY(
        int fiscalYearIndex READ fiscalYearIndex WRITE setFiscalYearIndex NOTIFY shownChanged)
    Q_PROPERTY(QString noMatchText READ noMatchText NOTIFY shownChanged)

public:
    explicit UploadedFilesController(QObject *parent = nullptr);

    [[nodiscard]] AppServices *services() const { return m_services; }
    void setServices(AppServices *services);
    // Its failure is the failure's text less its first "Exception: ".
    [[nodiscard]] ListLoad *load() { return &m_load; }
    [[nodiscard]] UploadedFilesModel *model() { return &m_model; }
    // File name, number and subject; digits in either script, romanised Latin.
    [[nodiscard]] QString searchQuery() const { return m_searchQuery; }
    void setSearchQuery(const QString &query);
    // "सबै (All)", then the fiscal years of both registers, newest first.
    [[nodiscard]] QStringList fiscalYearLabels() const { return m_model.fiscalYearLabels(); }
    [[nodiscard]] int fiscalYearIndex() const { return m_model.fiscalYearIndex(); }
    void setFiscalYearIndex(int index);
    // "कुनै फाइल भेटिएन (No files found)" when there are files but the
    // search and fiscal year keep none; otherwise empty.
    [[nodiscard]] QString noMatchText() const;

    // Both registers, fetched at the same time; Darta entries first. Fails
    // when either fetch fails, with the failure that happened first. The
    // current lists, or `fresh` ones from the server (a refresh).
    [[nodiscard]] QCoro::Task<std::vector<attachments::UploadedFile>> loadFiles(bool fresh = false);

    Q_INVOKABLE void refresh();
    // Opens entry `row`; returns the notice to show on failure, or an empty text.
    Q_INVOKABLE QString openFile(int row);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void servicesChanged();
    void searchQueryChanged();
    // What is shown changed: the rows, the fiscal years or the load.
    void shownChanged();

private:
    QCoro::Task<> runLoad(ListLoad::Ticket ticket);

    QPointer<AppServices> m_services;
    UploadedFilesModel m_model;
    QString m_searchQuery;
    ListLoad m_load;
};
