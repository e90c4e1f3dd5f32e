#include "import/importer.h"

#include "common/recordrules.h"
#include "common/serverclock.h"
#include "documents/sheetreader.h"
#include "import/importrows.h"
#include "storage/historyrows.h"
#include "storage/sqlstorage.h"
#include "text/preeti.h"

#include <QDate>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTemporaryFile>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <deque>
#include <map>

using namespace importrows;
using documents::MergedArea;
using documents::SheetReader;
using documents::SheetRow;
using json = nlohmann::ordered_json;

namespace {

// Whether a merged cell in the row at `line` covers several columns or goes on below it.
bool spansTwoRows(int line, const QList<MergedArea> &merged)
{
    for (const MergedArea &m : merged)
        if (m.top == line && (m.right > m.left || m.bottom > m.top)) return true;
    return false;
}

// The header of `rows` rows from top[first]: each column's name is its cells in those rows
// joined by a space, a merged cell counting once in every column it covers.
SheetRow headerOf(const std::deque<SheetRow> &top, size_t first, int rows,
                  const QList<MergedArea> &merged)
{
    const int line = top[first].line;
    SheetRow header;
    header.line = line;
    if (rows <= 1) {
        header.cells = top[first].cells;
        return header;
    }
    const auto cellAt = [&](int l, int col) -> QString {
        for (size_t k = first; k < top.size() && top[k].line <= l; ++k)
            if (top[k].line == l) return top[k].cells.value(col);
        return {};
    };
    QList<MergedArea> inHeader; // the merged cells that start in the header rows
    for (const MergedArea &m : merged)
        if (m.top >= line && m.top < line + rows) inHeader.append(m);
    int columns = 0;
    for (size_t k = first; k < top.size() && top[k].line < line + rows; ++k)
        columns = std::max(columns, int(top[k].cells.size()));
    for (const MergedArea &m : std::as_const(inHeader))
        columns = std::max(columns, m.right + 1);
    columns = std::min(columns, 16384);
    for (int col = 0; col < columns; ++col) {
        QStringList parts;
        const MergedArea *last = nullptr;
        for (int l = line; l < line + rows; ++l) {
            const MergedArea *area = nullptr;
            for (const MergedArea &m : std::as_const(inHeader))
                if (l >= m.top && l <= m.bottom && col >= m.left && col <= m.right) {
                    area = &m;
                    break;
                }
            if (area && area == last) continue; // a merged cell counts once in its column
            last = area;
            const QString text = (area ? cellAt(area->top, area->left) : cellAt(l, col)).trimmed();
            if (!text.isEmpty()) parts << text;
        }
        header.cells << parts.join(u' ');
    }
    return header;
}

} // namespace

// How many rows from the top may stand above the header row (a register's title, the office's
// name).
constexpr int kHeaderSearchRows = 10;
// The refused rows the report lists one by one (the rest are counted).
constexpr qsizetype kListedRefusals = 1000;

namespace {

void fail(const QString &message)
{
    std::fprintf(stderr, "darta-server: import: %s\n", message.toUtf8().constData());
}

// File text in the report: control characters (a line break in a cell) shown as spaces.
QString shown(QString text)
{
    for (QChar &c : text)
        if (c.category() == QChar::Other_Control) c = u' ';
    return text.size() > 60 ? text.left(60) + QStringLiteral("…") : text;
}

struct Refusal
{
    int line;
    QString reason;
};

// A row without a number, stored after the numbered ones so that its new
// number never takes one the file gives later. Its record waits in a file of
// its own, not in memory.
struct Pending
{
    QString fiscalYear;
    qint64 at;
    qint64 size;
};

class Import
{
public:
    Import(const ImportOptions &o, Storage &storage, Register reg, const UserRow &user)
        : m_o(o), m_storage(storage), m_reg(reg), m_user(user), m_now(ServerClock().now()),
          m_createdAt(ServerClock::isoText(m_now)), m_fileName(QFileInfo(o.input).fileName()),
          m_nextYear(m_now.date().year() + 1),
          // A register's records take a few times its file; far more is a file whose few
          // texts are named by many rows, made to fill the database.
          m_bodyCap(32 * QFileInfo(o.input).size() + (qint64(64) << 20))
    {
    }

