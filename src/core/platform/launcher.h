#pragma once
// The system's URL and file launcher: a web address goes to the default
// browser, a file URI to the application registered for the file's type.
// The product uses the desktop's launcher (DesktopLauncher in the client);
// tests record what would have been opened.

#include <QUrl>

class Launcher
{
public:
    virtual ~Launcher() = default;
    // True when the system accepted the address.
    virtual bool openUrl(const QUrl &url) = 0;
};
