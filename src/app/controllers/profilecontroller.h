#pragma once
// The profile page's five rows, from the map the dashboard hands it: the user
// record under `user` when that is an object, otherwise the map itself (so
// {error: ...} shows every fallback).

#include "records/record.h"

#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class ProfileController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantMap input READ input WRITE setInput NOTIFY inputChanged)
    // [{icon, label, value}] in display order.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY inputChanged)

public:
    struct Row
    {
        QString icon; // Material icon name
        QString label;
        QString value;
    };

    explicit ProfileController(QObject *parent = nullptr) : QObject(parent) {}

    [[nodiscard]] QVariantMap input() const { return m_input; }
    void setInput(const QVariantMap &input);
    [[nodiscard]] QVariantList rows() const;

    [[nodiscard]] static Record shownRecord(const Record &input);
    [[nodiscard]] static QList<Row> rowsFor(const Record &input);
    [[nodiscard]] static Record fromVariant(const QVariantMap &map);

signals:
    void inputChanged();

private:
    QVariantMap m_input;
};
