/*
 * Holds the set of extensions that count as programs and looks a file name up in it.
 * programExtensionOf() first reduces the name to what Windows would open, then compares its last
 * extension, in lower case, with the set.
 */
#include "programtypes.h"

namespace attachments {

const QSet<QString> &programExtensions()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. New entries must be lower case and without the dot, or the lookup never matches them.
    static const QSet<QString> set{
        // programs and installers
        QStringLiteral("exe"),
        QStringLiteral("com"),
        QStringLiteral("scr"),
        QStringLiteral("pif"),
        QStringLiteral("msi"),
        QStringLiteral("msp"),
        QStringLiteral("msix"),
        QStringLiteral("appinstaller"),
        QStringLiteral("application"),
        QStringLiteral("appref-ms"),
        QStringLiteral("app"),
        QStringLiteral("appimage"),
        QStringLiteral("jar"),
        QStringLiteral("jnlp"),
        QStringLiteral("xll"),
        // scripts
        QStringLiteral("bat"),
        QStringLiteral("cmd"),
        QStringLiteral("ps1"),
        QStringLiteral("psm1"),
        QStringLiteral("vbs"),
        QStringLiteral("vbe"),
        QStringLiteral("js"),
        QStringLiteral("jse"),
        QStringLiteral("wsf"),
        QStringLiteral("wsh"),
        QStringLiteral("wsc"),
        QStringLiteral("sct"),
        QStringLiteral("hta"),
        QStringLiteral("chm"),
        QStringLiteral("py"),
        QStringLiteral("pyw"),
        QStringLiteral("pyz"),
        QStringLiteral("sh"),
        QStringLiteral("command"),
        // Access databases run their macros on opening
        QStringLiteral("ade"),
        QStringLiteral("adp"),
        QStringLiteral("mde"),
        // disk images mount and can autorun
        QStringLiteral("iso"),
        QStringLiteral("img"),
        QStringLiteral("vhd"),
        QStringLiteral("vhdx"),
        // shortcuts, system settings, troubleshooters, search and library entries
        QStringLiteral("lnk"),
        QStringLiteral("url"),
        QStringLiteral("scf"),
        QStringLiteral("desktop"),
        QStringLiteral("cpl"),
        QStringLiteral("msc"),
        QStringLiteral("reg"),
        QStringLiteral("inf"),
        QStringLiteral("diagcab"),
        QStringLiteral("settingcontent-ms"),
        QStringLiteral("library-ms"),
        QStringLiteral("search-ms"),
        QStringLiteral("searchconnector-ms"),
    };
    return set;
}

QString programExtensionOf(const QString &fileName)
{
    QString name = fileName;
    // Expects a bare file name: in a full path the drive's colon would cut off everything after
    // the letter. The stream goes before the trailing dots and blanks, because it can hide them:
    // "a.exe. :s" becomes "a.exe. " and then "a.exe".
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    if (colon >= 0) name.truncate(colon);
    while (!name.isEmpty() && (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' '))))
        name.chop(1);
    // Only the last extension counts: "letter.pdf.exe" gives "exe", while "a.exe.pdf" gives an
    // empty text.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return {};
    const QString ext = name.mid(dot + 1).toLower();
    return programExtensions().contains(ext) ? ext : QString();
}

} // namespace attachments
