#include "registerview.h"

#include "calendar/isodate.h"

namespace views {

namespace {

const RegisterViewTable dartaTable{
    RegisterKind::Darta,
    "dartaNumber",
    RecordList::DartaNumber,
    0xFF172554,
    0xFF3B82F6,
    QStringLiteral("दर्ता अभिलेखहरू (View Darta Records)"),
    QStringLiteral("कार्यालयमा प्राप्त भएका सम्पूर्ण दर्ता पत्रहरूको अभिलेख हेर्नुहोस्"),
    QStringLiteral("दर्ता नम्बर, विषय वा कार्यालय पठाउनेको नामले खोज्नुहोस्..."),
    QStringLiteral("खोजिएका दर्ता अभिलेख भेटिएन"),
    QStringLiteral("कुनै दर्ता अभिलेख भेटिएन"),
    QStringLiteral("पठाउने: "),
    QStringLiteral("दर्ता नं."),
    QStringLiteral("पठाउने कार्यालय"),
    QStringLiteral("दर्ता मिति"),
    Emptiness::Untrimmed,
};

const RegisterViewTable chalaniTable{
    RegisterKind::Chalani,
    "chalaniNumber",
    RecordList::ChalaniNumber,
    0xFF064E3B,
    0xFF10B981,
    QStringLiteral("चलानी अभिलेखहरू (View Chalani Records)"),
    QStringLiteral("कार्यालयबाट बाहिर पठाइएका सम्पूर्ण चलानी पत्रहरूको अभिलेख हेर्नुहोस्"),
    QStringLiteral("चलानी नम्बर, विषय वा प्राप्तकर्ताको नामले खोज्नुहोस्..."),
    QStringLiteral("खोजिएका चलानी अभिलेख भेटिएन"),
    QStringLiteral("कुनै चलानी अभिलेख भेटिएन"),
    QStringLiteral("प्राप्तकर्ता: "),
    QStringLiteral("चलानी नं."),
    QStringLiteral("प्राप्तकर्ता"),
    QStringLiteral("चलानी मिति"),
    Emptiness::Trimmed,
};

} // namespace

const RegisterViewTable &registerViewTable(RegisterKind kind)
{
    return kind == RegisterKind::Chalani ? chalaniTable : dartaTable;
}

QByteArray preparedQuery(const QString &searchQuery)
{
    return searchQuery.trimmed().toLower().toUtf8();
}

bool matches(const RecordList &list, qsizetype i, RecordList::Field numberField,
             std::string_view query)
{
    const auto holds = [&](RecordList::Field f) {
        return records::textHolds(list.lower(i, f), query);
    };
    return holds(RecordList::Subject) || holds(numberField) || holds(RecordList::ReceiverInfo) ||
           holds(RecordList::DocumentType);
}

std::vector<qsizetype> filterRecords(const RecordList &list, RecordList::Field numberField,
                                     const QString &searchQuery)
{
    const qsizetype n = list.size();
    std::vector<qsizetype> kept;
    const QByteArray prepared = preparedQuery(searchQuery);
    const std::string_view query(prepared.constData(), size_t(prepared.size()));
    if (query.empty()) {
        kept.resize(size_t(n));
        for (qsizetype i = 0; i < n; ++i)
            kept[size_t(i)] = i;
        return kept;
    }
    for (qsizetype i = 0; i < n; ++i) {
        if (matches(list, i, numberField, query)) kept.push_back(i);
    }
    return kept;
}

std::vector<qsizetype> _filterDartas(const RecordList &list, const QString &searchQuery)
{
    return filterRecords(list, RecordList::DartaNumber, searchQuery);
}

std::vector<qsizetype> _filterChalanis(const RecordList &list, const QString &searchQuery)
{
    return filterRecords(list, RecordList::ChalaniNumber, searchQuery);
}

QString _formatValue(const Record *value, Emptiness rule)
{
    if (!value || value->is_null()) return notAvailable;
    const std::optional<QString> text = records::textForm(*value);
    if (!text) return notAvailable;
    const bool empty = rule == Emptiness::Trimmed ? text->trimmed().isEmpty() : text->isEmpty();
    if (empty) return notAvailable;
    if (value->is_boolean())
        return value->get<bool>() ? QStringLiteral("हो (Yes)") : QStringLiteral("होइन (No)");
    if (bs::looksLikeIsoDate(*text)) {
        if (std::optional<QString> bsDate = bs::isoToBsText(*text)) return *bsDate;
    }
    return *text;
}

QString _formatValue(const Record &record, std::string_view key, Emptiness rule)
{
    if (!record.is_object()) return notAvailable;
    const auto it = record.find(key);
    return _formatValue(it == record.end() ? nullptr : &*it, rule);
}

} // namespace views
