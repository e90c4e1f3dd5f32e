#pragma once
// What differs between the Darta and the Chalani pages of entry and
// correction: their texts, document types and messages, beside the
// register's own traits (number key, colours: registerTraits). One table per
// register; the pages and controllers are shared and pick their table by
// kind. QML reads a table's members as typed properties.

#include "backend/darta_chalani/registryservice.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

struct RegisterTable
{
    Q_GADGET
    QML_VALUE_TYPE(registerTable)
    Q_PROPERTY(QColor accent MEMBER accent CONSTANT)
    Q_PROPERTY(QColor accentLight MEMBER accentLight CONSTANT)
    Q_PROPERTY(QStringList documentTypes MEMBER documentTypes CONSTANT)
    Q_PROPERTY(QString bannerIcon MEMBER bannerIcon CONSTANT)
    Q_PROPERTY(QString bannerTitle MEMBER bannerTitle CONSTANT)
    Q_PROPERTY(QString bannerSubtitle MEMBER bannerSubtitle CONSTANT)
    Q_PROPERTY(QString bannerButtonLabel MEMBER bannerButtonLabel CONSTANT)
    Q_PROPERTY(QString firstCardHeading MEMBER firstCardHeading CONSTANT)
    Q_PROPERTY(QString secondCardHeading MEMBER secondCardHeading CONSTANT)
    Q_PROPERTY(QString partyPlaceholder MEMBER partyPlaceholder CONSTANT)
    Q_PROPERTY(QString partyIcon MEMBER partyIcon CONSTANT)
    Q_PROPERTY(bool hasReceiverName MEMBER hasReceiverName CONSTANT)
    Q_PROPERTY(QString datePlaceholder MEMBER datePlaceholder CONSTANT)
    Q_PROPERTY(QString switchSubtitle MEMBER switchSubtitle CONSTANT)
    Q_PROPERTY(QString saveLabel MEMBER saveLabel CONSTANT)
    Q_PROPERTY(QString successTitle MEMBER successTitle CONSTANT)
    Q_PROPERTY(QString successText MEMBER successText CONSTANT)
    Q_PROPERTY(int registerViewPage MEMBER registerViewPage CONSTANT)
    Q_PROPERTY(QString chooserIcon MEMBER chooserIcon CONSTANT)
    Q_PROPERTY(QString chooserTitle MEMBER chooserTitle CONSTANT)
    Q_PROPERTY(QString countSuffix MEMBER countSuffix CONSTANT)
    Q_PROPERTY(QString numberPrefix MEMBER numberPrefix CONSTANT)
    Q_PROPERTY(QString emptyText MEMBER emptyText CONSTANT)
    Q_PROPERTY(QString editorTitle MEMBER editorTitle CONSTANT)
    Q_PROPERTY(QString stripIcon MEMBER stripIcon CONSTANT)
    Q_PROPERTY(QString stripPrefix MEMBER stripPrefix CONSTANT)
    Q_PROPERTY(QString dateLabel MEMBER dateLabel CONSTANT)
    Q_PROPERTY(QString partyLabel MEMBER partyLabel CONSTANT)
    Q_PROPERTY(QString subjectLabel MEMBER subjectLabel CONSTANT)
    Q_PROPERTY(QString typeLabel MEMBER typeLabel CONSTANT)
    Q_PROPERTY(QString receiverLabel MEMBER receiverLabel CONSTANT)
    Q_PROPERTY(QString remarksLabel MEMBER remarksLabel CONSTANT)
    Q_PROPERTY(QString switchTitle MEMBER switchTitle CONSTANT)
    Q_PROPERTY(QString attachmentEmptyText MEMBER attachmentEmptyText CONSTANT)
    Q_PROPERTY(QString letterLabel MEMBER letterLabel CONSTANT)
    Q_PROPERTY(QString letterBusyLabel MEMBER letterBusyLabel CONSTANT)
    Q_PROPERTY(QString updateLabel MEMBER updateLabel CONSTANT)
    Q_PROPERTY(QString saveDialogTitle MEMBER saveDialogTitle CONSTANT)
    Q_PROPERTY(bool isChalani READ isChalani CONSTANT)

public:
    RegisterKind kind = RegisterKind::Darta;
    QColor accent;      // the register's colour: icons, switch, view button, gradient start
    QColor accentLight; // gradient end, focus border
    const char *numberKey = "";
    QStringList documentTypes;

    // Entry form.
    QString bannerIcon, bannerTitle, bannerSubtitle, bannerButtonLabel;
    QString firstCardHeading, secondCardHeading;
    QString partyPlaceholder, partyMessage, partyIcon;
    bool hasReceiverName = false;
    QString datePlaceholder, dateMessage;
    QString switchSubtitle, saveLabel;
    QString duplicateMessage, createFailureMessage;
    QString successTitle, successText; // successTitle may be empty
    QString savedNumberLabel; // "दर्ता नं.": the number line of the success dialog
    int registerViewPage = 0; // dashboard page of the register view

    // Update chooser.
    QString chooserIcon, chooserTitle, countSuffix, numberPrefix, emptyText;

    // Update editor.
    QString editorTitle; // top bar title; empty: no top bar
    QString stripIcon, stripPrefix;
    QString dateLabel, partyLabel, subjectLabel, typeLabel, receiverLabel, remarksLabel;
    QString switchTitle, attachmentEmptyText;
    QString letterLabel, letterBusyLabel, updateLabel;
    QString updateSuccess, updateFailureMessage;
    QString saveDialogTitle;

    [[nodiscard]] static const RegisterTable &darta();
    [[nodiscard]] static const RegisterTable &chalani();
    [[nodiscard]] static const RegisterTable &of(RegisterKind kind)
    {
        return kind == RegisterKind::Chalani ? chalani() : darta();
    }
    [[nodiscard]] bool isChalani() const { return kind == RegisterKind::Chalani; }
};

// Texts both registers share.
namespace CommonTexts {
inline const QString networkFailed = QStringLiteral("Network connection failed.");
inline const QString firstType = QStringLiteral("पत्र");
} // namespace CommonTexts
