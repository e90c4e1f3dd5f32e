#pragma once
// The home overview's counts: Darta, then Chalani, fetched one after the
// other. A failure is silent and keeps the previous counts.

#include "dashpage.h"
#include "listload.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <qcorotask.h>

class AppServices;
Q_MOC_INCLUDE("appservices.h")

class HomeController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppServices *services READ services WRITE setServices NOTIFY servicesChanged)
    Q_PROPERTY(int dartaCount READ dartaCount NOTIFY countsChanged)
    Q_PROPERTY(int chalaniCount READ chalaniCount NOTIFY countsChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY countsChanged)
    // What the two count cards show: the count in ASCII digits, "..." while loading.
    Q_PROPERTY(QString dartaValue READ dartaValue NOTIFY countsChanged)
    Q_PROPERTY(QString chalaniValue READ chalaniValue NOTIFY countsChanged)
    // The ten shortcut cards in reading order: [{title, subtitle, icon, tone,
    // accent, target}] (target: a DashPage; tone: the icon's colour by its
    // name in the theme, or empty where it takes accent, the light colour of
    // the target's register).
    Q_PROPERTY(QVariantList shortcuts READ shortcuts CONSTANT)

public:
    explicit HomeController(QObject *parent = nullptr);

    [[nodiscard]] AppServices *services() const { return m_services; }
    void setServices(AppServices *services);
    [[nodiscard]] int dartaCount() const { return m_darta; }
    [[nodiscard]] int chalaniCount() const { return m_chalani; }
    [[nodiscard]] bool loading() const { return m_load.state() == ListLoad::State::Loading; }
    [[nodiscard]] QString dartaValue() const { return valueText(m_darta, loading()); }
    [[nodiscard]] QString chalaniValue() const { return valueText(m_chalani, loading()); }

    [[nodiscard]] static QString valueText(int count, bool loading);

    struct Shortcut
    {
        QString title;
        QString subtitle;
        const char *icon; // Material icon name
        // The icon's colour by its name in the theme (WidgetThemes.tone);
        // null: the light colour of the target's register. Its square is the
        // same colour, faint.
        const char *tone;
        DashPage::Page target;
    };
    [[nodiscard]] static const QList<Shortcut> &shortcutTable();
    [[nodiscard]] QVariantList shortcuts() const;
    // Three columns when the grid has more than 900 logical pixels, else two.
    Q_INVOKABLE static int gridColumns(double availableWidth);

    // Runs once when the services are set, and again on "Live Refresh".
    // Runs may overlap: the newest one's outcome is shown.
    Q_INVOKABLE void fetchCounts();

signals:
    void servicesChanged();
    void countsChanged();

private:
    QCoro::Task<> loadCounts(ListLoad::Ticket ticket);

    QPointer<AppServices> m_services;
    int m_darta = 0;
    int m_chalani = 0;
    ListLoad m_load;
    QMetaObject::Connection m_listChanged;
};
