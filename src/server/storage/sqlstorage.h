#pragma once
// Storage on Qt SQL: a SQLite file (WAL mode) or a PostgreSQL database
// through the QPSQL driver. Every statement binds its values; the two
// dialects differ only in the schema's column types and a few set-up
// statements.

#include "storage/numberlog.h"
#include "storage/storage.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

#include <memory>

class SqlStorage final : public Storage
{
public:
    // `database`: a SQLite file path (created when missing) or a
    // postgresql://user@host:port/dbname URL. The URL carries no password:
    // libpq reads PGPASSWORD or ~/.pgpass. Query items (sslmode=...) pass on
    // to libpq as connection options.
    explicit SqlStorage(const QString &database);
    ~SqlStorage() override;

    [[nodiscard]] static bool isPostgresUrl(const QString &database);

    bool open() override;
    // A connection that only reads, for a pool of readers beside the one that
    // writes (which opened, and so migrated, the database first). On SQLite it
    // is opened read-only; WAL lets it read while the writer writes.
    bool openForReading();
    void close() override;
    int schemaVersion() override;
    QString lastError() const override { return m_error; }
    void recover(bool probe) override;
    bool takeFailure() override;
    bool storageFull() const override { return m_full; }
    Health health() override; // (sqlhealth.cpp)
    // What an administrator should hear about the database found at open (a
    // file other users can read), or empty.
    [[nodiscard]] QString openWarning() const { return m_warning; }
    // The open connection, for the commands that copy whole tables (copy, set-counter).
    [[nodiscard]] QSqlDatabase connection() const { return db(); }

    bool begin() override;
    bool commit() override;
    void rollback() override;

    std::optional<UserRow> userByPhone(const QString &phone) override;
    std::optional<UserRow> userById(qint64 id) override;
    std::optional<qint64> addUser(const UserRow &user) override;
    bool ensureDepartment(const QString &id, const QString &name) override;
    std::optional<QList<UserRow>> users() override;
    bool updateUser(const UserRow &user) override;
    bool setPasswordHash(qint64 userId, const QByteArray &hash) override;
    std::optional<int> activeAdministrators() override;
    std::optional<QList<Department>> departments() override;
    std::optional<Department> addDepartment(const QString &name) override;

    bool storeToken(const QString &lookup, const QByteArray &hash, qint64 userId,
                    qint64 createdSecs, qint64 expiresSecs) override;
    QList<TokenRow> tokensByLookup(const QString &lookup) override;
    void deleteExpiredTokens(qint64 nowSecs) override;
    void keepNewestTokens(qint64 userId, int keep, qint64 nowSecs) override;
    bool deleteToken(const QString &lookup, const QByteArray &hash) override;
    bool deleteUserTokens(qint64 userId, const QString &exceptLookup = {},
                          const QByteArray &exceptHash = {}) override;

    ThrottleVerdict throttleReserve(const QList<ThrottleCount> &counts, qint64 nowMs,
                                    QList<int> *before) override;
    void throttleConfirm(const QList<ThrottleCount> &counts, qint64 atMs, qint64 nowMs,
                         qint64 blockMs) override;
    void throttleRelease(const QStringList &keys, qint64 atMs) override;
    void throttleClear(const QString &key) override;
    void throttlePrune(qint64 nowMs, qint64 windowMs) override;

    std::optional<StoredRecord> createRecord(const NewRecord &record) override;
    std::optional<StoredRecord> record(Register reg, qint64 id) override;
    std::optional<bool> numberTaken(Register reg, const QString &fiscalYear,
                                    qint64 number) override;
    std::optional<qint64> insertNumberedRecord(const NewRecord &record, qint64 number) override;
    bool raiseCounter(Register reg, const QString &fiscalYear, qint64 number) override;
    std::optional<QList<StoredRecord>> records(Register reg) override;
    std::optional<QList<std::pair<qint64, qint64>>> recordVersions(Register reg) override;
    std::optional<QList<StoredRecord>> recordsAfter(Register reg, qint64 afterId) override;
    bool updateRecord(Register reg, qint64 id, const QByteArray &body, const QString &updatedAt,
                      std::optional<qint64> expectedVersion = {}) override;
    std::optional<ChangeState> changeState() override; // (sqlchanges.cpp)
    std::optional<QList<StoredRecord>> recordsChangedAfter(Register reg, qint64 after,
                                                           int limit) override;
    // A new random id for the database (a restored copy is another database to its clients).
    [[nodiscard]] static bool renewDatabaseId(QSqlDatabase db, QString *error);

