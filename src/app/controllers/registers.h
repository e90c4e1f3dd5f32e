#pragma once
// The two registers' tables as QML sees them (the singleton "Registers"),
// the register colours among them, so that QML writes no register fact of
// its own.

#include "registertable.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class Registers : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(RegisterTable *darta READ darta CONSTANT)
    Q_PROPERTY(RegisterTable *chalani READ chalani CONSTANT)

public:
    explicit Registers(QObject *parent = nullptr) : QObject(parent) {}

    [[nodiscard]] static RegisterTable *darta() { return &RegisterTable::of(RegisterKind::Darta); }
    [[nodiscard]] static RegisterTable *chalani()
    {
        return &RegisterTable::of(RegisterKind::Chalani);
    }
    // The table of a register (Register.Darta or Register.Chalani).
    Q_INVOKABLE static RegisterTable *table(Register::Kind kind)
    {
        return &RegisterTable::of(kind);
    }
};
