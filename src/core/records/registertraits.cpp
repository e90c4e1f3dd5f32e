#include "records/registertraits.h"

#include "base/serviceerror.h"

namespace {

RegisterTraits makeDarta()
{
    RegisterTraits t;
    t.kind = RegisterKind::Darta;
    t.pathSegment = protocol::wire(RegisterKind::Darta).pathSegment.data();
    t.listPath = protocol::wire(RegisterKind::Darta).listPath.data();
    t.cacheKey = "cached_dartas";
    t.numberKey = protocol::wire(RegisterKind::Darta).numberKey.data();
    t.loadFailed = ServiceMessages::loadDartas;
    t.createFailed = ServiceMessages::createDarta;
    t.numberField = RecordList::DartaNumber;
    t.colour = 0xFF172554;
    t.colourLight = 0xFF3B82F6;

    t.title = QStringLiteral("दर्ता अभिलेखहरू (View Darta Records)");
    t.subtitle = QStringLiteral("कार्यालयमा प्राप्त भएका सम्पूर्ण दर्ता पत्रहरूको अभिलेख हेर्नुहोस्");
    t.searchHint = QStringLiteral("दर्ता नम्बर, विषय वा कार्यालय पठाउनेको नामले खोज्नुहोस्...");
    t.emptyWithSearch = QStringLiteral("खोजिएका दर्ता अभिलेख भेटिएन");
    t.emptyWithoutSearch = QStringLiteral("कुनै दर्ता अभिलेख भेटिएन");
    t.counterpartyPrefix = QStringLiteral("पठाउने: ");
    t.numberHeading = QStringLiteral("दर्ता नं.");
    t.counterpartyHeading = QStringLiteral("पठाउने कार्यालय");
    t.dateHeading = QStringLiteral("दर्ता मिति");
    t.emptiness = views::Emptiness::Untrimmed;

    t.documentTypes = {QStringLiteral("पत्र"),  QStringLiteral("परिपत्र"), QStringLiteral("आदेश"),
                       QStringLiteral("सूचना"), QStringLiteral("टिप्पणी"), QStringLiteral("अन्य")};

    t.bannerIcon = QStringLiteral("move_to_inbox");
    t.bannerTitle = QStringLiteral("नयाँ दर्ता विवरण (Incoming Darta)");
    t.bannerSubtitle = QStringLiteral("कार्यालयमा प्राप्त पत्र-पत्रिका वा कागजातको विवरण प्रविष्ट गर्नुहोस्");
    t.bannerButtonLabel = QString();
    t.firstCardHeading = QStringLiteral("मुख्य विवरणहरू");
    t.secondCardHeading = QStringLiteral("मिती र कागजात संलग्नता");
    t.partyPlaceholder = QStringLiteral("पठाउने कार्यालय वा व्यक्तिको नाम");
    t.partyMessage = QStringLiteral("पठाउने कार्यालयको नाम लेख्नुहोस्");
    t.partyIcon = QStringLiteral("business");
    t.hasReceiverName = true;
    t.datePlaceholder = QStringLiteral("दर्ता मिति (BS)");
    t.dateMessage = QStringLiteral("दर्ता मिति छान्नुहोस्");
    t.switchSubtitle = QStringLiteral("यो दर्ता अभिलेखलाई गोप्य सूचीमा राख्नुहोस्");
    t.saveLabel = QStringLiteral("दर्ता सुरक्षित गर्नुहोस् (Save Darta Record)");
    t.duplicateMessage = QStringLiteral("This darta record already exists.");
    t.createFailureMessage = QStringLiteral("Failed to save darta record. Please try again.");
    t.successTitle = QStringLiteral("Success!");
    t.successText = QStringLiteral("Record saved successfully!");
    t.savedNumberLabel = QStringLiteral("दर्ता नं.");
    t.registerViewPage = 2;

    t.chooserIcon = QStringLiteral("drive_file_rename_outline");
    t.chooserTitle = QStringLiteral("दर्ता अद्यावधिक गर्नुहोस्");
    t.countSuffix = QStringLiteral(" दर्ता अभिलेख");
    t.numberPrefix = QStringLiteral("दर्ता नम्बर: ");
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
    t.letterBusyLabel = QStringLiteral("Download Letter");
    t.updateLabel = QStringLiteral("Update");
    t.updateSuccess = QStringLiteral("Darta record updated successfully.");
    t.updateFailureMessage = QStringLiteral("Failed to update darta record. Please try again.");
    t.saveDialogTitle = QStringLiteral("दर्ता मोडल डाउनलोड गर्नुहोस् (Save Darta Model)");
    return t;
}

RegisterTraits makeChalani()
{
    RegisterTraits t;
    t.kind = RegisterKind::Chalani;
    t.pathSegment = protocol::wire(RegisterKind::Chalani).pathSegment.data();
    t.listPath = protocol::wire(RegisterKind::Chalani).listPath.data();
    t.cacheKey = "cached_chalanis";
    t.numberKey = protocol::wire(RegisterKind::Chalani).numberKey.data();
    t.loadFailed = ServiceMessages::loadChalanis;
    t.createFailed = ServiceMessages::createChalani;
    t.numberField = RecordList::ChalaniNumber;
    t.colour = 0xFF064E3B;
    t.colourLight = 0xFF10B981;

    t.title = QStringLiteral("चलानी अभिलेखहरू (View Chalani Records)");
    t.subtitle = QStringLiteral("कार्यालयबाट बाहिर पठाइएका सम्पूर्ण चलानी पत्रहरूको अभिलेख हेर्नुहोस्");
    t.searchHint = QStringLiteral("चलानी नम्बर, विषय वा प्राप्तकर्ताको नामले खोज्नुहोस्...");
    t.emptyWithSearch = QStringLiteral("खोजिएका चलानी अभिलेख भेटिएन");
    t.emptyWithoutSearch = QStringLiteral("कुनै चलानी अभिलेख भेटिएन");
    t.counterpartyPrefix = QStringLiteral("प्राप्तकर्ता: ");
    t.numberHeading = QStringLiteral("चलानी नं.");
    t.counterpartyHeading = QStringLiteral("प्राप्तकर्ता");
    t.dateHeading = QStringLiteral("चलानी मिति");
    t.emptiness = views::Emptiness::Trimmed;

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
    t.hasReceiverName = false;
    t.datePlaceholder = QStringLiteral("चलानी दर्ता मिति (BS)");
    t.dateMessage = QStringLiteral("चलानी मिति छान्नुहोस्");
    t.switchSubtitle = QStringLiteral("यो चलानी अभिलेखलाई गोप्य राख्नुहोस्");
    t.saveLabel = QStringLiteral("चलानी दर्ता सुरक्षित गर्नुहोस् (Save Chalani Record)");
    t.duplicateMessage = QStringLiteral("This chalani record already exists.");
    t.createFailureMessage = QStringLiteral("Failed to save chalani record. Please try again.");
    t.successTitle = QString();
    t.successText = QStringLiteral("चलानी सफलतापूर्वक सुरक्षित गरियो!");
    t.savedNumberLabel = QStringLiteral("चलानी नं.");
    t.registerViewPage = 5;

    t.chooserIcon = QStringLiteral("edit_note");
    t.chooserTitle = QStringLiteral("चलानी अद्यावधिक गर्नुहोस्");
    t.countSuffix = QStringLiteral(" चलानी अभिलेख");
    t.numberPrefix = QStringLiteral("चलानी नम्बर: ");
    t.emptyText = QStringLiteral("कुनै चलानी अभिलेख भेटिएन");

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
    t.letterBusyLabel = QStringLiteral("Generating...");
    t.updateLabel = QStringLiteral("Update Records");
    t.updateSuccess = QStringLiteral("चलानी सफलतापूर्वक अद्यावधिक भयो");
    t.updateFailureMessage = QStringLiteral("Failed to update chalani record. Please try again.");
    t.saveDialogTitle = QStringLiteral("चलानी मोडल डाउनलोड गर्नुहोस् (Save Chalani Model)");
    return t;
}

} // namespace

const RegisterTraits &registerTraits(RegisterKind kind)
{
    static const RegisterTraits darta = makeDarta();
    static const RegisterTraits chalani = makeChalani();
    return kind == RegisterKind::Chalani ? chalani : darta;
}
