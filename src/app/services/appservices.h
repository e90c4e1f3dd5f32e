#pragma once
// The services the pages use, built once in main.cpp and handed to every
// controller through its `services` property (set from QML:
// `SomeController { services: AppServices }`). QML reaches the one instance
// that main.cpp (or a test runner) provided before the engine starts.

#include "backend/auth/accountservice.h"
#include "backend/auth/authservice.h"
#include "backend/registers/registryservice.h"
#include "backend/servicecontext.h"
#include "backend/uploads/uploadservice.h"
#include "filedialogs.h"
#include "platform/launcher.h"
#include "platform/preferencesstore.h"
#include "platform/securestore.h"
#include "platform/serveraddress.h"
#include "registerlists.h"
#include "servercapabilities.h"
#include "sessionguard.h"

#include <QJSEngine>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>
#include <memory>

class QQmlEngine;

class AppServices : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString serverAddress READ serverAddress NOTIFY serverChanged)
    Q_PROPERTY(QString serverError READ serverError NOTIFY serverChanged)
    Q_PROPERTY(QStringList startupWarnings READ startupWarnings NOTIFY startupWarningsChanged)
    Q_PROPERTY(FileDialogs *fileDialogs READ fileDialogs NOTIFY fileDialogsChanged)
    Q_PROPERTY(QString documentsFolder READ documentsFolder NOTIFY documentsFolderChanged)
    Q_PROPERTY(ServerCapabilities *capabilities READ capabilities CONSTANT)
    Q_PROPERTY(SessionGuard *session READ session CONSTANT)
    Q_PROPERTY(RegisterLists *lists READ lists CONSTANT)

