#pragma once
// The services the pages use, built once in main.cpp and handed to every
// controller through its `services` property (set from QML:
// `SomeController { services: AppServices }`). QML reaches the one instance
// that main.cpp (or a test runner) provided before the engine starts.

#include "filedialogs.h"
#include "platform/launcher.h"
#include "platform/serveraddress.h"

#include <QJSEngine>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <memory>

class QQmlEngine;

class AppServices : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString serverAddress READ serverAddress NOTIFY serverChanged)
    Q_PROPERTY(QString serverError READ serverError NOTIFY serverChanged)
    Q_PROPERTY(QStringList startupWarnings READ startupWarnings NOTIFY startupWarningsChanged)
    Q_PROPERTY(FileDialogs *fileDialogs READ fileDialogs NOTIFY fileDialogsChanged)
    Q_PROPERTY(QString documentsFolder READ documentsFolder NOTIFY documentsFolderChanged)

public:
    explicit AppServices(QObject *parent = nullptr) : QObject(parent) {}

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
};
