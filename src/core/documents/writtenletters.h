#pragma once
// What the client last wrote at each letter path, so that making a letter
// again replaces its own untouched file silently but never a file the clerk
// has edited since (or one it never wrote). Kept in the preferences under
// "written_letters" as a JSON object: path -> {"size", "modified", "sha256"}.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>

namespace documents {

struct WrittenFile
{
    qint64 size = -1;
    qint64 modifiedMs = 0; // modification time, milliseconds since the epoch
    QByteArray sha256;     // hex
    friend bool operator==(const WrittenFile &, const WrittenFile &) = default;
};

class WrittenLetters
{
public:
    static constexpr char kPreferencesKey[] = "written_letters";

    // An unreadable or foreign value reads as nothing written.
    [[nodiscard]] static WrittenLetters fromJson(const QByteArray &bytes);
    [[nodiscard]] QByteArray toJson() const;

    [[nodiscard]] std::optional<WrittenFile> lastWritten(const QString &path) const;
    void remember(const QString &path, const WrittenFile &file);
    // Drops the paths that hold no file any more (blocking: stats each).
    void forgetMissing();
    [[nodiscard]] qsizetype size() const { return m_files.size(); }

private:
    QHash<QString, WrittenFile> m_files; // by absolute path
};

// The file at `path` as it is now; nothing when there is no file. Blocking:
// reads the whole file for its hash.
[[nodiscard]] std::optional<WrittenFile> describeFile(const QString &path);

// True when writing at `path` would replace a file that is not exactly what
// `written` says this client last wrote there. Blocking.
[[nodiscard]] bool needsKeepOrReplace(const WrittenLetters &written, const QString &path);

// The path "Keep both" writes to: "Darta_12_2081-82 (2).docx", or (3), ...,
// the first such name that holds no file. Blocking.
[[nodiscard]] QString keptBothPath(const QString &path);

} // namespace documents
