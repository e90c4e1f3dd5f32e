/*
 * Keeps one language state for the whole process, shared by C++ and QML, and signals only real
 * changes.
 */
#include "languagecontroller.h"

#include <QJSEngine>

LanguageController *LanguageController::instance()
{
    static LanguageController *s = new LanguageController;
    return s;
}

LanguageController *LanguageController::create(QQmlEngine *, QJSEngine *)
{
    LanguageController *s = instance();
    // Otherwise the QML engine would own the singleton and delete it on shutdown, while instance()
    // still returned it.
    QJSEngine::setObjectOwnership(s, QJSEngine::CppOwnership);
    return s;
}

void LanguageController::setLanguage(AppLanguage::Value language)
{
    if (language == m_language) return;
    m_language = language;
    emit languageChanged();
}

void LanguageController::toggleLanguage()
{
    setLanguage(isNepali() ? AppLanguage::English : AppLanguage::Nepali);
}
