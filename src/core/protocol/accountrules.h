#pragma once
// The account rules the server enforces and the client checks before it
// asks: a phone number is exactly 10 ASCII digits, a password has at least 8
// characters (code points, so a letter outside the Basic Multilingual Plane
// counts once). The messages for both sides live beside the rules.

#include <QString>
#include <QStringView>

namespace protocol {

inline constexpr int kPhoneDigits = 10;
inline constexpr int kMinPasswordLength = 8;

[[nodiscard]] bool isPhoneNumber(QStringView phone);
[[nodiscard]] bool isLongEnoughPassword(QStringView password);

// The server's answers (`{"error": …}`) and its commands' messages.
inline constexpr char kPhoneNumberError[] = "phoneNumber must be 10 digits";
inline constexpr char kShortPasswordError[] = "the password must have at least 8 characters";
inline constexpr char kPhoneNumberCommandError[] = "the phone number must be 10 digits";

// What the client shows.
[[nodiscard]] const QString &phoneNumberMessage();
[[nodiscard]] const QString &shortPasswordMessage();

} // namespace protocol
