// The update answer reader on arbitrary bytes: always an object, which is
// written as JSON text that reads back as the same object.

#include "../fuzzcheck.h"
#include "backend/registers/registryservice.h"
#include "records/record.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const Record updated = RegistryService::updatedRecordFromBody(bytes);
    FUZZ_CHECK(updated.is_object());
    const QByteArray text = records::toJsonBytes(updated);
    const Record back = records::parseJson(text); // must not throw
    FUZZ_CHECK(back.is_object());
    FUZZ_CHECK(records::toJsonBytes(back) == text);
    // What the client keeps of the answer in a list must also read back.
    const RecordList list = RecordList::fromJson("[" + text + "]");
    FUZZ_CHECK(list.size() == 1);
    return 0;
}
