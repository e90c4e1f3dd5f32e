#pragma once
// The two registers' tables as QML sees them (the singleton "Registers"):
// typed properties of RegisterTable, the register colours among them, so
// that QML writes no register colour of its own.

#include "registertable.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class Registers : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(RegisterTable darta READ darta CONSTANT)
    Q_PROPERTY(RegisterTable chalani READ chalani CONSTANT)

public:
    explicit Registers(QObject *parent = nullptr) : QObject(parent) {}

    [[nodiscard]] RegisterTable darta() const { return RegisterTable(RegisterKind::Darta); }
    [[nodiscard]] RegisterTable chalani() const { return RegisterTable(RegisterKind::Chalani); }
    // The table of the register QML names by its `isChalani` flag.
    Q_INVOKABLE RegisterTable of(bool isChalani) const
    {
        return RegisterTable(isChalani ? RegisterKind::Chalani : RegisterKind::Darta);
    }
};