    enum class Header { Found, NamesNothing, Failed };

    void setFirstLine(int line) { m_firstLine = line; }
    void setHeaderRows(int rows) { m_headerRows = rows; }

    // Why the import stopped (a file too large), beside the database's failures.
    [[nodiscard]] QString fatal() const { return m_fatal; }

    // Sets up the columns from a header row. NamesNothing for a row that names no member (a
    // title above the header); Failed with the error printed.
    Header readHeader(const SheetRow &header)
    {
        m_columns.clear();
        m_notes.clear();
        m_headerLine = header.line;
        QHash<QString, Column> mapped;
        for (const QString &m : m_o.maps) {
            const qsizetype eq = m.lastIndexOf(u'=');
            const auto column = eq > 0 ? mappedColumn(m.mid(eq + 1).trimmed()) : std::nullopt;
            if (!column) {
                fail(QStringLiteral("--map wants HEADER=member with a member a record can have: ") +
                     m);
                return Header::Failed;
            }
            mapped.insert(headerKey(m.left(eq)), *column);
        }
        QSet<QString> preetiKeys;
        for (const QString &p : m_o.preeti)
            preetiKeys.insert(headerKey(p));
        const bool preetiAll = preetiKeys.contains(QStringLiteral("all"));
        QSet<QString> usedMaps, usedPreeti, members;
        for (const QString &h : header.cells) {
            const QString key = headerKey(h);
            Column c = mapped.contains(key) ? mapped.value(key) : columnOf(h);
            if (mapped.contains(key)) usedMaps.insert(key);
            const QString member = c.field == Field::Number       ? QStringLiteral("number")
                                   : c.field == Field::FiscalYear ? QStringLiteral("financialYear")
                                                                  : c.member;
            if (c.field == Field::None) {
                if (!h.trimmed().isEmpty())
                    m_notes
                        << QStringLiteral("\"%1\" (no member: name one with --map)").arg(shown(h));
            } else if (c.field == Field::ServerOwn) {
                m_notes << QStringLiteral("\"%1\" (the server's own)").arg(shown(h));
                c.field = Field::None;
            } else if (members.contains(member)) {
                fail(
                    QStringLiteral("two columns give %1; --map one of them elsewhere").arg(member));
                return Header::Failed;
            } else {
                members.insert(member);
            }
            const bool preeti = c.field != Field::None && (preetiKeys.contains(key) ||
                                                           preetiKeys.contains(headerKey(member)) ||
                                                           (preetiAll && isTextField(c.field)));
            if (preeti) usedPreeti << (preetiKeys.contains(key) ? key : headerKey(member));
            m_columns.append({c, preeti});
        }
        if (members.isEmpty()) return Header::NamesNothing;
        for (auto it = mapped.cbegin(); it != mapped.cend(); ++it) {
            if (!usedMaps.contains(it.key())) {
                fail(QStringLiteral("--map: the header row has no column \"%1\"").arg(it.key()));
                return Header::Failed;
            }
        }
        for (const QString &p : std::as_const(preetiKeys)) {
            if (p != u"all" && !usedPreeti.contains(p)) {
                fail(QStringLiteral("--preeti: no imported column \"%1\"").arg(p));
                return Header::Failed;
            }
        }
        if (!members.contains(QStringLiteral("subject"))) {
            fail(QStringLiteral("no column gives the subject (\"विषय\", \"Subject\", or --map)"));
            return Header::Failed;
        }
        return Header::Found;
    }

