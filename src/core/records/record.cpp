#include "records/record.h"

#include "backend/serviceerror.h"

namespace records {

std::optional<QString> textForm(const Record &value)
{
    switch (value.type()) {
    case Record::value_t::null:
    case Record::value_t::discarded:
        return std::nullopt;
    case Record::value_t::string:
        return qstring(value.get_ref<const std::string &>());
    case Record::value_t::boolean:
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return QString::fromUtf8(toJsonBytes(value));
    }
}

std::optional<QString> textValue(const Record &record, std::string_view key)
{
    if (!record.is_object()) return std::nullopt;
    const auto it = record.find(key);
    if (it == record.end()) return std::nullopt;
    return textForm(*it);
}

QString textOf(const Record &record, std::string_view key)
{
    return textValue(record, key).value_or(QString());
}

std::optional<QString> firstTextValue(const Record &record,
                                      std::initializer_list<std::string_view> keys)
{
    for (std::string_view key : keys) {
        if (auto v = textValue(record, key)) return v;
    }
    return std::nullopt;
}

QByteArray toJsonBytes(const Record &value)
{
    const std::string text = value.dump(-1, ' ', false, Record::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

Record parseJson(const QByteArray &utf8)
{
    try {
        return Record::parse(utf8.constBegin(), utf8.constEnd());
    } catch (const Record::exception &e) {
        throw ServiceError(ServiceError::Kind::Decode, QString::fromUtf8(e.what()));
    }
}

Record mergedRecord(Record base, const Record &overlay)
{
    if (!base.is_object()) base = Record::object();
    if (!overlay.is_object()) return base;
    for (auto it = overlay.begin(); it != overlay.end(); ++it)
        base[it.key()] = it.value();
    return base;
}

} // namespace records
