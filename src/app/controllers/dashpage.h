#pragma once
// The dashboard's pages, by the place each has in the content area and the
// side bar: QML and C++ name a page by these values (DashPage.Home, ...).

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace DashPage {
Q_NAMESPACE
QML_ELEMENT
enum Page {
    Home,
    CreateDarta,
    DartaRecords,
    UpdateDarta,
    CreateChalani,
    ChalaniRecords,
    UpdateChalani,
    UploadedFiles,
    ExcelExport,
    WordModel,
    Profile,
    // Made only for an administrator on a server that offers users.
    Users,
};
Q_ENUM_NS(Page)

// The pages every signed-in user has: Home to Profile.
inline constexpr int kCommonCount = Users;
inline constexpr int kCount = Users + 1;
} // namespace DashPage