    // Stores one row (inside the transaction), or notes why it is refused.
    // False on a database failure, which ends the import.
    bool addRow(const SheetRow &row)
    {
        ++m_read;
        QString why = row.refusal;
        std::optional<qint64> number;
        QString fiscal;
        bool bsCell = false;
        const json body = why.isEmpty() ? recordOf(row, &number, &fiscal, &bsCell, &why) : json();
        if (!why.isEmpty()) {
            refuse(row.line, why);
            return true;
        }
        const QByteArray text = QByteArray::fromStdString(body.dump());
        if (const char *limit = recordrules::limitError({text.constData(), size_t(text.size())})) {
            refuse(row.line, QString::fromLatin1(limit));
            return true;
        }
        m_bsDateCells += bsCell;
        m_bodyBytes += text.size();
        if (m_bodyBytes > m_bodyCap) {
            m_fatal = QStringLiteral("file too large: its records would take more than %1 MB "
                                     "(line %2)")
                          .arg(m_bodyCap >> 20)
                          .arg(row.line);
            return false;
        }
        if (!number) {
            if (!m_pendingFile.isOpen() && !m_pendingFile.open()) {
                m_fatal =
                    QStringLiteral("cannot write a temporary file: ") + m_pendingFile.errorString();
                return false;
            }
            const qint64 at = m_pendingFile.pos();
            if (m_pendingFile.write(text) != text.size()) {
                m_fatal =
                    QStringLiteral("cannot write a temporary file: ") + m_pendingFile.errorString();
                return false;
            }
            m_pending.push_back({fiscal, at, text.size()});
            ++m_accepted;
            return true;
        }
        QHash<qint64, int> &seen = m_seen[fiscal];
        if (const int first = seen.value(*number)) {
            refuse(row.line, QStringLiteral("number %1 of %2 is also on line %3")
                                 .arg(*number)
                                 .arg(fiscal)
                                 .arg(first));
            return true;
        }
        const auto taken = m_storage.numberTaken(m_reg, fiscal, *number);
        if (!taken) return false;
        if (*taken) {
            refuse(row.line,
                   QStringLiteral("number %1 of %2 exists already").arg(*number).arg(fiscal));
            return true;
        }
        ++m_accepted;
        const auto id = m_storage.insertNumberedRecord(newRecord(fiscal, text), *number);
        if (!id || !writeHistory(*id)) return false;
        seen.insert(*number, row.line);
        qint64 &highest = m_highest[fiscal];
        highest = std::max(highest, *number);
        ++m_imported;
        return true;
    }

    // The counters past the numbers brought in, then the rows without a number.
    bool finish()
    {
        for (const auto &[fiscal, highest] : m_highest)
            if (!m_storage.raiseCounter(m_reg, fiscal, highest)) return false;
        if (m_pending.empty()) return true;
        if (!m_pendingFile.flush()) {
            m_fatal =
                QStringLiteral("cannot write a temporary file: ") + m_pendingFile.errorString();
            return false;
        }
        for (const Pending &p : m_pending) {
            m_pendingFile.seek(p.at);
            const QByteArray body = m_pendingFile.read(p.size);
            if (body.size() != p.size) {
                m_fatal = QStringLiteral("cannot read a temporary file back: ") +
                          m_pendingFile.errorString();
                return false;
            }
            const auto stored = m_storage.createRecord(newRecord(p.fiscalYear, body));
            if (!stored || !writeHistory(stored->id)) return false;
            ++m_imported;
        }
        return true;
    }

    [[nodiscard]] bool refusedAny() const { return m_refusedCount > 0; }

