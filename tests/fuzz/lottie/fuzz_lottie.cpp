// The ".lottie" reader on arbitrary bytes: it gives either an animation (a
// JSON object with a "layers" array) and no error, or nothing and an error.

#include "../fuzzcheck.h"
#include "lottiepackage.h"

#include <QBuffer>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QBuffer buffer;
    buffer.setData(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    const QByteArray json = LottiePackage::extract(&buffer, &error);
    if (json.isEmpty()) {
        FUZZ_CHECK(!error.isEmpty());
        return 0;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    FUZZ_CHECK(doc.isObject());
    FUZZ_CHECK(doc.object().value(u"layers").isArray());
    return 0;
}
