/*
 * Builds the two registers' tables of texts, icons, pages and draft names, and hands them out as
 * objects that live as long as the program. The first call of of() makes both. The constructor
 * takes colours and headings from registerTraits, then lets fillDarta or fillChalani set the rest,
 * so a page can read the same members whichever register it shows. ofPage goes the other way, from
 * a page to the table that names it.
 */
#include "registertable.h"

#include <QJSEngine>

namespace {

// Each register's texts and icons, in the order its pages show them.
void fillDarta(RegisterTable &t)
{
    // These three pages are also what ofPage compares with, so a page must belong to one register
    // only; if both named it, Darta would be found first.
    t.entryPage = DashPage::CreateDarta;
    t.viewPage = DashPage::DartaRecords;
    t.updatePage = DashPage::UpdateDarta;
    // The draft names differ between entry and editor and between the registers, four in all. Two
    // forms sharing a name could not be told apart by it.
    t.entryDraft = QStringLiteral("darta-entry");
    t.editorDraft = QStringLiteral("darta-editor");

    t.title = QStringLiteral("दर्ता अभिलेखहरू (View Darta Records)");
    t.subtitle = QStringLiteral("कार्यालयमा प्राप्त भएका सम्पूर्ण दर्ता पत्रहरूको अभिलेख हेर्नुहोस्");
    t.viewIcon = QStringLiteral("assignment");
    t.searchHint = QStringLiteral("दर्ता नम्बर, विषय वा कार्यालय पठाउनेको नामले खोज्नुहोस्...");
    t.emptyWithSearch = QStringLiteral("खोजिएका दर्ता अभिलेख भेटिएन");
    t.emptyWithoutSearch = QStringLiteral("कुनै दर्ता अभिलेख भेटिएन");
    // The blank at the end is part of the text, so that a name can follow directly.
    t.counterpartyPrefix = QStringLiteral("पठाउने: ");
    t.documentTypes = {QStringLiteral("पत्र"),  QStringLiteral("परिपत्र"), QStringLiteral("आदेश"),
                       QStringLiteral("सूचना"), QStringLiteral("टिप्पणी"), QStringLiteral("अन्य")};
    t.bannerIcon = QStringLiteral("move_to_inbox");
    t.bannerTitle = QStringLiteral("नयाँ दर्ता विवरण (Incoming Darta)");
    t.bannerSubtitle = QStringLiteral("कार्यालयमा प्राप्त पत्र-पत्रिका वा कागजातको विवरण प्रविष्ट गर्नुहोस्");
    // Empty here, while Chalani's table has a label for it.
    t.bannerButtonLabel = QString();
    t.firstCardHeading = QStringLiteral("मुख्य विवरणहरू");
    t.secondCardHeading = QStringLiteral("मिती र कागजात संलग्नता");
    t.partyPlaceholder = QStringLiteral("पठाउने कार्यालय वा व्यक्तिको नाम");
    t.partyMessage = QStringLiteral("पठाउने कार्यालयको नाम लेख्नुहोस्");
    t.partyIcon = QStringLiteral("business");
    // Goes with receiverLabel below: this register has a receiver's name and a label for it,
    // Chalani has neither.
    t.hasReceiverName = true;
    t.hasReceipt = true;
    t.datePlaceholder = QStringLiteral("दर्ता मिति (BS)");
    t.dateMessage = QStringLiteral("दर्ता मिति छान्नुहोस्");
    t.switchSubtitle = QStringLiteral("यो दर्ता अभिलेखलाई गोप्य सूचीमा राख्नुहोस्");
    t.saveLabel = QStringLiteral("दर्ता सुरक्षित गर्नुहोस् (Save Darta Record)");
    t.duplicateMessage = QStringLiteral("This darta record already exists.");
    t.createFailureMessage = QStringLiteral("Failed to save darta record. Please try again.");
    t.successTitle = QStringLiteral("Success!");
    t.successText = QStringLiteral("Record saved successfully!");
    t.savedNumberLabel = QStringLiteral("दर्ता नं.");
    t.chooserIcon = QStringLiteral("drive_file_rename_outline");
    t.chooserTitle = QStringLiteral("दर्ता अद्यावधिक गर्नुहोस्");
    // Starts with a blank because it follows a number: 12 and this text read "12 दर्ता अभिलेख".
    t.countSuffix = QStringLiteral(" दर्ता अभिलेख");
    t.numberPrefix = QStringLiteral("दर्ता नम्बर: ");
    // The same words as emptyWithoutSearch, but a member of its own: a change to one does not
    // reach the other.
    t.emptyText = QStringLiteral("कुनै दर्ता अभिलेख भेटिएन");
    t.editorTitle = QStringLiteral("दर्ता अद्यावधिक");
    t.stripIcon = QStringLiteral("tag");
    t.stripPrefix = QStringLiteral("Darta. No: ");
    t.dateLabel = QStringLiteral("दर्ता मिति");
    t.partyLabel = QStringLiteral("पठाउने कार्यालय");
    t.subjectLabel = QStringLiteral("विषय");
    t.typeLabel = QStringLiteral("कागजातको प्रकार");
    t.receiverLabel = QStringLiteral("बुझिलिनेको नाम");
    t.remarksLabel = QStringLiteral("कैफियत");
    t.switchTitle = QStringLiteral("गोप्य फाइल");
    t.attachmentEmptyText = QStringLiteral("फाइल छानिएको छैन");
    t.letterLabel = QStringLiteral("Download Letter");
    // Equal to letterLabel, so swapping the two shows no change of text for this register;
    // Chalani's two labels differ.
    t.letterBusyLabel = QStringLiteral("Download Letter");
    t.updateLabel = QStringLiteral("Update");
    t.updateSuccess = QStringLiteral("Darta record updated successfully.");
    t.updateFailureMessage = QStringLiteral("Failed to update darta record. Please try again.");
    t.saveDialogTitle = QStringLiteral("दर्ता मोडल डाउनलोड गर्नुहोस् (Save Darta Model)");
}

// Sets the same members as fillDarta, with the outgoing register's values. Keep the two in step: a
// member added to only one of them stays at its default in the other table, and nothing reports
// it.
void fillChalani(RegisterTable &t)
{
    t.entryPage = DashPage::CreateChalani;
    t.viewPage = DashPage::ChalaniRecords;
    t.updatePage = DashPage::UpdateChalani;
    t.entryDraft = QStringLiteral("chalani-entry");
    t.editorDraft = QStringLiteral("chalani-editor");

    t.title = QStringLiteral("चलानी अभिलेखहरू (View Chalani Records)");
    t.subtitle = QStringLiteral("कार्यालयबाट बाहिर पठाइएका सम्पूर्ण चलानी पत्रहरूको अभिलेख हेर्नुहोस्");
    t.viewIcon = QStringLiteral("send");
    t.searchHint = QStringLiteral("चलानी नम्बर, विषय वा प्राप्तकर्ताको नामले खोज्नुहोस्...");
    t.emptyWithSearch = QStringLiteral("खोजिएका चलानी अभिलेख भेटिएन");
    t.emptyWithoutSearch = QStringLiteral("कुनै चलानी अभिलेख भेटिएन");
    t.counterpartyPrefix = QStringLiteral("प्राप्तकर्ता: ");
    // Not Darta's list: "तोक आदेश" stands in place of "आदेश", and "टिप्पणी" is absent, which
    // leaves five types instead of six. "पत्र" comes first in both.
    t.documentTypes = {QStringLiteral("पत्र"), QStringLiteral("परिपत्र"), QStringLiteral("तोक आदेश"),
                       QStringLiteral("सूचना"), QStringLiteral("अन्य")};
    t.bannerIcon = QStringLiteral("send");
    t.bannerTitle = QStringLiteral("नयाँ चलानी दर्ता (Outgoing Chalani)");
    t.bannerSubtitle =
        QStringLiteral("कार्यालयबाट बाहिर पठाइने पत्रहरूको नयाँ चलानी अभिलेख सुरक्षित गर्नुहोस्");
    t.bannerButtonLabel = QStringLiteral("अपलोड फाइलहरू");
    t.firstCardHeading = QStringLiteral("पत्र विवरणहरू");
    t.secondCardHeading = QStringLiteral("मिती र कागजात विवरण");
    t.partyPlaceholder = QStringLiteral("पाउने कार्यालय वा व्यक्तिको नाम (Recipient)");
    t.partyMessage = QStringLiteral("पाउने कार्यालय/व्यक्ति को नाम लेख्नुहोस्");
    t.partyIcon = QStringLiteral("place");
    // No receiver's name in this register, which is why receiverLabel is empty below.
    t.hasReceiverName = false;
    t.hasReceipt = false;
    t.datePlaceholder = QStringLiteral("चलानी दर्ता मिति (BS)");
    t.dateMessage = QStringLiteral("चलानी मिति छान्नुहोस्");
    t.switchSubtitle = QStringLiteral("यो चलानी अभिलेखलाई गोप्य राख्नुहोस्");
    t.saveLabel = QStringLiteral("चलानी दर्ता सुरक्षित गर्नुहोस् (Save Chalani Record)");
    t.duplicateMessage = QStringLiteral("This chalani record already exists.");
    t.createFailureMessage = QStringLiteral("Failed to save chalani record. Please try again.");
    // Left empty on purpose of the data: successText alone carries the message here, where Darta
    // has a title and a text.
    t.successTitle = QString();
    t.successText = QStringLiteral("चलानी सफलतापूर्वक सुरक्षित गरियो!");
    t.savedNumberLabel = QStringLiteral("चलानी नं.");
    t.chooserIcon = QStringLiteral("edit_note");
    t.chooserTitle = QStringLiteral("चलानी अद्यावधिक गर्नुहोस्");
    t.countSuffix = QStringLiteral(" चलानी अभिलेख");
    t.numberPrefix = QStringLiteral("चलानी नम्बर: ");
    t.emptyText = QStringLiteral("कुनै चलानी अभिलेख भेटिएन");
    // Empty, unlike Darta's, so code that shows it has to cope with a blank title.
    t.editorTitle = QString();
    t.stripIcon = QStringLiteral("numbers");
    t.stripPrefix = QStringLiteral("chalaniNumber: ");
    t.dateLabel = QStringLiteral("चलानी मिति (Date)");
    t.partyLabel = QStringLiteral("प्राप्तकर्ताको विवरण (Receiver)");
    t.subjectLabel = QStringLiteral("विषय (Subject)");
    t.typeLabel = QStringLiteral("कागजातको प्रकार (Type)");
    t.receiverLabel = QString();
    t.remarksLabel = QStringLiteral("कैफियत (Remarks)");
    t.switchTitle = QStringLiteral("गोप्य फाइल (Confidential)");
    t.attachmentEmptyText = QStringLiteral("कुनै फाइल छनोट गरिएको छैन");
    t.letterLabel = QStringLiteral("Generate Word");
    // Differs from letterLabel, so the text can go from "Generate Word" to "Generating..." during
    // the work.
    t.letterBusyLabel = QStringLiteral("Generating...");
    t.updateLabel = QStringLiteral("Update Records");
    t.updateSuccess = QStringLiteral("चलानी सफलतापूर्वक अद्यावधिक भयो");
    t.updateFailureMessage = QStringLiteral("Failed to update chalani record. Please try again.");
    t.saveDialogTitle = QStringLiteral("चलानी मोडल डाउनलोड गर्नुहोस् (Save Chalani Model)");
}

} // namespace