    void report(bool stored) const
    {
        QString out;
        out += QStringLiteral("%1 import of %2\n").arg(registerName(m_reg), m_fileName);
        if (m_headerRows > 1)
            out += QStringLiteral("header rows: lines %1 to %2\n")
                       .arg(m_headerLine)
                       .arg(m_headerLine + m_headerRows - 1);
        if (m_headerLine > m_firstLine)
            out += QStringLiteral("header row: line %1 (the lines above it are left out)\n")
                       .arg(m_headerLine);
        out += QStringLiteral("rows read: %1\n").arg(m_read);
        out += QStringLiteral("%1: %2\n")
                   .arg(stored ? QStringLiteral("imported") : QStringLiteral("would import"))
                   .arg(stored ? m_imported : m_accepted);
        out += QStringLiteral("refused: %1\n").arg(m_refusedCount);
        for (const Refusal &r : m_refused)
            out += QStringLiteral("  line %1: %2\n").arg(r.line).arg(r.reason);
        if (m_refusedCount > m_refused.size())
            out += QStringLiteral("  (and %1 more rows refused)\n")
                       .arg(m_refusedCount - m_refused.size());
        if (m_bsDateCells > 0)
            out += QStringLiteral("date cells read as BS dates (their year is past %1): %2\n")
                       .arg(m_nextYear)
                       .arg(m_bsDateCells);
        if (!m_notes.isEmpty())
            out += QStringLiteral("columns not imported: ") + m_notes.join(QStringLiteral(", ")) +
                   u'\n';
        for (const auto &[fiscal, highest] : m_highest)
            out += QStringLiteral("%1: numbers up to %2 imported\n").arg(fiscal).arg(highest);
        if (m_o.dryRun)
            out += QStringLiteral("dry run: nothing was written\n");
        else if (!stored)
            out += QStringLiteral("nothing was written: rows were refused (--skip-bad-rows "
                                  "imports the others)\n");
        std::fputs(out.toUtf8().constData(), stdout);
    }

private:
    void refuse(int line, const QString &why)
    {
        ++m_refusedCount;
        if (m_refused.size() < kListedRefusals) m_refused.append({line, why});
    }

    struct ColumnUse
    {
        Column column;
        bool preeti = false;
    };

    // The record's first history row tells where it came from (as a create's, it lists no
    // changes: the record as imported is its first state).
    bool writeHistory(qint64 id)
    {
        return historyrows::write(m_storage, m_reg, id, m_now, m_user.id, m_user.name,
                                  QStringLiteral("import"), json::object());
    }

    NewRecord newRecord(const QString &fiscal, const QByteArray &body) const
    {
        NewRecord n;
        n.reg = m_reg;
        n.body = body;
        n.fiscalYear = fiscal;
        n.createdAt = m_createdAt;
        n.createdById = m_user.id;
        n.departmentId = m_user.departmentId;
        return n;
    }

