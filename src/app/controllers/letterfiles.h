#pragma once
// Writing a letter file (.docx) where the clerk will find it, for the Word
// model page and the record editor alike: a file at that path that this
// client did not write, or that was changed since it wrote it, is not
// replaced silently. The page asks "keep both" (the default: the letter goes
// beside it as "... (2).docx") or "replace", and what was written is
// remembered so that the next letter for the same path replaces it without
// asking while nobody has touched it.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QString>
#include <memory>
#include <qcorotask.h>

class AppServices;

class LetterFiles : public QObject
{
    Q_OBJECT

public:
    struct Outcome
    {
        QString failure;        // empty when the letter was written
        QString path;           // where it was written (a kept-both name after "Keep both")
        bool cancelled = false; // the question was withdrawn (cancel())
    };

    using QObject::QObject;
    ~LetterFiles() override;

    // Writes `bytes` at `path`, asking first when needed (see above); with
    // `makeFolder`, a missing folder is made first (the documents folder of
    // a fresh account). One letter at a time: a second call while one asks
    // cancels the first.
    QCoro::Task<Outcome> save(QPointer<AppServices> services, QString path, QByteArray bytes,
                              bool makeFolder = false);

    // The question: shown while a letter waits for its answer.
    [[nodiscard]] bool asking() const { return m_answer != nullptr; }
    [[nodiscard]] QString existingFileName() const { return m_askedName; }
    void keepBoth() { answer(true); }
    void replace() { answer(false); }
    // Withdraws the question: the waiting letter is not written.
    void cancel();

signals:
    void askingChanged();

private:
    void answer(bool keepBoth);
    std::shared_ptr<QPromise<int>> m_answer; // 1 keep both, 0 replace, -1 withdrawn
    QString m_askedName;
};
