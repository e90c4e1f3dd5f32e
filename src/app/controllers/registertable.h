#pragma once
// What differs between the Darta and the Chalani pages of entry and
// correction: the register's colours, its texts, its number key, its document
// types and its messages. One table per register; the pages and controllers
// are shared and pick their table by `isChalani`.

#include <QColor>
#include <QString>
#include <QStringList>
#include <QVariantMap>

struct RegisterTable
{
    bool isChalani = false;
    QColor accent;      // icons, switch, view button, gradient start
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
    int registerViewPage = 0;          // dashboard page of the register view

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
    [[nodiscard]] static const RegisterTable &of(bool isChalani)
    {
        return isChalani ? chalani() : darta();
    }

    // Every member by name, for the pages' bindings.
    [[nodiscard]] QVariantMap texts() const;
};

// Texts both registers share.
namespace CommonTexts {
inline const QString networkFailed = QStringLiteral("Network connection failed.");
inline const QString firstType = QStringLiteral("पत्र");
} // namespace CommonTexts