    bool addHistory(Register reg, qint64 recordId, const HistoryRow &row) override;
    std::optional<QList<HistoryRow>> history(Register reg, qint64 recordId) override;
    std::optional<qint64> renderGeneration() override;
    bool bumpRenderGeneration() override;

    std::optional<SavedAnswer> savedAnswer(qint64 userId, const QString &key,
                                           qint64 sinceSecs) override;
    bool saveAnswer(qint64 userId, const QString &key, const SavedAnswer &answer,
                    qint64 nowSecs) override;
    void deleteAnswersBefore(qint64 secs) override;

    bool addUpload(const UploadRow &row) override;
    std::optional<UploadRow> uploadById(const QString &id) override;
    std::optional<UploadRow> uploadByToken(const QString &token) override;
    bool finishUpload(const QString &id, const QString &token, qint64 nowSecs) override;
    QStringList deleteUnfinishedUploads(qint64 beforeSecs) override;
    std::optional<UploadUsage> uploadUsage(qint64 userId, qint64 sinceSecs) override;
    std::optional<bool> uploadKept(const QString &token) override;
    std::optional<QStringList> reclaimUploads(qint64 beforeSecs) override;

private:
    bool connectTo(bool reader);
    bool migrate();
    // SQLite: a copy of the file as it was, before a migration changes it.
    bool backUpBeforeMigrating();
    void setError(const QString &error);
    void setError(const QSqlError &error);
    bool prepareSqliteFile();
    bool exec(const QString &sql);
    // Begins a transaction that runs in turn with every other process's throttle work.
    bool beginThrottle();
    // Rows of login_failures under `key` since `sinceMs`; nullopt on failure.
    std::optional<int> throttleRows(const QString &key, qint64 sinceMs);
    // Deletes one row under `key` taken at `atMs`.
    bool deleteThrottleRow(const QString &key, qint64 atMs);
    std::optional<QList<UserRow>> usersWhere(const QString &where, const QVariantList &values);
    // Prepares, binds and runs one statement; false (with the error kept) on failure.
    bool run(QSqlQuery &q, const QString &sql, const QVariantList &values);
    std::optional<UploadRow> uploadWhere(const QString &column, const QString &value);
    std::optional<QList<StoredRecord>> recordsWhere(const QString &where,
                                                    const QVariantList &values);

    QString m_database;
    QString m_connection;
    bool m_postgres = false;
    QString m_error;
    bool m_failed = false;
    bool m_full = false;
    // The last write refused for a full disk or a read-only database, until a commit succeeds.
    Health m_writeProblem;
    QString m_warning;
    NumberLog m_numbers; // SQLite only: the highest numbers given, beside the file
    // The numbers the open transaction gives, written to m_numbers before it commits.
    QHash<QString, qint64> m_givenNumbers;
    bool m_inTransaction = false;
    bool noteGiven(Register reg, const QString &fiscalYear, qint64 number);
    // The statements run for every row of an import (and every history row), prepared once
    // per connection.
    std::unique_ptr<QSqlQuery> m_numberTaken;
    std::unique_ptr<QSqlQuery> m_insertNumbered;
    std::unique_ptr<QSqlQuery> m_addHistory;
    void dropStatements();
    QSqlDatabase db() const;
    // Inside a write's transaction: the database's next change number.
    std::optional<qint64> nextChangeNumber();
};
