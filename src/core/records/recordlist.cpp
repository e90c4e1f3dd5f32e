#include "records/recordlist.h"

#include "backend/serviceerror.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <simdjson.h>

#include <array>
#include <cstring>

namespace {

constexpr qint32 kMissing = -1;

struct Span
{
    qint32 offset = 0;
    qint32 length = kMissing;
};

// Fields whose lower-cased text is kept for searching, and where it lives.
constexpr std::array<RecordList::Field, 5> kSearched = {
    RecordList::DartaNumber, RecordList::ChalaniNumber, RecordList::Subject,
    RecordList::ReceiverInfo, RecordList::DocumentType};
constexpr int kLowerSlots = int(kSearched.size());
constexpr int kSlots = RecordList::FieldCount + kLowerSlots;

constexpr int lowerSlot(RecordList::Field f)
{
    for (int i = 0; i < kLowerSlots; ++i)
        if (kSearched[i] == f) return RecordList::FieldCount + i;
    return -1;
}

int fieldForKey(std::string_view key)
{
    static constexpr std::array<std::pair<std::string_view, RecordList::Field>, 10> keys = {{
        {"id", RecordList::Id},
        {"dartaNumber", RecordList::DartaNumber},
        {"chalaniNumber", RecordList::ChalaniNumber},
        {"subject", RecordList::Subject},
        {"documentDate", RecordList::DocumentDate},
        {"receiverInfo", RecordList::ReceiverInfo},
        {"documentType", RecordList::DocumentType},
        {"remarks", RecordList::Remarks},
        {"attachedFile", RecordList::AttachedFile},
        {"financialYear", RecordList::FinancialYear},
    }};
    for (const auto &[k, f] : keys)
        if (k == key) return f;
    return -1;
}

std::string_view trimmed(std::string_view s)
{
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

} // namespace

struct RecordList::Data
{
    QByteArray bytes;                              // a UTF-8 JSON array of the records
    bool bareArray = false;                        // bytes are the received text itself
    std::vector<std::pair<qint64, qint64>> slices; // offset, length into bytes
    QString pool;                                  // every view text, back to back
    std::vector<Span> spans;                       // kSlots per record

    [[nodiscard]] const Span &span(qsizetype i, int slot) const
    {
        return spans[size_t(i) * kSlots + size_t(slot)];
    }
};

namespace {

using namespace simdjson;

// The raw extent of each element of a bare array, found in text the DOM
// parser has already validated: only strings and nesting need tracking.
class SliceScanner
{
public:
    SliceScanner(const char *begin, const char *end) : m_p(begin), m_end(end) {}

    bool run(std::vector<std::pair<qint64, qint64>> &out, const char *base)
    {
        skipSpace();
        if (m_p >= m_end || *m_p != '[') return false;
        ++m_p;
        for (;;) {
            skipSpace();
            if (m_p >= m_end) return false;
            if (*m_p == ']') return true;
            if (*m_p == ',') {
                ++m_p;
                continue;
            }
            const char *start = m_p;
            if (!skipValue()) return false;
            out.emplace_back(qint64(start - base), qint64(m_p - start));
        }
    }

private:
    void skipSpace()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }
    // m_p after an opening quote; leaves it after the closing one.
    bool skipString()
    {
        for (;;) {
            const void *q = std::memchr(m_p, '"', size_t(m_end - m_p));
            if (!q) return false;
            const char *quote = static_cast<const char *>(q);
            size_t backslashes = 0;
            for (const char *b = quote - 1; *b == '\\'; --b)
                ++backslashes;
            m_p = quote + 1;
            if (backslashes % 2 == 0) return true;
        }
    }
    bool skipValue()
    {
        int depth = 0;
        do {
            if (m_p >= m_end) return false;
            switch (*m_p++) {
            case '"':
                if (!skipString()) return false;
                break;
            case '{':
            case '[':
                ++depth;
                break;
            case '}':
            case ']':
                --depth;
                break;
            case ',':
                if (depth == 0) { // a scalar element ended
                    --m_p;
                    return true;
                }
                break;
            default:
                break;
            }
        } while (depth > 0);
        return true;
    }

    const char *m_p;
    const char *m_end;
};

class Builder
{
public:
    explicit Builder(RecordList::Data &d) : m_d(d) {}

