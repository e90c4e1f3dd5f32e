#pragma once
// A launcher for tests: remembers every address it was asked to open and
// answers with `answer`.

#include "platform/launcher.h"

#include <QList>

class RecordingLauncher : public Launcher
{
public:
    bool openUrl(const QUrl &url) override
    {
        opened.append(url);
        return answer;
    }
    QList<QUrl> opened;
    bool answer = true;
};
