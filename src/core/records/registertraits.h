#pragma once
// What differs between the two registers (incoming Darta, outgoing Chalani),
// in one table per register: what the client sends and keeps (paths, cache
// key, number key, failure messages), the colours that tell the register
// apart, and the texts of its pages (register view, entry form, update
// chooser and editor). The pages and controllers are shared and pick their
// table by kind; the app shows a table to QML as typed properties.

#include "protocol/registerkind.h"
#include "records/recordlist.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace views {
// When a value counts as empty for display.
enum class Emptiness {
    Untrimmed, // its text is empty (a text of blanks is shown as those blanks)
    Trimmed,   // its text is empty after trimming (a text of blanks is "N/A")
};
} // namespace views

struct RegisterTraits
{
    RegisterKind kind;

    // The server protocol and the cache.
    const char *pathSegment;  // "dartas"
    const char *listPath;     // "/dartas"
    const char *cacheKey;     // "cached_dartas"
    const char *numberKey;    // "dartaNumber"
    const char *loadFailed;   // "Failed to load darta records."
    const char *createFailed; // "Failed to create darta record."
    RecordList::Field numberField;
    quint32 colour;      // ARGB: the register's pages and controls; it tells the register
    quint32 colourLight; // ARGB: where its gradients run to, focus borders
    QStringList documentTypes;

    // Register view.
    QString title, subtitle, searchHint;
    QString emptyWithSearch, emptyWithoutSearch;
    QString counterpartyPrefix;  // card line before receiverInfo
    QString numberHeading;       // table column 1
    QString counterpartyHeading; // table column 3
    QString dateHeading;         // table column 4
    views::Emptiness emptiness;

    // Entry form.
    QString bannerIcon, bannerTitle, bannerSubtitle, bannerButtonLabel;
    QString firstCardHeading, secondCardHeading;
    QString partyPlaceholder, partyMessage, partyIcon;
    bool hasReceiverName;
    QString datePlaceholder, dateMessage;
    QString switchSubtitle, saveLabel;
    QString duplicateMessage, createFailureMessage;
    QString successTitle, successText; // successTitle may be empty
    QString savedNumberLabel; // "दर्ता नं.": the number line of the success dialog
    int registerViewPage;     // dashboard page of the register view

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
};

[[nodiscard]] const RegisterTraits &registerTraits(RegisterKind kind);

// Texts both registers share.
namespace CommonTexts {
inline const QString networkFailed = QStringLiteral("Network connection failed.");
inline const QString firstType = QStringLiteral("पत्र");
// The title of the dialog that picks a record's attachment.
inline const QString attachmentDialogTitle = QStringLiteral("फाइल छान्नुहोस् (Choose a file)");
} // namespace CommonTexts
