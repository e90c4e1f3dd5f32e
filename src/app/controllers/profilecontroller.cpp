#include "profilecontroller.h"

#include <QJsonDocument>
#include <QJsonObject>

void ProfileController::setInput(const QVariantMap &input)
{
    if (input == m_input) return;
    m_input = input;
    emit inputChanged();
}

Record ProfileController::fromVariant(const QVariantMap &map)
{
    // Through JSON text so that whole numbers stay integers ("12", not "12.0").
    const QByteArray json =
        QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact);
    try {
        return records::parseJson(json);
    } catch (const std::exception &) {
        return Record::object();
    }
}

Record ProfileController::shownRecord(const Record &input)
{
    if (input.is_object()) {
        const auto it = input.find("user");
        if (it != input.end() && it->is_object()) return *it;
        return input;
    }
    return Record::object();
}

QList<ProfileController::Row> ProfileController::rowsFor(const Record &input)
{
    const Record user = shownRecord(input);
    const auto value = [&user](const char *key, const char *fallback) {
        return records::textValue(user, key).value_or(QString::fromLatin1(fallback));
    };
    return {
        {QStringLiteral("tag"), QStringLiteral("User ID"), value("id", "N/A")},
        {QStringLiteral("person"), QStringLiteral("Full Name"), value("name", "Unknown User")},
        {QStringLiteral("smartphone"), QStringLiteral("Phone Number"), value("phoneNumber", "N/A")},
        {QStringLiteral("business"), QStringLiteral("Department ID"), value("departmentId", "N/A")},
        {QStringLiteral("location_city"), QStringLiteral("Ward Number"),
         value("wardNumber", "N/A")},
    };
}

QVariantList ProfileController::rows() const
{
    QVariantList out;
    for (const Row &r : rowsFor(fromVariant(m_input))) {
        out.append(QVariantMap{{QStringLiteral("icon"), r.icon},
                               {QStringLiteral("label"), r.label},
                               {QStringLiteral("value"), r.value}});
    }
    return out;
}