    void record(dom::element element)
    {
        dom::object obj;
        if (element.get(obj) != SUCCESS)
            throw ServiceError(ServiceError::Kind::Decode,
                               QStringLiteral("Type error: a list element is not an object"));
        m_d.spans.resize(m_d.spans.size() + kSlots);
        Span *spans = m_d.spans.data() + (m_d.spans.size() - kSlots);
        for (const dom::key_value_pair field : obj) {
            const int f = fieldForKey(field.key);
            if (f < 0) continue;
            // A repeated key: the last one wins, as in the record parser.
            spans[f] = Span{};
            const int lower = lowerSlot(RecordList::Field(f));
            if (lower >= 0) spans[lower] = Span{};
            if (auto text = textOf(field.value)) put(spans, f, lower, *text);
        }
    }

private:
    static std::optional<QString> textOf(dom::element v)
    {
        switch (v.type()) {
        case dom::element_type::STRING: {
            const std::string_view s = v.get_string().value_unsafe();
            return QString::fromUtf8(s.data(), qsizetype(s.size()));
        }
        case dom::element_type::INT64:
            return QString::number(v.get_int64().value_unsafe());
        case dom::element_type::UINT64:
            return QString::number(v.get_uint64().value_unsafe());
        case dom::element_type::DOUBLE:
            // As the record parser writes it, so both text forms agree.
            return records::textForm(Record(v.get_double().value_unsafe()));
        case dom::element_type::BOOL:
            return v.get_bool().value_unsafe() ? QStringLiteral("true") : QStringLiteral("false");
        case dom::element_type::NULL_VALUE:
            return std::nullopt;
        case dom::element_type::ARRAY:
        case dom::element_type::OBJECT: {
            const std::string compact = simdjson::minify(v);
            return QString::fromUtf8(compact.data(), qsizetype(compact.size()));
        }
        }
        return std::nullopt;
    }

    static bool caseless(const QString &text)
    {
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            if (u >= 'A' && u <= 'Z') return false;
            if (u >= 0x80 && (u < 0x0900 || u > 0x097F) && u != 0x200C && u != 0x200D) return false;
        }
        return true;
    }

    void put(Span *spans, int f, int lower, const QString &text)
    {
        spans[f] = Span{qint32(m_d.pool.size()), qint32(text.size())};
        m_d.pool.append(text);
        if (lower < 0) return;
        if (caseless(text)) { // digits, ASCII lower case, Devanagari: nothing to fold
            spans[lower] = spans[f];
            return;
        }
        const QString low = text.toLower();
        if (low == text) {
            spans[lower] = spans[f];
        } else {
            spans[lower] = Span{qint32(m_d.pool.size()), qint32(low.size())};
            m_d.pool.append(low);
        }
    }

    RecordList::Data &m_d;
};

dom::parser &threadParser()
{
    thread_local dom::parser parser;
    return parser;
}

void parseInto(RecordList::Data &data, qsizetype size)
{
    dom::parser &parser = threadParser();
    dom::element root;
    const auto *text = reinterpret_cast<const uint8_t *>(data.bytes.constData());
    if (const error_code e = parser.parse(text, size_t(size), false).get(root); e != SUCCESS)
        throw simdjson_error(e);

    dom::array items;
    if (root.is_array()) {
        items = root.get_array().value_unsafe();
        data.bareArray = true;
    } else {
        dom::element inner;
        if (!root.is_object() || root.get_object().value_unsafe().at_key("data").get(inner) ||
            !inner.is_array()) {
            data.bytes = QByteArrayLiteral("[]"); // any other shape is an empty register
            return;
        }
        items = inner.get_array().value_unsafe();
        // The records are copied out of the wrapper into an array of their own.
        QByteArray array = "[";
        for (dom::element element : items) {
            if (!element.is_object())
                throw ServiceError(ServiceError::Kind::Decode,
                                   QStringLiteral("Type error: a list element is not an object"));
            if (array.size() > 1) array += ',';
            const std::string compact = simdjson::minify(element);
            data.slices.emplace_back(qint64(array.size()), qint64(compact.size()));
            array.append(compact.data(), qsizetype(compact.size()));
        }
        array += ']';
        data.bytes = std::move(array);
    }
    data.spans.reserve(items.size() * kSlots);
    Builder builder(data);
    for (dom::element element : items)
        builder.record(element);
    if (data.bareArray) {
        SliceScanner scanner(data.bytes.constData(), data.bytes.constData() + size);
        data.slices.reserve(items.size());
        if (!scanner.run(data.slices, data.bytes.constData()) || data.slices.size() != items.size())
            throw simdjson_error(TAPE_ERROR);
    }

    // A parser that grew for a large register gives its memory back: kept,
    // it would hold several times the register's size on every worker
    // thread that ever parsed one.
    if (size > (qsizetype(16) << 20)) parser = dom::parser{};
}

// Freeing a large register (its bytes, texts and indexes: well over 100 MB
// for 100,000 records) takes the kernel tens of milliseconds. When the last
// reference goes on the UI thread, the freeing is handed to the thread pool.
void releaseData(RecordList::Data *data)
{
    const bool large = data->bytes.size() > (qsizetype(4) << 20);
    QCoreApplication *app = QCoreApplication::instance();
    if (large && app && QThread::currentThread() == app->thread()) {
        QThreadPool::globalInstance()->start([data] { delete data; });
        return;
    }
    delete data;
}

} // namespace

RecordList::RecordList() = default;
RecordList::RecordList(std::shared_ptr<const Data> data) : d(std::move(data)) {}

