#pragma once
// What differs between the two registers (incoming Darta, outgoing Chalani)
// where the client talks to the server, keeps its cache, and writes its
// documents and printed books: paths, cache key, number key, failure
// messages, the colours that tell the register apart, and the headings of
// its table. The pages' own texts are the app's (RegisterTable).

#include "protocol/registerkind.h"
#include "records/recordlist.h"

#include <QString>
#include <QtGlobal>

namespace views {
// When a value counts as empty for display.
enum class Emptiness {
    Untrimmed, // its text is empty (a text of blanks is shown as those blanks)
    Trimmed,   // its text is empty after trimming (a text of blanks is "N/A")
};
} // namespace views

struct RegisterTraits
{
    RegisterKind kind;

    // The server protocol and the cache.
    const char *pathSegment;  // "dartas"
    const char *listPath;     // "/dartas"
    const char *cacheKey;     // "cached_dartas"
    const char *numberKey;    // "dartaNumber"
    const char *loadFailed;   // "Failed to load darta records."
    const char *createFailed; // "Failed to create darta record."
    RecordList::Field numberField;
    quint32 colour;      // ARGB: the register's pages and controls; it tells the register
    quint32 colourLight; // ARGB: where its gradients run to, focus borders

    // The register's table, on screen and in print.
    QString numberHeading;       // column 1
    QString counterpartyHeading; // column 3
    QString dateHeading;         // column 4
    views::Emptiness emptiness;
};

[[nodiscard]] const RegisterTraits &registerTraits(RegisterKind kind);
