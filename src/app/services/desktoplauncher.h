#pragma once
// The real launcher: QDesktopServices::openUrl (ShellExecute on Windows,
// xdg-open on Linux). No shell command line is ever built.

#include "platform/launcher.h"

class DesktopLauncher : public Launcher
{
public:
    bool openUrl(const QUrl &url) override;
};