    // The record of a row in the member order of a new record; `why` set when it is refused.
    json recordOf(const SheetRow &row, std::optional<qint64> *number, QString *fiscal, bool *bsCell,
                  QString *why) const
    {
        QHash<int, QString> values; // by Field
        QList<std::pair<QString, QString>> extras;
        bool dateIsCell = false;
        for (qsizetype i = 0; i < m_columns.size(); ++i) {
            const ColumnUse &use = m_columns.at(i);
            if (use.column.field == Field::None) continue;
            if (use.column.field == Field::DocumentDate) dateIsCell = row.dateCells.contains(i);
            QString v = i < row.cells.size() ? row.cells.at(i) : QString();
            if (use.preeti) v = preeti::toUnicode(v);
            if (use.column.field == Field::Extra)
                extras.append({use.column.member, v});
            else
                values.insert(int(use.column.field), v);
        }
        const auto value = [&](Field f) { return values.value(int(f)); };

        const QString numberText = value(Field::Number).trimmed();
        if (!numberText.isEmpty()) {
            *number = importrows::number(numberText);
            if (!*number) {
                *why = QStringLiteral("number \"%1\" is not a whole number from 1")
                           .arg(shown(numberText));
                return {};
            }
        }
        // Our export writes "N/A" for a letter without a date.
        const QString dateText = value(Field::DocumentDate).trimmed();
        std::optional<DocumentDate> date;
        if (!dateText.isEmpty() && dateText != u"N/A") {
            date = dateIsCell ? dateCellDate(dateText, m_nextYear, bsCell, why)
                              : documentDate(dateText, why);
            if (!date) {
                *why = shown(*why);
                return {};
            }
        }
        const QString fiscalText = value(Field::FiscalYear).trimmed();
        if (!fiscalText.isEmpty() && fiscalText != u"-") {
            const auto fy = fiscalYear(fiscalText);
            if (!fy) {
                *why = QStringLiteral("fiscal year \"%1\" is not one such as 2079/80")
                           .arg(shown(fiscalText));
                return {};
            }
            *fiscal = *fy;
        } else if (date && date->bsFiscal > 0) {
            *fiscal = ServerClock::fiscalYearText(date->bsFiscal);
        } else {
            *why = QStringLiteral("no fiscal year, and no date to work it out from");
            return {};
        }
        const QString subject = value(Field::Subject).trimmed();
        if (subject.isEmpty()) {
            *why = QStringLiteral("no subject");
            return {};
        }
        const auto secret = confidential(value(Field::IsConfidential));
        if (!secret) {
            *why = QStringLiteral("confidential \"%1\" is neither yes nor no")
                       .arg(shown(value(Field::IsConfidential)));
            return {};
        }

        json body = json::object();
        body["subject"] = subject.toStdString();
        body["documentDate"] = date ? date->text.toStdString() : std::string();
        body["receiverInfo"] = value(Field::ReceiverInfo).trimmed().toStdString();
        if (values.contains(int(Field::DocumentType)))
            body["documentType"] = value(Field::DocumentType).trimmed().toStdString();
        body["isConfidential"] = *secret;
        const QString remarks = value(Field::Remarks);
        if (!remarks.trimmed().isEmpty()) body["remarks"] = remarks.toStdString();
        // Our export writes "No" for a record without an attachment.
        const QString attached = value(Field::AttachedFile).trimmed();
        if (!attached.isEmpty() && attached != u"No") body["attachedFile"] = attached.toStdString();
        if (m_reg == Register::Darta) {
            body["receivedPatraDate"] = nullptr;
            body["receiverName"] = value(Field::ReceiverName).trimmed().toStdString();
            body["receivedDate"] = nullptr;
        } else {
            if (values.contains(int(Field::ReceiverName)))
                body["receiverName"] = value(Field::ReceiverName).trimmed().toStdString();
            body["patraDate"] = nullptr;
        }
        for (const auto &[member, v] : std::as_const(extras))
            if (!v.trimmed().isEmpty()) body[member.toStdString()] = v.trimmed().toStdString();
        body["importedFrom"] = m_fileName.toStdString();
        return body;
    }

    const ImportOptions &m_o;
    Storage &m_storage;
    Register m_reg;
    UserRow m_user;
    QDateTime m_now;
    QString m_createdAt;
    QString m_fileName;
    QList<ColumnUse> m_columns;
    QStringList m_notes;
    QString m_fatal;
    int m_nextYear;
    qint64 m_bodyCap;
    qint64 m_bodyBytes = 0;
    QList<Refusal> m_refused; // the first kListedRefusals
    qsizetype m_refusedCount = 0;
    qsizetype m_accepted = 0;
    qsizetype m_bsDateCells = 0;
    int m_headerRows = 1;
    std::vector<Pending> m_pending;
    QTemporaryFile m_pendingFile;
    QHash<QString, QHash<qint64, int>> m_seen; // per fiscal year: number to the line it came on
    std::map<QString, qint64> m_highest;       // per fiscal year
    int m_headerLine = 0;
    int m_firstLine = 0; // the first row with anything in it
    qsizetype m_read = 0;
    qsizetype m_imported = 0;
};

} // namespace

