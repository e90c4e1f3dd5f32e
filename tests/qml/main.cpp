// Runner for the Qt Quick tests: the client's QML module plus the services
// singleton that main.cpp would register.
#include "appservices.h"

#include <QQmlEngine>
#include <QQuickStyle>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

Q_IMPORT_QML_PLUGIN(DartaChalaniPlugin)

class Setup : public QObject
{
    Q_OBJECT
public slots:
    void applicationAvailable() { QQuickStyle::setStyle(QStringLiteral("Material")); }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        auto *services = new AppServices(engine);
        services->setServer(ServerAddress::parse(QStringLiteral("http://127.0.0.1:9")));
        AppServices::provide(services);
    }
};

QUICK_TEST_MAIN_WITH_SETUP(qml_tests, Setup)

#include "main.moc"
