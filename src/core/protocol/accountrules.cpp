/*
 * Checks phone numbers and passwords by counting characters, and hands out on-screen messages that
 * are built once, on first use.
 */
#include "protocol/accountrules.h"

#include <QList>

#include <algorithm>

namespace protocol {

bool isPhoneNumber(QStringView phone)
{
    // Comparing with '0' to '9' turns away other Unicode digits, such as Devanagari ones, which
    // QChar::isDigit would accept.
    return phone.size() == kPhoneDigits &&
           std::all_of(phone.begin(), phone.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

bool isLongEnoughPassword(QStringView password)
{
    return password.toUcs4().size() >= kMinPasswordLength;
}

const QString &phoneNumberMessage()
{
    static const QString text =
        QStringLiteral("फोन नम्बर १० अंकको हुनुपर्छ (Phone number must be 10 digits)");
    return text;
}

const QString &shortPasswordMessage()
{
    static const QString text = QStringLiteral(
        "पासवर्ड कम्तीमा ८ अक्षरको हुनुपर्छ। (The password must have at least 8 characters.)");
    return text;
}

} // namespace protocol
