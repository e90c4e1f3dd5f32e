/*
 * Builds the Nepali and English texts once each, on first use, and hands out references to these
 * shared objects, which last until the program ends.
 */
#include "frametexts.h"

const FrameTexts &FrameTexts::of(bool nepali)
{
    // The texts are matched to members by position, so both lists must follow the declaration
    // order in FrameTexts.
    static const FrameTexts ne{
        QStringLiteral("दर्ता चलानी व्यवस्थापन प्रणाली"),
        QStringLiteral("लगआउट"),
        QStringLiteral("खोज्नुहोस्"),
        QStringLiteral("ताजा गर्नुहोस्"),
        QStringLiteral("डिस्प्ले जुम (Zoom Scale)"),
        QStringLiteral("वर्तमान स्केलिङ: "),
        QStringLiteral("छिटो छनोट (Quick Presets):"),
        QStringLiteral("रिसेट (Reset 70%)"),
        QStringLiteral("बन्द गर्नुहोस्"),
    };
    static const FrameTexts en{
        QStringLiteral("Darta Chalani Management System"),
        QStringLiteral("Logout"),
        QStringLiteral("Search"),
        QStringLiteral("Live Refresh"),
        QStringLiteral("Display Zoom Scale"),
        QStringLiteral("Current Scaling: "),
        QStringLiteral("Quick Presets:"),
        QStringLiteral("Reset (70%)"),
        QStringLiteral("Close"),
    };
    return nepali ? ne : en;
}
