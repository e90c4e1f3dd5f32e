#pragma once
// State and actions of a register view (SeeDartaPage, SeeChalaniPage): the
// load of the register, the search text, the table/cards choice and what the
// content area shows. The two pages share this class; `isChalani` picks the
// register's table of differences. Only the newest load's outcome is shown.

#include "listload.h"
#include "registermodel.h"
#include "registertable.h"
#include "views/registerview.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>
#include <qcorotask.h>

#include "appservices.h"

class RegisterViewController : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(AppServices *services READ services WRITE setServices NOTIFY servicesChanged)
    Q_PROPERTY(bool isChalani READ isChalani WRITE setIsChalani NOTIFY registerChanged)
    Q_PROPERTY(RegisterTable texts READ texts NOTIFY registerChanged)
    Q_PROPERTY(QColor colour READ colour NOTIFY registerChanged)
    Q_PROPERTY(QColor colourLight READ colourLight NOTIFY registerChanged)
    Q_PROPERTY(QString _searchQuery READ searchQuery WRITE setSearchQuery NOTIFY searchQueryChanged)
    Q_PROPERTY(bool _isTableView READ isTableView WRITE setIsTableView NOTIFY isTableViewChanged)
    Q_PROPERTY(ListLoad *load READ load CONSTANT)
    Q_PROPERTY(Content content READ content NOTIFY contentChanged)
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY contentChanged)
    Q_PROPERTY(RegisterModel *model READ model CONSTANT)

public:
    // What the content area shows.
    enum class Content { Spinner, Error, Empty, Table, Cards };
    Q_ENUM(Content)

    explicit RegisterViewController(QObject *parent = nullptr);

    [[nodiscard]] AppServices *services() const { return m_services; }
    void setServices(AppServices *services);
    [[nodiscard]] bool isChalani() const { return m_table->kind == RegisterKind::Chalani; }
    void setIsChalani(bool chalani);
    [[nodiscard]] RegisterTable texts() const { return RegisterTable(*m_table); }
    [[nodiscard]] QColor colour() const { return QColor::fromRgba(m_table->colour); }
    [[nodiscard]] QColor colourLight() const { return QColor::fromRgba(m_table->colourLight); }
    [[nodiscard]] QString searchQuery() const { return m_searchQuery; }
    void setSearchQuery(const QString &query);
    [[nodiscard]] bool isTableView() const { return m_isTableView; }
    void setIsTableView(bool table);
    [[nodiscard]] ListLoad *load() { return &m_load; }
    [[nodiscard]] Content content() const;
    [[nodiscard]] QString emptyMessage() const;
    [[nodiscard]] RegisterModel *model() { return &m_model; }

    // Starts a new load; the previous outcome stays replaced by the spinner
    // until this one ends. Search text and layout are kept.
    Q_INVOKABLE void _refresh();

    // Card grid columns for the grid's own width: 3 above 1000, 2 above 650, else 1.
    Q_INVOKABLE static int gridColumns(qreal width);
    // Card height for a column width (cards are 1.6 times as wide as high).
    Q_INVOKABLE static qreal cardHeight(qreal cardWidth) { return cardWidth / 1.6; }
    // The table is at least the window's width (unzoomed) less 320.
    Q_INVOKABLE static qreal tableWidth(qreal windowWidth, qreal columnsWidth);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void servicesChanged();
    void registerChanged();
    void searchQueryChanged();
    void isTableViewChanged();
    void contentChanged();

private:
    QCoro::Task<> runLoad(ListLoad::Ticket ticket, RegisterKind kind);

    QPointer<AppServices> m_services;
    const RegisterTraits *m_table;
    RegisterModel m_model;
    QString m_searchQuery;
    bool m_isTableView = true;
    ListLoad m_load;
};
