/*
 * Answers the viewer's questions about one attachment reference by handing its text to the
 * attachments helpers on each call. Nothing derived is stored, so referenceChanged alone is enough
 * to refresh every property that depends on the reference.
 */
#include "attachmentviewercontroller.h"

#include "appservices.h"
#include "attachments/attachment.h"

void AttachmentViewerController::setServices(AppServices *services)
{
    if (m_services == services) return;
    m_services = services;
    emit servicesChanged();
}

void AttachmentViewerController::setReference(const QString &reference)
{
    if (m_reference == reference) return;
    m_reference = reference;
    emit referenceChanged();
}

QString AttachmentViewerController::fileName() const
{
    return attachments::shownFileName(m_reference);
}

bool AttachmentViewerController::isRemote() const
{
    return attachments::isRemote(m_reference);
}

bool AttachmentViewerController::isImage() const
{
    return attachments::isImage(m_reference);
}

QUrl AttachmentViewerController::imageSource() const
{
    // The empty URL for anything but an image also makes showsImage() false.
    return isImage() ? attachments::imageSource(m_reference) : QUrl();
}

QString AttachmentViewerController::openExternal()
{
    // m_services becomes null when the services are destroyed; the failure notice is then
    // returned.
    Launcher *launcher = m_services ? m_services->launcher() : nullptr;
    if (launcher && attachments::openExternal(*launcher, m_reference)) return {};
    return attachments::openFailedMessage;
}
