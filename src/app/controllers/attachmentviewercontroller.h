#pragma once
// An attachment reference as the view button and the viewer page show it:
// its display name, whether it is remote and whether it is an image, where
// its image loads from, and opening it with the system's default application.

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <algorithm>

#include "appservices.h"

class AttachmentViewerController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppServices *services READ services WRITE setServices NOTIFY servicesChanged)
    Q_PROPERTY(QString reference READ reference WRITE setReference NOTIFY referenceChanged)
    Q_PROPERTY(bool viewable READ viewable NOTIFY referenceChanged)
    Q_PROPERTY(QString fileName READ fileName NOTIFY referenceChanged)
    Q_PROPERTY(bool isRemote READ isRemote NOTIFY referenceChanged)
    Q_PROPERTY(bool isImage READ isImage NOTIFY referenceChanged)
    Q_PROPERTY(QUrl imageSource READ imageSource NOTIFY referenceChanged)
    Q_PROPERTY(bool showsImage READ showsImage NOTIFY referenceChanged)

public:
    explicit AttachmentViewerController(QObject *parent = nullptr) : QObject(parent) {}

    [[nodiscard]] AppServices *services() const { return m_services; }
    void setServices(AppServices *services);
    [[nodiscard]] QString reference() const { return m_reference; }
    void setReference(const QString &reference);

    // The view button is enabled only for a reference that is not blank.
    [[nodiscard]] bool viewable() const { return !m_reference.trimmed().isEmpty(); }
    [[nodiscard]] QString fileName() const;
    [[nodiscard]] bool isRemote() const;
    [[nodiscard]] bool isImage() const;
    [[nodiscard]] QUrl imageSource() const;
    // The body shows the image itself only when it may be loaded unasked:
    // an image on a share or behind another scheme gets the open button.
    [[nodiscard]] bool showsImage() const { return !imageSource().isEmpty(); }

    // Hands the reference to the launcher. Returns the notice to show when
    // it could not be opened ("फाइल खोल्न सकिएन"), or an empty text.
    Q_INVOKABLE QString openExternal();

    // The viewer's zoom stays between 0.5 and 4.0.
    Q_INVOKABLE static qreal clampZoom(qreal zoom) { return std::clamp(zoom, 0.5, 4.0); }

signals:
    void servicesChanged();
    void referenceChanged();

private:
    QPointer<AppServices> m_services;
    QString m_reference;
};
