/*
 * Gives QML a view of one register's table by forwarding property reads through a single pointer
 * to a RegisterTraits. A constructor picks the table, by kind or by reference, and the getters
 * then read from it at the moment of the call, so nothing is cached here. Copies of the gadget
 * point at the same table. To switch registers, a holder hands out a new gadget, as
 * RegisterViewController does with its texts property and registerChanged signal.
 */
#pragma once
// A register's table (registerTraits) as QML reads it: typed, read-only
// properties over the core's table, which stays the only copy; the gadget
// itself is one pointer, cheap to hand out by value.

#include "records/registertraits.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// To expose another field of the table, add both a Q_PROPERTY above and a getter below; the READ
// name must match the getter or the generated code will not compile. The class has no setters, so
// QML cannot change the core's table through it.
class RegisterTable
{
    // A gadget has no signals, so its properties cannot announce a change and are marked CONSTANT.
    // That holds because m_traits is set in the constructor and no method points it elsewhere. A
    // binding moves to the other register when the property that supplies the gadget notifies.
    Q_GADGET
    QML_VALUE_TYPE(registerTable)
    Q_PROPERTY(QColor accent READ accent CONSTANT)
    Q_PROPERTY(QColor accentLight READ accentLight CONSTANT)
    Q_PROPERTY(QStringList documentTypes READ documentTypes CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
    Q_PROPERTY(QString searchHint READ searchHint CONSTANT)
    Q_PROPERTY(QString counterpartyPrefix READ counterpartyPrefix CONSTANT)
    Q_PROPERTY(QString numberHeading READ numberHeading CONSTANT)
    Q_PROPERTY(QString counterpartyHeading READ counterpartyHeading CONSTANT)
    Q_PROPERTY(QString dateHeading READ dateHeading CONSTANT)
    Q_PROPERTY(QString bannerIcon READ bannerIcon CONSTANT)
    Q_PROPERTY(QString bannerTitle READ bannerTitle CONSTANT)
    Q_PROPERTY(QString bannerSubtitle READ bannerSubtitle CONSTANT)
    Q_PROPERTY(QString bannerButtonLabel READ bannerButtonLabel CONSTANT)
    Q_PROPERTY(QString firstCardHeading READ firstCardHeading CONSTANT)
    Q_PROPERTY(QString secondCardHeading READ secondCardHeading CONSTANT)
    Q_PROPERTY(QString partyPlaceholder READ partyPlaceholder CONSTANT)
    Q_PROPERTY(QString partyIcon READ partyIcon CONSTANT)
    Q_PROPERTY(bool hasReceiverName READ hasReceiverName CONSTANT)
    Q_PROPERTY(QString datePlaceholder READ datePlaceholder CONSTANT)
    Q_PROPERTY(QString switchSubtitle READ switchSubtitle CONSTANT)
    Q_PROPERTY(QString saveLabel READ saveLabel CONSTANT)
    Q_PROPERTY(QString successTitle READ successTitle CONSTANT)
    Q_PROPERTY(QString successText READ successText CONSTANT)
    Q_PROPERTY(int registerViewPage READ registerViewPage CONSTANT)
    Q_PROPERTY(QString chooserIcon READ chooserIcon CONSTANT)
    Q_PROPERTY(QString chooserTitle READ chooserTitle CONSTANT)
    Q_PROPERTY(QString countSuffix READ countSuffix CONSTANT)
    Q_PROPERTY(QString numberPrefix READ numberPrefix CONSTANT)
    Q_PROPERTY(QString emptyText READ emptyText CONSTANT)
    Q_PROPERTY(QString editorTitle READ editorTitle CONSTANT)
    Q_PROPERTY(QString stripIcon READ stripIcon CONSTANT)
    Q_PROPERTY(QString stripPrefix READ stripPrefix CONSTANT)
    Q_PROPERTY(QString dateLabel READ dateLabel CONSTANT)
    Q_PROPERTY(QString partyLabel READ partyLabel CONSTANT)
    Q_PROPERTY(QString subjectLabel READ subjectLabel CONSTANT)
    Q_PROPERTY(QString typeLabel READ typeLabel CONSTANT)
    Q_PROPERTY(QString receiverLabel READ receiverLabel CONSTANT)
    Q_PROPERTY(QString remarksLabel READ remarksLabel CONSTANT)
    Q_PROPERTY(QString switchTitle READ switchTitle CONSTANT)
    Q_PROPERTY(QString attachmentEmptyText READ attachmentEmptyText CONSTANT)
    Q_PROPERTY(QString letterLabel READ letterLabel CONSTANT)
    Q_PROPERTY(QString letterBusyLabel READ letterBusyLabel CONSTANT)
    Q_PROPERTY(QString updateLabel READ updateLabel CONSTANT)
    Q_PROPERTY(QString saveDialogTitle READ saveDialogTitle CONSTANT)
    Q_PROPERTY(bool isChalani READ isChalani CONSTANT)

public:
    // A value type needs a default state, and this one points at the Darta table rather than at
    // null, so the getters can dereference m_traits without a check.
    RegisterTable() : m_traits(&registerTraits(RegisterKind::Darta)) {}
    explicit RegisterTable(RegisterKind kind) : m_traits(&registerTraits(kind)) {}
    // Keeps the address of the argument, not a copy. The table must outlive this gadget and its
    // copies, so pass a reference obtained from registerTraits(), not a temporary.
    explicit RegisterTable(const RegisterTraits &traits) : m_traits(&traits) {}

    // Derived from the table's own kind, so it cannot disagree with the texts and colours read
    // beside it.
    [[nodiscard]] bool isChalani() const { return m_traits->kind == RegisterKind::Chalani; }

    // fromRgba() takes the alpha from the top byte, which the plain QColor(QRgb) constructor
    // ignores. A value of 0xFFFF0000 is opaque red, 0x80FF0000 is about half transparent, and
    // 0x00FF0000 would not be visible, so colours in the table must carry their alpha.
    [[nodiscard]] QColor accent() const { return QColor::fromRgba(m_traits->colour); }
    [[nodiscard]] QColor accentLight() const { return QColor::fromRgba(m_traits->colourLight); }
    // Returned by value, so a change QML makes to the list it receives stays in that copy and does
    // not reach the table.
    [[nodiscard]] QStringList documentTypes() const { return m_traits->documentTypes; }
    [[nodiscard]] QString title() const { return m_traits->title; }
    [[nodiscard]] QString subtitle() const { return m_traits->subtitle; }
    [[nodiscard]] QString searchHint() const { return m_traits->searchHint; }
    [[nodiscard]] QString counterpartyPrefix() const { return m_traits->counterpartyPrefix; }
    [[nodiscard]] QString numberHeading() const { return m_traits->numberHeading; }
    [[nodiscard]] QString counterpartyHeading() const { return m_traits->counterpartyHeading; }
    [[nodiscard]] QString dateHeading() const { return m_traits->dateHeading; }
    [[nodiscard]] QString bannerIcon() const { return m_traits->bannerIcon; }
    [[nodiscard]] QString bannerTitle() const { return m_traits->bannerTitle; }
    [[nodiscard]] QString bannerSubtitle() const { return m_traits->bannerSubtitle; }
    [[nodiscard]] QString bannerButtonLabel() const { return m_traits->bannerButtonLabel; }
    [[nodiscard]] QString firstCardHeading() const { return m_traits->firstCardHeading; }
    [[nodiscard]] QString secondCardHeading() const { return m_traits->secondCardHeading; }
    [[nodiscard]] QString partyPlaceholder() const { return m_traits->partyPlaceholder; }
    [[nodiscard]] QString partyIcon() const { return m_traits->partyIcon; }
    // A switch rather than a text: it differs from its neighbours in that QML can branch on it
    // without asking which register it has.
    [[nodiscard]] bool hasReceiverName() const { return m_traits->hasReceiverName; }
    [[nodiscard]] QString datePlaceholder() const { return m_traits->datePlaceholder; }
    [[nodiscard]] QString switchSubtitle() const { return m_traits->switchSubtitle; }
    [[nodiscard]] QString saveLabel() const { return m_traits->saveLabel; }
    [[nodiscard]] QString successTitle() const { return m_traits->successTitle; }
    [[nodiscard]] QString successText() const { return m_traits->successText; }
    [[nodiscard]] int registerViewPage() const { return m_traits->registerViewPage; }
    [[nodiscard]] QString chooserIcon() const { return m_traits->chooserIcon; }
    [[nodiscard]] QString chooserTitle() const { return m_traits->chooserTitle; }
    [[nodiscard]] QString countSuffix() const { return m_traits->countSuffix; }
    [[nodiscard]] QString numberPrefix() const { return m_traits->numberPrefix; }
    // RegisterViewController::emptyMessage() does not use this text; it chooses between the
    // table's emptyWithoutSearch and emptyWithSearch. Changing this field therefore leaves the
    // register view's empty message as it was.
    [[nodiscard]] QString emptyText() const { return m_traits->emptyText; }
    [[nodiscard]] QString editorTitle() const { return m_traits->editorTitle; }
    [[nodiscard]] QString stripIcon() const { return m_traits->stripIcon; }
    [[nodiscard]] QString stripPrefix() const { return m_traits->stripPrefix; }
    [[nodiscard]] QString dateLabel() const { return m_traits->dateLabel; }
    [[nodiscard]] QString partyLabel() const { return m_traits->partyLabel; }
    [[nodiscard]] QString subjectLabel() const { return m_traits->subjectLabel; }
    [[nodiscard]] QString typeLabel() const { return m_traits->typeLabel; }
    [[nodiscard]] QString receiverLabel() const { return m_traits->receiverLabel; }
    [[nodiscard]] QString remarksLabel() const { return m_traits->remarksLabel; }
    [[nodiscard]] QString switchTitle() const { return m_traits->switchTitle; }
    [[nodiscard]] QString attachmentEmptyText() const { return m_traits->attachmentEmptyText; }
    [[nodiscard]] QString letterLabel() const { return m_traits->letterLabel; }
    [[nodiscard]] QString letterBusyLabel() const { return m_traits->letterBusyLabel; }
    [[nodiscard]] QString updateLabel() const { return m_traits->updateLabel; }
    [[nodiscard]] QString saveDialogTitle() const { return m_traits->saveDialogTitle; }

private:
    // Not owned and not deleted here. It is non-null in every constructor, and the implicit copy
    // and assignment copy just the pointer, so two gadgets for the same register share one table.
    const RegisterTraits *m_traits;
};
