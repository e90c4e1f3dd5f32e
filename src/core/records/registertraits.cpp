/*
 * Builds one constant table per register and hands it out by kind, so callers read paths,
 * messages, colours and headings from a table instead of branching on the register.
 */
#include "records/registertraits.h"

#include "base/serviceerror.h"

namespace {

RegisterTraits makeDarta()
{
    // Plain members such as the pointers, enums and colours start indeterminate, so a field added
    // to the struct must be set in both makers.
    RegisterTraits t;
    t.kind = RegisterKind::Darta;
    // Only a bare pointer is kept: the text behind it must live as long as the table.
    t.pathSegment = protocol::wire(RegisterKind::Darta).pathSegment.data();
    t.listPath = protocol::wire(RegisterKind::Darta).listPath.data();
    t.cacheKey = "cached_dartas";
    t.numberKey = protocol::wire(RegisterKind::Darta).numberKey.data();
    t.loadFailed = ServiceMessages::loadDartas;
    t.createFailed = ServiceMessages::createDarta;
    // SearchQuery::codeMatches accepts a receipt code only for this field; with ChalaniNumber it
    // matches no record.
    t.numberField = RecordList::DartaNumber;
    t.colour = 0xFF172554;
    t.colourLight = 0xFF3B82F6;

    t.numberHeading = QStringLiteral("दर्ता नं.");
    t.counterpartyHeading = QStringLiteral("पठाउने कार्यालय");
    t.dateHeading = QStringLiteral("दर्ता मिति");
    t.emptiness = views::Emptiness::Untrimmed;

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

    t.numberHeading = QStringLiteral("चलानी नं.");
    t.counterpartyHeading = QStringLiteral("प्राप्तकर्ता");
    t.dateHeading = QStringLiteral("चलानी मिति");
    t.emptiness = views::Emptiness::Trimmed;

    return t;
}

} // namespace

const RegisterTraits &registerTraits(RegisterKind kind)
{
    // Both tables are built on the first call, whichever kind is asked for, and the returned
    // reference stays valid until static destruction.
    static const RegisterTraits darta = makeDarta();
    static const RegisterTraits chalani = makeChalani();
    // Every kind but Chalani gets darta, so a new kind needs its own case.
    return kind == RegisterKind::Chalani ? chalani : darta;
}