// The colours and headings are read through the member traits, which therefore has to be declared
// before them in the class: members are initialised in the order of declaration, not of this list.
// QColor::fromRgba keeps the alpha byte, so a colour in the traits needs one; 0x00112233 would be
// fully transparent.
RegisterTable::RegisterTable(RegisterKind kind)
    : traits(registerTraits(kind)), accent(QColor::fromRgba(traits.colour)),
      accentLight(QColor::fromRgba(traits.colourLight)), numberHeading(traits.numberHeading),
      counterpartyHeading(traits.counterpartyHeading), dateHeading(traits.dateHeading)
{
    // QML would otherwise own (and collect) a table an invokable hands it.
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
    // Any kind other than Chalani gets Darta's texts, the same fallback as in of().
    if (kind == RegisterKind::Chalani)
        fillChalani(*this);
    else
        fillDarta(*this);
}

// Finds the register that has `page` as its entry, view or update page. UpdateChalani, for
// example, matches none of Darta's three and is found in the second round. A page of neither
// register gives null, so callers must check.
const RegisterTable *RegisterTable::ofPage(DashPage::Page page)
{
    // A further register would have to be added to this list too, or its pages would give null.
    for (const RegisterKind kind : {RegisterKind::Darta, RegisterKind::Chalani}) {
        const RegisterTable &t = of(kind);
        if (page == t.entryPage || page == t.viewPage || page == t.updatePage) return &t;
    }
    return nullptr;
}

RegisterTable &RegisterTable::of(RegisterKind kind)
{
    // Made on first use, in the thread that shows the pages; never destroyed
    // before the program ends, so QML may hold them anywhere.
    static RegisterTable *const darta = new RegisterTable(RegisterKind::Darta);
    // Both tables are made on the first call, whichever is asked for. The constructor and the fill
    // functions must not call of() themselves: entering a static's initialisation again while it
    // runs is undefined.
    static RegisterTable *const chalani = new RegisterTable(RegisterKind::Chalani);
    // Returns a reference to one of two fixed objects, so its address is never null and stays the
    // same between calls.
    return kind == RegisterKind::Chalani ? *chalani : *darta;
}
