#pragma once
// A record's history in the update editor, on a server that offers it:
// loaded once the record is known (and again after each update), shown
// newest first as when (BS date and Nepal time), who, and what changed: each
// member by the label the register's editor gives its field, dates as BS
// dates; a member the editor has no field for keeps its key.

#include "listload.h"
#include "records/record.h"
#include "registertable.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <qcorotask.h>

#include "appservices.h"

class RecordHistoryController : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(AppServices *services READ services WRITE setServices NOTIFY servicesChanged)
    Q_PROPERTY(Register::Kind kind READ kind WRITE setKind NOTIFY recordChanged)
    Q_PROPERTY(QString recordJson READ recordJson WRITE setRecordJson NOTIFY recordChanged)
    // Whether the server keeps history (the list is shown only then).
    Q_PROPERTY(bool offered READ offered NOTIFY offeredChanged)
    Q_PROPERTY(ListLoad *load READ load CONSTANT)
    // [{when, who, what}], newest first.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    // What the list says when the record has no history (one from before history was kept).
    Q_PROPERTY(QString emptyText READ emptyHistoryText CONSTANT)

public:
    static const QString loadFailed;
    static const QString emptyText;

    explicit RecordHistoryController(QObject *parent = nullptr);

    // The rows of a history answer (an array, oldest first) of a record of `kind`.
    [[nodiscard]] static QVariantList rowsOf(const Record &answer,
                                             RegisterKind kind = RegisterKind::Darta);
    // The label of a changed member as the editor of `kind` names its field,
    // or the member's key.
    [[nodiscard]] static QString memberLabel(RegisterKind kind, const QString &key);
    // "२०८२-०९-०५ १४:३०" for a UTC instant, in Nepal time; the text itself when unreadable.
    [[nodiscard]] static QString whenText(const QString &at);

    [[nodiscard]] AppServices *services() const { return m_services; }
    void setServices(AppServices *services);
    [[nodiscard]] Register::Kind kind() const { return Register::of(m_kind); }
    void setKind(Register::Kind kind);
    [[nodiscard]] QString recordJson() const { return m_recordJson; }
    void setRecordJson(const QString &json);
    [[nodiscard]] bool offered() const;
    [[nodiscard]] ListLoad *load() { return &m_load; }
    [[nodiscard]] QVariantList rows() const { return m_rows; }
    [[nodiscard]] QString emptyHistoryText() const { return emptyText; }

    Q_INVOKABLE void refresh();

    void classBegin() override {}
    void componentComplete() override { m_load.completed(); }

signals:
    void servicesChanged();
    void recordChanged();
    void offeredChanged();
    void rowsChanged();

private:
    QCoro::Task<> runLoad(ListLoad::Ticket ticket, QString path);

    QPointer<AppServices> m_services;
    RegisterKind m_kind = RegisterKind::Darta;
    QString m_recordJson;
    QString m_id;
    ListLoad m_load;
    QVariantList m_rows;
};
