#pragma once
// A register's facts as the pages show them, one object per register: the
// page texts and icons, the document types its forms offer, its dashboard
// pages, and (from the core's registerTraits, which documents and printing
// read) its colours and table headings. Each fact is a member here, given
// its value once in registertable.cpp; QML reads the members as constant
// properties (Registers.darta, a controller's `texts`).

#include "dashpage.h"
#include "records/registertraits.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// The register as QML names it: Register.Darta or Register.Chalani.
namespace Register {
Q_NAMESPACE
QML_ELEMENT
enum Kind { Darta, Chalani };
Q_ENUM_NS(Kind)

[[nodiscard]] constexpr RegisterKind toKind(Kind kind)
{
    return kind == Chalani ? RegisterKind::Chalani : RegisterKind::Darta;
}
[[nodiscard]] constexpr Kind of(RegisterKind kind)
{
    return kind == RegisterKind::Chalani ? Chalani : Darta;
}
} // namespace Register

class RegisterTable : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("There are two register tables: Registers.darta and Registers.chalani.")
    Q_PROPERTY(Register::Kind kind READ kind CONSTANT)
    Q_PROPERTY(QColor accent MEMBER accent CONSTANT)
    Q_PROPERTY(QColor accentLight MEMBER accentLight CONSTANT)
    Q_PROPERTY(QStringList documentTypes MEMBER documentTypes CONSTANT)
    Q_PROPERTY(QString numberHeading MEMBER numberHeading CONSTANT)
    Q_PROPERTY(QString counterpartyHeading MEMBER counterpartyHeading CONSTANT)
    Q_PROPERTY(QString dateHeading MEMBER dateHeading CONSTANT)
    Q_PROPERTY(DashPage::Page entryPage MEMBER entryPage CONSTANT)
    Q_PROPERTY(DashPage::Page viewPage MEMBER viewPage CONSTANT)
    Q_PROPERTY(DashPage::Page updatePage MEMBER updatePage CONSTANT)
    // Register view.
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString subtitle MEMBER subtitle CONSTANT)
    Q_PROPERTY(QString viewIcon MEMBER viewIcon CONSTANT)
    Q_PROPERTY(QString searchHint MEMBER searchHint CONSTANT)
    Q_PROPERTY(QString counterpartyPrefix MEMBER counterpartyPrefix CONSTANT)
    // Entry form.
    Q_PROPERTY(QString bannerIcon MEMBER bannerIcon CONSTANT)
    Q_PROPERTY(QString bannerTitle MEMBER bannerTitle CONSTANT)
    Q_PROPERTY(QString bannerSubtitle MEMBER bannerSubtitle CONSTANT)
    Q_PROPERTY(QString bannerButtonLabel MEMBER bannerButtonLabel CONSTANT)
    Q_PROPERTY(QString firstCardHeading MEMBER firstCardHeading CONSTANT)
    Q_PROPERTY(QString secondCardHeading MEMBER secondCardHeading CONSTANT)
    Q_PROPERTY(QString partyPlaceholder MEMBER partyPlaceholder CONSTANT)
    Q_PROPERTY(QString partyIcon MEMBER partyIcon CONSTANT)
    Q_PROPERTY(bool hasReceiverName MEMBER hasReceiverName CONSTANT)
    Q_PROPERTY(bool hasReceipt MEMBER hasReceipt CONSTANT)
    Q_PROPERTY(QString datePlaceholder MEMBER datePlaceholder CONSTANT)
    Q_PROPERTY(QString switchSubtitle MEMBER switchSubtitle CONSTANT)
    Q_PROPERTY(QString saveLabel MEMBER saveLabel CONSTANT)
    Q_PROPERTY(QString successTitle MEMBER successTitle CONSTANT)
    Q_PROPERTY(QString successText MEMBER successText CONSTANT)
    // Update chooser.
    Q_PROPERTY(QString chooserIcon MEMBER chooserIcon CONSTANT)
    Q_PROPERTY(QString chooserTitle MEMBER chooserTitle CONSTANT)
    Q_PROPERTY(QString countSuffix MEMBER countSuffix CONSTANT)
    Q_PROPERTY(QString numberPrefix MEMBER numberPrefix CONSTANT)
    Q_PROPERTY(QString emptyText MEMBER emptyText CONSTANT)
    // Update editor.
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

public:
    // The table of each register; it lives as long as the program.
    [[nodiscard]] static RegisterTable &of(RegisterKind kind);
    [[nodiscard]] static RegisterTable &of(Register::Kind kind)
    {
        return of(Register::toKind(kind));
    }
    // The table of the register a dashboard page belongs to, or null.
    [[nodiscard]] static const RegisterTable *ofPage(DashPage::Page page);

    // What the protocol, documents and printing know of the register.
    const RegisterTraits &traits;

    [[nodiscard]] Register::Kind kind() const { return Register::of(traits.kind); }

    // Taken from traits, as QML reads them.
    QColor accent;      // the register's pages and controls
    QColor accentLight; // where its gradients run to, focus borders, its side-bar entries
    QString numberHeading, counterpartyHeading, dateHeading;

    QStringList documentTypes; // the choices of the forms' type input
    DashPage::Page entryPage, viewPage, updatePage;
    // The names a form's inputs are kept under over a refused session.
    QString entryDraft, editorDraft;

    // Register view.
    QString title, subtitle, viewIcon, searchHint;
    QString emptyWithSearch, emptyWithoutSearch;
    QString counterpartyPrefix; // card line before receiverInfo

    // Entry form.
    QString bannerIcon, bannerTitle, bannerSubtitle, bannerButtonLabel;
    QString firstCardHeading, secondCardHeading;
    QString partyPlaceholder, partyMessage, partyIcon;
    bool hasReceiverName = false;
    bool hasReceipt = false; // a receipt for whoever brought the letter (entry, chooser)
    QString datePlaceholder, dateMessage;
    QString switchSubtitle, saveLabel;
    QString duplicateMessage, createFailureMessage;
    QString successTitle, successText; // successTitle may be empty
    QString savedNumberLabel; // "दर्ता नं.": the number line of the success dialog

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

private:
    explicit RegisterTable(RegisterKind kind);
};

// Texts the pages of both registers (and the account pages) share.
namespace CommonTexts {
inline const QString networkFailed = QStringLiteral("Network connection failed.");
inline const QString firstType = QStringLiteral("पत्र");
// The title of the dialog that picks a record's attachment.
inline const QString attachmentDialogTitle = QStringLiteral("फाइल छान्नुहोस् (Choose a file)");
} // namespace CommonTexts
