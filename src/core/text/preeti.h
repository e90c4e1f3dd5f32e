#pragma once
// Text typed in the Preeti font to Unicode Devanagari.
//
// A Preeti cell stores ASCII (and a few Windows-1252) characters; the font
// draws each as a Devanagari letter, sign or piece of one, in the order a
// typist sees them rather than the Unicode order. The conversion maps every
// character by the font's keyboard layout, then puts the pieces in Unicode
// order: the short-i sign (typed before its consonant cluster) moves after
// the cluster, the reph (typed after the cluster and its vowel signs) moves
// before it, a half form followed by the vowel bar becomes the full letter,
// and vowel signs typed in two strokes (ा with े for ो) are joined.
// Characters the font draws as themselves (space, comma, line breaks) are
// kept; the font's digits are the shifted number row (")!@#" = "०१२३"), its
// unshifted number row draws letters.

#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace preeti {

// Also takes U+0080-U+009F as the Windows-1252 characters of those codes.
[[nodiscard]] QString toUnicode(QStringView preetiText);

// Bytes of Windows-1252, the code page old Preeti ("ANSI") files are saved in.
[[nodiscard]] QString fromWindows1252(QByteArrayView bytes);

} // namespace preeti
