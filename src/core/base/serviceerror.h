#pragma once
// The one error type of the server access layer. what() is the text pages
// choose their message by: see isNetworkFailure.

#include <QString>
#include <stdexcept>

class ServiceError : public std::runtime_error
{
public:
    enum class Kind {
        Status,          // an answer with a status outside the accepted set
        Transport,       // unreachable, refused, name look-up, cut off, time-out: has "network"
        Tls,             // a failed TLS handshake: Qt's text alone
        Decode,          // a body that is not the JSON the operation needs
        InvalidArgument, // refused before anything was sent
        Store,           // the keyring or the preferences store failed
        Configuration,   // no usable server address
    };

    // `code`: the answer's HTTP status for Status, Qt's QNetworkReply::NetworkError
    // for Transport and Tls; 0 where nothing more is known.
    ServiceError(Kind kind, const QString &message, int code = 0)
        : std::runtime_error(message.toStdString()), m_kind(kind), m_code(code)
    {
    }

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] int code() const { return m_code; }
    [[nodiscard]] QString message() const { return QString::fromUtf8(what()); }

private:
    Kind m_kind;
    int m_code;
};

// Whether an error text says the server could not be reached (it holds
// "network" or "Connection"): the pages then show their network message
// instead of the failure of the action.
[[nodiscard]] inline bool isNetworkFailure(const QString &errorText)
{
    return errorText.contains(QLatin1String("network")) ||
           errorText.contains(QLatin1String("Connection"));
}

// The fixed messages of the services. Pages never show the server's own texts.
namespace ServiceMessages {
inline constexpr char loginFailed[] = "Login failed. Please try again.";
// A sign-in refused with 403 {"error": "account disabled"}: the right password of a disabled
// account.
inline constexpr char accountDisabled[] = "Login refused: account disabled";
inline constexpr char missingToken[] = "Invalid response: missing authentication token";
inline constexpr char tokenNotText[] = "Type error: the authentication token is not text";
inline constexpr char loadDartas[] = "Failed to load darta records.";
inline constexpr char loadChalanis[] = "Failed to load chalani records.";
inline constexpr char createDarta[] = "Failed to create darta record.";
inline constexpr char createChalani[] = "Failed to create chalani record.";
inline constexpr char updateFailed[] = "Failed to update record.";
inline constexpr char idRequired[] = "Record ID is required";
inline constexpr char fieldsRequired[] = "At least one field is required to update a record";
inline constexpr char createdNotObject[] = "Type error: the created record is not a JSON object";
inline constexpr char userNotObject[] = "Type error: the stored user record is not a JSON object";
} // namespace ServiceMessages
