/*
 * Keeps one language value for QML bindings and C++ callers alike; languageChanged notifies for
 * both properties, so they never update apart.
 */
#pragma once
// The language of the dashboard frame's texts (Nepali or English).

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace AppLanguage {
Q_NAMESPACE
QML_ELEMENT
enum Value { Nepali, English };
Q_ENUM_NS(Value)
} // namespace AppLanguage

class LanguageController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(AppLanguage::Value language READ language WRITE setLanguage NOTIFY languageChanged)
    Q_PROPERTY(bool isNepali READ isNepali NOTIFY languageChanged)

public:
    static LanguageController *instance();
    static LanguageController *create(QQmlEngine *, QJSEngine *);

    [[nodiscard]] AppLanguage::Value language() const { return m_language; }
    [[nodiscard]] bool isNepali() const { return m_language == AppLanguage::Nepali; }
    void setLanguage(AppLanguage::Value language);
    Q_INVOKABLE void toggleLanguage();
    // Picks the text for the active language.
    Q_INVOKABLE QString pick(const QString &nepali, const QString &english) const
    {
        // A QML binding that only calls this records no dependency on the language; it must also
        // read language or isNepali to follow a switch.
        return isNepali() ? nepali : english;
    }

signals:
    void languageChanged();

private:
    // Private, so the QML engine cannot construct a second object itself and has to go through
    // create().
    explicit LanguageController(QObject *parent = nullptr) : QObject(parent) {}
    AppLanguage::Value m_language = AppLanguage::Nepali;
};