int runImport(const ImportOptions &o)
{
    if (o.database.isEmpty() || o.input.isEmpty() || o.user.isEmpty() ||
        (o.kind != u"darta" && o.kind != u"chalani")) {
        fail(QStringLiteral("give --database, --kind darta|chalani, --input and --user"));
        return 2;
    }
    const Register reg = o.kind == u"darta" ? Register::Darta : Register::Chalani;
    QString error;
    const std::unique_ptr<SheetReader> sheet = documents::openSheet(o.input, o.sheet, &error);
    if (!sheet) {
        fail(error);
        return 1;
    }
    // The first rows: the header is among them, maybe below a title.
    std::deque<SheetRow> top;
    for (SheetRow r; int(top.size()) < kHeaderSearchRows + 2 && sheet->next(&r);)
        top.push_back(std::move(r));
    if (!sheet->error().isEmpty()) {
        fail(sheet->error());
        return 1;
    }
    if (top.empty()) {
        fail(QStringLiteral("no header row: the sheet is empty"));
        return 1;
    }

    // The records need their creator in the database: a missing file is a wrong path, not a
    // database to create (which a dry run, at least, must not do).
    if (!SqlStorage::isPostgresUrl(o.database) && !QFileInfo::exists(o.database)) {
        fail(QStringLiteral("no database at %1").arg(o.database));
        return 1;
    }
    SqlStorage storage(o.database);
    if (!storage.open()) {
        fail(QStringLiteral("cannot open the database: ") + storage.lastError());
        return 1;
    }
    const auto user = storage.userByPhone(o.user.trimmed());
    if (!user) {
        fail(QStringLiteral("no user with phone number %1").arg(o.user));
        return 1;
    }
    // Records appear under their creator's name: only an administrator who may still sign
    // in brings a register in.
    if (user->disabled) {
        fail(QStringLiteral("the user %1 is disabled (set-user --enable lets them in again)")
                 .arg(user->phone));
        return 1;
    }
    if (!user->isAdmin) {
        fail(QStringLiteral("the user %1 is not an administrator (set-user --admin makes them one)")
                 .arg(user->phone));
        return 1;
    }
    // The header is the first row (or rows) that names a member: a title may stand above
    // it. It spans two rows when a merged cell in its first row covers several columns or
    // both rows (--header-rows says how many otherwise).
    Import import(o, storage, reg, *user);
    import.setFirstLine(top.front().line);
    bool found = false;
    for (int i = 0; i < kHeaderSearchRows && i < int(top.size()) && !found; ++i) {
        QList<int> counts;
        if (o.headerRows > 0)
            counts = {o.headerRows};
        else if (spansTwoRows(top[size_t(i)].line, sheet->merged()))
            counts = {2, 1};
        else
            counts = {1};
        for (const int n : counts) {
            const SheetRow header = headerOf(top, size_t(i), n, sheet->merged());
            import.setHeaderRows(n);
            const auto result = import.readHeader(header);
            if (result == Import::Header::Failed) return 1;
            if (result == Import::Header::NamesNothing) continue;
            // The rows of the header go, the rows below it stay.
            while (!top.empty() && top.front().line < header.line + n)
                top.pop_front();
            found = true;
            break;
        }
    }
    if (!found) {
        fail(QStringLiteral("no header row: none of the first rows names a record member "
                            "(\"विषय\", \"Subject\", ...)"));
        return 1;
    }

    if (!storage.begin()) {
        fail(QStringLiteral("cannot start the transaction: ") + storage.lastError());
        return 1;
    }
    const auto abandon = [&](const QString &why) {
        storage.rollback();
        fail(why);
        return 1;
    };
    const auto failed = [&] {
        return abandon(import.fatal().isEmpty() ? QStringLiteral("database: ") + storage.lastError()
                                                : import.fatal());
    };
    for (const SheetRow &row : top)
        if (!import.addRow(row)) return failed();
    top.clear();
    SheetRow row;
    while (sheet->next(&row))
        if (!import.addRow(row)) return failed();
    if (!sheet->error().isEmpty()) return abandon(sheet->error());
    if (!import.finish()) return failed();

    const bool store = !o.dryRun && (o.skipBadRows || !import.refusedAny());
    if (!store) {
        storage.rollback();
    } else if (!storage.commit()) {
        return abandon(QStringLiteral("cannot store the import: ") + storage.lastError());
    }
    import.report(store);
    storage.close();
    if (import.refusedAny() && !o.skipBadRows) return 1;
    return 0;
}
