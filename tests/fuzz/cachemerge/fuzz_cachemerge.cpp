// The cache merge of an update: the cached array text, the server's answer
// and the sent fields, separated by NUL bytes. The merge is the service's
// own steps (read the cache, find the record, merge sent then returned,
// replace its slice); the new cache text must read back as the same number
// of records with the merged one in place and the others byte for byte.

#include "../fuzzcheck.h"
#include "backend/registers/registryservice.h"
#include "base/serviceerror.h"
#include "records/record.h"
#include "records/recordlist.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<QByteArray> parts = input.split('\0');
    const QByteArray cached = parts.value(0);
    const QByteArray answer = parts.value(1);
    const QByteArray sentText = parts.value(2);

    RecordList list;
    try {
        list = RecordList::fromJson(cached);
    } catch (const ServiceError &) {
        return 0; // the service discards such a cache
    }
    if (!list.bytesAreBareArray() || list.isEmpty()) return 0;

    Record sent = Record::object();
    try {
        sent = records::parseJson(sentText);
    } catch (const ServiceError &) {
    }
    if (!sent.is_object() || sent.empty()) sent = Record{{"subject", "x"}};
    const Record returned = RegistryService::updatedRecordFromBody(answer);

    const QString idText = list.text(list.size() - 1, RecordList::Id).trimmed();
    const qsizetype i = list.indexOfId(idText);
    if (i < 0) return 0;
    const Record merged =
        records::mergedRecord(records::mergedRecord(list.record(i), sent), returned);
    const QByteArray text = list.toJsonArrayReplacing(i, records::toJsonBytes(merged));

    const RecordList after = RecordList::fromJson(text); // must not throw
    FUZZ_CHECK(after.size() == list.size());
    FUZZ_CHECK(after.bytesAreBareArray());
    for (qsizetype k = 0; k < list.size(); ++k) {
        if (k == i)
            FUZZ_CHECK(after.record(k) == merged);
        else
            FUZZ_CHECK(after.rawRecord(k) == list.rawRecord(k));
    }
    return 0;
}
