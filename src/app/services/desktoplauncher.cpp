/*
 * Passes a valid URL to the system's handler; an invalid one returns false.
 */
#include "desktoplauncher.h"

#include <QDesktopServices>

bool DesktopLauncher::openUrl(const QUrl &url)
{
    return url.isValid() && QDesktopServices::openUrl(url);
}