public:
    explicit AppServices(QObject *parent = nullptr)
        : QObject(parent), m_lists(new RegisterLists([this] { return serviceContext(); }, this)),
          m_capabilities(new ServerCapabilities([this] { return serviceContext(); }, this)),
          m_session(new SessionGuard([this] { return serviceContext(); }, this))
    {
        m_lists->setCapabilities(m_capabilities);
        m_lists->setCopyStore([this] {
            (void)preferences(); // made when none was registered
            return m_preferences;
        });
    }

    // The instance QML sees; set once at start-up, before the QML engine loads.
    static void provide(AppServices *services) { provided() = services; }
    static AppServices *create(QQmlEngine *, QJSEngine *)
    {
        AppServices *s = provided();
        if (!s) s = new AppServices; // a bare set of services, for tools that load QML alone
        QJSEngine::setObjectOwnership(s, QJSEngine::CppOwnership);
        return s;
    }

    [[nodiscard]] const ServerAddress &server() const { return m_server; }
    [[nodiscard]] QString serverAddress() const
    {
        return m_server.ok() ? m_server.text() : QString();
    }
    [[nodiscard]] QString serverError() const { return m_server.error; }
    void setServer(const ServerAddress &server)
    {
        m_server = server;
        emit serverChanged();
    }

    [[nodiscard]] QStringList startupWarnings() const { return m_warnings; }
    void addStartupWarning(const QString &text)
    {
        m_warnings.append(text);
        emit startupWarningsChanged();
    }

    // The open-file and save-file dialogs; null until registered.
    [[nodiscard]] FileDialogs *fileDialogs() const { return m_fileDialogs; }
    void setFileDialogs(FileDialogs *dialogs)
    {
        if (m_fileDialogs == dialogs) return;
        m_fileDialogs = dialogs;
        emit fileDialogsChanged();
    }

    // The user's documents folder (generated letters are written there).
    [[nodiscard]] QString documentsFolder() const { return m_documentsFolder; }
    void setDocumentsFolder(const QString &folder)
    {
        if (m_documentsFolder == folder) return;
        m_documentsFolder = folder;
        emit documentsFolderChanged();
    }

    // Opens files and web addresses with the system's default application.
    [[nodiscard]] Launcher *launcher() const { return m_launcher.get(); }
    void setLauncher(std::shared_ptr<Launcher> launcher) { m_launcher = std::move(launcher); }

    // The one network manager of the client (its own redirect, cookie and
    // timeout rules are set per request by HttpClient).
    [[nodiscard]] QNetworkAccessManager *network()
    {
        if (!m_network) m_network = new QNetworkAccessManager(this);
        return m_network;
    }
    // The session store; a memory store until one is registered.
    [[nodiscard]] SecureStore *secureStore()
    {
        if (!m_secureStore) m_secureStore = std::make_shared<MemorySecureStore>();
        return m_secureStore.get();
    }
    void setSecureStore(std::shared_ptr<SecureStore> store) { m_secureStore = std::move(store); }
    // The preferences (register caches); a memory store until one is registered.
    [[nodiscard]] PreferencesStore *preferences()
    {
        if (!m_preferences) m_preferences = std::make_shared<MemoryPreferencesStore>();
        return m_preferences.get();
    }
    void setPreferences(std::shared_ptr<PreferencesStore> store)
    {
        m_preferences = std::move(store);
    }
    // What a service is made from; services are cheap, make one per use.
    [[nodiscard]] ServiceContext serviceContext()
    {
        QPointer<RegisterLists> lists = m_lists;
        QPointer<SessionGuard> session = m_session;
        return ServiceContext{network(),
                              secureStore(),
                              preferences(),
                              m_server,
                              m_inactivityTimeoutMs,
                              [lists](RegisterKind kind) {
                                  if (lists) lists->markStale(kind);
                              },
                              [session](const QString &token) {
                                  if (session) session->reject(token);
                              },
                              [lists](RegisterKind kind, const QString &idText, const Record &sent,
                                      const Record &returned) {
                                  if (lists) lists->recordSaved(kind, idText, sent, returned);
                              }};
    }
    [[nodiscard]] AuthService authService() { return AuthService(serviceContext()); }
    [[nodiscard]] RegistryService registryService() { return RegistryService(serviceContext()); }
    [[nodiscard]] AccountService accountService() { return AccountService(serviceContext()); }
    // Tests shorten the request inactivity limit.
    void setInactivityTimeoutMs(int ms) { m_inactivityTimeoutMs = ms; }
    // Each register's list as the pages share it.
    [[nodiscard]] RegisterLists &registerLists() { return *m_lists; }
    [[nodiscard]] RegisterLists *lists() const { return m_lists; }
    // What the server offers beyond the registers.
    [[nodiscard]] ServerCapabilities *capabilities() const { return m_capabilities; }
    // The server refusing the session, and the forms kept across it.
    [[nodiscard]] SessionGuard *session() const { return m_session; }
    // The uploads of this run, so that saving again never sends a file twice.
    [[nodiscard]] std::shared_ptr<UploadSession> uploadSession() { return m_uploads; }

signals:
    void serverChanged();
    void fileDialogsChanged();
    void documentsFolderChanged();
    void startupWarningsChanged();

private:
    static QPointer<AppServices> &provided()
    {
        static QPointer<AppServices> p;
        return p;
    }
    ServerAddress m_server;
    std::shared_ptr<Launcher> m_launcher;
    QStringList m_warnings;
    QPointer<FileDialogs> m_fileDialogs;
    QString m_documentsFolder;
    QNetworkAccessManager *m_network = nullptr;
    std::shared_ptr<SecureStore> m_secureStore;
    std::shared_ptr<PreferencesStore> m_preferences;
    int m_inactivityTimeoutMs = 60000;
    std::shared_ptr<UploadSession> m_uploads = std::make_shared<UploadSession>();
    RegisterLists *m_lists;             // a child: it goes with the services
    ServerCapabilities *m_capabilities; // a child too
    SessionGuard *m_session;            // a child too
};

// The QML singleton "AppServices". Qt 6.4 constructs a default-constructible
// singleton itself and never calls its create(); registered through this
// wrapper, QML gets the instance main.cpp (or a test) provided.
struct AppServicesForeign
{
    Q_GADGET
    QML_FOREIGN(AppServices)
    QML_NAMED_ELEMENT(AppServices)
    QML_SINGLETON
public:
    static AppServices *create(QQmlEngine *engine, QJSEngine *js)
    {
        return AppServices::create(engine, js);
    }
};
