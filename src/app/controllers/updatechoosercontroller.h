#pragma once
// The update chooser's list: the records of one register, fetched fresh from
// the server when the page starts and on each refresh. The body follows the
// newest request only: an older answer that arrives later is dropped.

#include "records/recordlist.h"
#include "registertable.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <qcorotask.h>

#include "appservices.h"

class UpdateChooserController : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppServices *services READ services WRITE setServices NOTIFY servicesChanged)
    Q_PROPERTY(bool isChalani READ isChalani WRITE setIsChalani NOTIFY isChalaniChanged)
    Q_PROPERTY(QVariantMap texts READ texts NOTIFY isChalaniChanged)
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    Q_PROPERTY(int count READ count NOTIFY stateChanged)
    Q_PROPERTY(QString countText READ countText NOTIFY stateChanged)

public:
    enum class State { Loading, Failed, Empty, Listed };
    Q_ENUM(State)
    enum Role {
        NumberRole = Qt::UserRole + 1, // number text, or "-"
        SubjectRole,                   // subject, or "विषय नभएको"
        NumberLineRole,                // prefix and number, or prefix and "N/A"
        AttachedFileRole,              // as held (untrimmed)
        HasAttachmentRole,             // attachedFile, trimmed, is not empty
    };

    struct Card
    {
        QString number, subject, numberLine, attachedFile;
        bool hasAttachment = false;
    };
    // What the card of record i shows.
    [[nodiscard]] static Card cardOf(const RegisterTable &t, const RecordList &list, qsizetype i);

    explicit UpdateChooserController(QObject *parent = nullptr);

    [[nodiscard]] AppServices *services() const { return m_services; }
    void setServices(AppServices *services);
    [[nodiscard]] bool isChalani() const { return m_table->isChalani; }
    void setIsChalani(bool value);
    [[nodiscard]] QVariantMap texts() const { return m_table->texts(); }
    [[nodiscard]] State state() const { return m_state; }
    [[nodiscard]] int count() const { return int(m_list.size()); }
    [[nodiscard]] QString countText() const;

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    // The record of row i as its JSON text, for the editor.
    Q_INVOKABLE QString recordJson(int row) const;

    Q_INVOKABLE void _loadRecords();
    Q_INVOKABLE void _refresh() { _loadRecords(); }

signals:
    void servicesChanged();
    void isChalaniChanged();
    void stateChanged();

private:
    QCoro::Task<> load(int generation, bool chalani);
    void setState(State s);

    QPointer<AppServices> m_services;
    const RegisterTable *m_table;
    RecordList m_list;
    State m_state = State::Loading;
    int m_generation = 0;
};