RecordList RecordList::fromJson(QByteArray utf8)
{
    auto data = std::shared_ptr<Data>(new Data, releaseData);
    const qsizetype size = utf8.size();
    // simdjson reads a few bytes past the end; reserve them rather than copy.
    if (utf8.capacity() - size < qsizetype(SIMDJSON_PADDING) || !utf8.isDetached())
        utf8.reserve(size + qsizetype(SIMDJSON_PADDING));
    data->bytes = std::move(utf8);
    // One text with an unpaired surrogate escape must not hide the register.
    records::replaceLoneSurrogateEscapes(data->bytes);
    try {
        try {
            parseInto(*data, size);
        } catch (const simdjson_error &e) {
            // An integer beyond 64 bits is valid JSON that this parser
            // refuses; the record parser reads it (as a double). Rather than
            // lose the register over one such number, the text is read by the
            // record parser and written again, then taken as usual.
            if (e.error() != NUMBER_ERROR) throw;
            const char *begin = data->bytes.constData();
            if (std::memchr(begin, '\0', size_t(size))) throw; // the record parser stops there
            // The depth this parser allows; deeper text is refused as before
            // (writing it again would recurse that deep).
            bool tooDeep = false;
            const Record::parser_callback_t depthCheck =
                [&tooDeep](int depth, Record::parse_event_t, Record &) {
                    tooDeep = tooDeep || depth > int(simdjson::DEFAULT_MAX_DEPTH);
                    return true;
                };
            const Record all = Record::parse(begin, begin + size, depthCheck, false);
            if (all.is_discarded() || tooDeep) throw;
            *data = Data{};
            data->bytes = records::toJsonBytes(all);
            const qsizetype rebuilt = data->bytes.size();
            data->bytes.reserve(rebuilt + qsizetype(SIMDJSON_PADDING));
            parseInto(*data, rebuilt);
        }
    } catch (const simdjson_error &e) {
        throw ServiceError(ServiceError::Kind::Decode,
                           QStringLiteral("JSON parse error: %1").arg(QString::fromUtf8(e.what())));
    }
    data->slices.shrink_to_fit();
    data->spans.shrink_to_fit();
    data->pool.squeeze();
    return RecordList(std::move(data));
}

RecordList RecordList::fromRecords(const std::vector<Record> &records)
{
    QByteArray text = "[";
    for (size_t i = 0; i < records.size(); ++i) {
        if (i) text += ',';
        text += records::toJsonBytes(records[i]);
    }
    text += ']';
    return fromJson(std::move(text));
}

qsizetype RecordList::size() const
{
    return d ? qsizetype(d->slices.size()) : 0;
}

std::string_view RecordList::rawRecord(qsizetype i) const
{
    const auto &[offset, length] = d->slices[size_t(i)];
    return std::string_view(d->bytes.constData() + offset, size_t(length));
}

Record RecordList::record(qsizetype i) const
{
    const std::string_view raw = rawRecord(i);
    return Record::parse(raw.begin(), raw.end());
}

bool RecordList::has(qsizetype i, Field f) const
{
    return d->span(i, f).length != kMissing;
}

QString RecordList::text(qsizetype i, Field f) const
{
    const Span &s = d->span(i, f);
    if (s.length == kMissing) return {};
    return QString(d->pool.constData() + s.offset, s.length);
}

QStringView RecordList::lower(qsizetype i, Field f) const
{
    const int slot = lowerSlot(f);
    const Span &s = d->span(i, slot >= 0 ? slot : int(f));
    if (s.length == kMissing) return {};
    return QStringView(d->pool.constData() + s.offset, s.length);
}

qsizetype RecordList::indexOfId(const QString &id) const
{
    for (qsizetype i = 0; i < size(); ++i) {
        const Span &s = d->span(i, Id);
        if (s.length != kMissing && QStringView(d->pool.constData() + s.offset, s.length) == id)
            return i;
    }
    return -1;
}

bool RecordList::bytesAreBareArray() const
{
    return d && d->bareArray;
}

QByteArray RecordList::toJsonArray() const
{
    if (!d) return QByteArrayLiteral("[]");
    if (d->bareArray) return d->bytes;
    qsizetype total = 2;
    for (const auto &slice : d->slices)
        total += slice.second + 1;
    QByteArray out;
    out.reserve(total);
    out += '[';
    for (size_t i = 0; i < d->slices.size(); ++i) {
        if (i) out += ',';
        out.append(d->bytes.constData() + d->slices[i].first, d->slices[i].second);
    }
    out += ']';
    return out;
}

QByteArray RecordList::toJsonArrayReplacing(qsizetype i, const QByteArray &json) const
{
    QByteArray out;
    qsizetype total = 2 + json.size();
    for (const auto &slice : d->slices)
        total += slice.second + 1;
    out.reserve(total);
    out += '[';
    for (size_t k = 0; k < d->slices.size(); ++k) {
        if (k) out += ',';
        if (qsizetype(k) == i)
            out += json;
        else
            out.append(d->bytes.constData() + d->slices[k].first, d->slices[k].second);
    }
    out += ']';
    return out;
}
