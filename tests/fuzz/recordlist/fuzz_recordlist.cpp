// The list reader on arbitrary bytes: it either throws ServiceError or gives
// a list (of text the record parser also reads) whose every record reads
// back as an object, whose view texts agree
// with the record's own, and whose array text reads back as the same list.

#include "../fuzzcheck.h"
#include "base/serviceerror.h"
#include "records/record.h"
#include "records/recordlist.h"

#include <cstdint>

namespace {

constexpr std::pair<RecordList::Field, const char *> kFields[] = {
    {RecordList::Id, "id"},
    {RecordList::DartaNumber, "dartaNumber"},
    {RecordList::ChalaniNumber, "chalaniNumber"},
    {RecordList::Subject, "subject"},
    {RecordList::DocumentDate, "documentDate"},
    {RecordList::ReceiverInfo, "receiverInfo"},
    {RecordList::DocumentType, "documentType"},
    {RecordList::Remarks, "remarks"},
    {RecordList::AttachedFile, "attachedFile"},
    {RecordList::FinancialYear, "financialYear"},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    RecordList list;
    try {
        list = RecordList::fromJson(bytes);
    } catch (const ServiceError &e) {
        FUZZ_CHECK(e.kind() == ServiceError::Kind::Decode);
        // What the record parser reads as a list of objects, the list
        // reader reads too: one odd record must not hide a register.
        // (The record parser takes a NUL byte as the end of the text.)
        if (bytes.contains('\0')) return 0;
        Record all;
        try {
            all = records::parseJson(bytes);
        } catch (const ServiceError &) {
            return 0;
        }
        if (all.is_object() && all.contains("data")) all = all["data"];
        if (!all.is_array()) return 0;
        for (const Record &element : all)
            if (!element.is_object()) return 0;
        std::fprintf(stderr, "list refused: %s\n", e.what());
        FUZZ_CHECK(!"a list the record parser reads was refused");
    }
    // What the list reader takes is JSON to the record parser too: it checks
    // every value, not only the records' view fields.
    if (!bytes.contains('\0')) {
        try {
            (void)records::parseJson(bytes);
        } catch (const ServiceError &e) {
            std::fprintf(stderr, "taken, but not JSON: %s\n", e.what());
            FUZZ_CHECK(!"the list reader took text that is not JSON");
        }
    }
    for (qsizetype i = 0; i < list.size(); ++i) {
        const Record record = list.record(i); // must not throw
        FUZZ_CHECK(record.is_object());
        for (const auto &[field, key] : kFields) {
            const auto value = records::textValue(record, key);
            FUZZ_CHECK(list.has(i, field) == value.has_value());
            if (value && record[key].is_string()) FUZZ_CHECK(list.text(i, field) == *value);
        }
        FUZZ_CHECK(list.lower(i, RecordList::Subject) ==
                   list.text(i, RecordList::Subject).toLower().toUtf8().toStdString());
        if (list.has(i, RecordList::Id))
            FUZZ_CHECK(list.indexOfId(list.text(i, RecordList::Id)) <= i);
    }
    const RecordList again = RecordList::fromJson(list.toJsonArray());
    FUZZ_CHECK(again.size() == list.size());
    FUZZ_CHECK(again.bytesAreBareArray());
    for (qsizetype i = 0; i < list.size(); ++i)
        FUZZ_CHECK(again.rawRecord(i) == list.rawRecord(i));
    return 0;
}
