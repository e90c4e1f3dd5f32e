#include "base/serviceerror.h"
#include "protocol/recordmembers.h"
#include "records/recordlistdata.h"

#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <mutex>

namespace records {
namespace {

int fieldForKey(std::string_view key)
{
    switch (key.size()) {
    case 2:
        return key == "id" ? RecordList::Id : -1;
    case 7:
        if (key == "subject") return RecordList::Subject;
        return key == "remarks" ? RecordList::Remarks : -1;
    case 11:
        return key == "dartaNumber" ? RecordList::DartaNumber : -1;
    case 12:
        if (key == "documentDate") return RecordList::DocumentDate;
        if (key == "receiverInfo") return RecordList::ReceiverInfo;
        if (key == "documentType") return RecordList::DocumentType;
        return key == "attachedFile" ? RecordList::AttachedFile : -1;
    case 13:
        if (key == "chalaniNumber") return RecordList::ChalaniNumber;
        return key == "financialYear" ? RecordList::FinancialYear : -1;
    default:
        return -1;
    }
}

// Members read as the fiscal year besides `financialYear` (which fieldForKey
// knows): their rank among the spellings, or -1. Cheap for every other key,
// which is shorter or lacks the underscore or capital.
int fiscalYearAlias(std::string_view key)
{
    if (key.size() != 10 && key.size() != 11 && key.size() != 14) return -1;
    return protocol::fiscalYearKeyRank(key);
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

using namespace simdjson;

[[noreturn]] void fail(error_code e)
{
    throw simdjson_error(e);
}

template <typename T> T take(simdjson_result<T> &&result)
{
    T value;
    if (const error_code e = std::move(result).get(value)) fail(e);
    return value;
}

// The value of an iteration step, in place: copying a field or a value out
// of its result costs more than reading it (the copy stalls the store
// buffer on every member).
template <typename T> T &at(simdjson_result<T> &result)
{
    if (const error_code e = result.error()) fail(e);
    return result.value_unsafe();
}

// Text with nothing for toLower to change: ASCII without capitals, and
// characters of U+0800..U+0FFF (Devanagari and its neighbours, scripts
// without case) or U+2000..U+203F (punctuation, the zero-width joiners).
bool caselessFrom(const unsigned char *p, size_t i, size_t n)
{
    while (i < n) {
        const unsigned c = p[i];
        if (c < 0x80) {
            if (c - 'A' < 26u) return false;
            ++i;
        } else if (c == 0xE0 || (c == 0xE2 && i + 1 < n && p[i + 1] == 0x80)) {
            i += 3;
        } else {
            return false;
        }
    }
    return true;
}

bool caseless(std::string_view s)
{
    const auto *p = reinterpret_cast<const unsigned char *>(s.data());
    const size_t n = s.size();
    size_t i = 0;
#if defined(__GNUC__)
    // Sixteen bytes at a time while there is no capital and every
    // multi-byte character starts with E0 (U+0800..U+0FFF); a continuation
    // byte is never mistaken for a lead, whatever the chunk's edges.
    using V16 = unsigned char __attribute__((vector_size(16)));
    for (; i + 16 <= n; i += 16) {
        V16 v;
        std::memcpy(&v, p + i, 16);
        const auto bad = ((v >= 'A') & (v <= 'Z')) | ((v >= 0xC0) & (v != 0xE0));
        quint64 halves[2];
        std::memcpy(halves, &bad, 16);
        if (halves[0] | halves[1]) break;
    }
    // The rest, one character at a time, from the start of the character
    // the chunk loop stopped in.
    while (i > 0 && i < n && (p[i] & 0xC0) == 0x80)
        --i;
#endif
    return caselessFrom(p, i, n);
}

// One pass of simdjson's On-Demand reader over the whole answer: every value
// is read, so the text is checked as thoroughly as a full parse would check
// it, but nothing is copied that the views can take from the received bytes
// as they are (a string without escapes is its own UTF-8 text).
class Builder
{
public:
    Builder(RecordList::Data &d, ondemand::document &doc)
        : m_d(d), m_doc(doc), m_base(d.bytes.constData())
    {
    }

    void reset()
    {
        m_d.slices.clear();
        m_d.spans.clear();
        m_d.pool.clear();
    }

    void records(ondemand::array items)
    {
        for (auto item : items) {
            ondemand::value &v = at(item);
            record(v);
        }
    }

    // Checks a value that is not a view field, down to its last atom.
    void validate(ondemand::value &v, int depth)
    {
        // The reader keeps a position per level, up to its maximum depth.
        if (depth >= int(DEFAULT_MAX_DEPTH) - 1) fail(DEPTH_ERROR);
        switch (take(v.type())) {
        case ondemand::json_type::array:
            for (auto item : take(v.get_array())) {
                ondemand::value &element = at(item);
                validate(element, depth + 1);
            }
            break;
        case ondemand::json_type::object:
            for (auto item : take(v.get_object())) {
                // Names need no look: their escapes were checked before.
                validate(at(item).value(), depth + 1);
            }
            break;
        case ondemand::json_type::number:
            (void)take(v.get_number());
            break;
        case ondemand::json_type::string:
            string(v);
            break;
        case ondemand::json_type::boolean:
            (void)take(v.get_bool());
            break;
        case ondemand::json_type::null:
            if (!take(v.is_null())) fail(N_ATOM_ERROR);
            break;
        }
    }

    // A member's name, unescaped only when it has escapes. `valueStart` is
    // where its value begins: between the name's closing quote and the
    // value there are only blanks and the colon.
    std::string_view keyOf(ondemand::field &field, const char *valueStart)
    {
        const char *p = field.key().raw();
        const char *q = valueStart;
        do
            --q;
        while (*q != '"');
        for (const char *c = p; c < q; ++c)
            if (*c == '\\') return take(field.unescaped_key());
        return {p, size_t(q - p)};
    }

    bool sawNonObject() const { return m_nonObject; }

private:
    void record(ondemand::value &v)
    {
        if (take(v.type()) != ondemand::json_type::object) {
            // Reported once the whole text is known to be JSON.
            m_nonObject = true;
            validate(v, 2);
            return;
        }
        const char *start = v.raw_json_token().data();
        const size_t first = m_d.spans.size();
        m_d.spans.resize(first + kSlots);
        int yearRank = int(protocol::kFiscalYearKeys.size()); // of the spelling read so far
        for (auto item : take(v.get_object())) {
            ondemand::field &field = at(item);
            ondemand::value &value = field.value();
            const std::string_view key = keyOf(field, value.raw_json_token().data());
            int f = fieldForKey(key);
            if (f == RecordList::FinancialYear) {
                yearRank = 0;
            } else if (f < 0) {
                // Another spelling of the fiscal year counts only while no
                // spelling that comes before it has been read.
                const int rank = fiscalYearAlias(key);
                if (rank < 0 || rank > yearRank) {
                    validate(value, 3);
                    continue;
                }
                yearRank = rank;
                f = RecordList::FinancialYear;
            }
            // A repeated key: the last one wins, as in the record parser.
            Span &text = m_d.spans[first + size_t(f)];
            text = Span{};
            put(text, value);
        }
        const char *end = afterLastToken();
        m_d.slices.emplace_back(qint64(start - m_base), qint64(end - start));
        // The searched texts, lower-cased, side by side in the pool: a
        // search then reads one short run of memory per record instead of
        // four places spread over the record's text.
        for (int k = 0; k < kLowerSlots; ++k) {
            const Span &text = m_d.spans[first + size_t(kSearched[k])];
            if (text.length == kMissing) continue;
            Span &lower = m_d.spans[first + size_t(RecordList::FieldCount + k)];
            if (text.offset & kInPool) // the pool may move as it grows
                fold(std::string(m_d.view(text)), lower);
            else
                fold(m_d.view(text), lower);
        }
    }

    // Just past the container that was read last: the reader stands on the
    // token after it.
    const char *afterLastToken()
    {
        const char *p = take(m_doc.current_location());
        while (p > m_base && isSpace(p[-1]))
            --p;
        return p;
    }

    // A string's text: the received bytes between the quotes when it has no
    // escapes, else its unescaped text (in the reader's own buffer). Without
    // `inBytes` the string is only passed over: its escapes were checked
    // before the text was read.
    std::string_view string(ondemand::value &v, bool *inBytes = nullptr)
    {
        if (!inBytes) {
            (void)take(v.get_raw_json_string());
            return {};
        }
        std::string_view token = v.raw_json_token();
        while (!token.empty() && isSpace(token.back()))
            token.remove_suffix(1);
        const std::string_view inner = token.substr(1, token.size() - 2);
        *inBytes = inner.find('\\') == std::string_view::npos;
        if (*inBytes) {
            (void)take(v.get_raw_json_string());
            return inner;
        }
        return take(v.get_string());
    }

    void inPool(Span &s, std::string_view text)
    {
        if (m_d.pool.size() + text.size() >= kInPool) fail(CAPACITY);
        s = Span{quint32(m_d.pool.size()) | kInPool, qint32(text.size())};
        m_d.pool.append(text);
    }

    // Sets the text form of a view field; false when it is missing (null).
    bool put(Span &s, ondemand::value &v)
    {
        switch (take(v.type())) {
        case ondemand::json_type::string: {
            bool inBytes = false;
            const std::string_view text = string(v, &inBytes);
            if (inBytes)
                s = Span{quint32(text.data() - m_base), qint32(text.size())};
            else
                inPool(s, text);
            return true;
        }
        case ondemand::json_type::number: {
            const ondemand::number n = take(v.get_number());
            char digits[24];
            std::to_chars_result r{};
            switch (n.get_number_type()) {
            case ondemand::number_type::signed_integer:
                r = std::to_chars(digits, digits + sizeof digits, n.get_int64());
                break;
            case ondemand::number_type::unsigned_integer:
                r = std::to_chars(digits, digits + sizeof digits, n.get_uint64());
                break;
            case ondemand::number_type::floating_point_number: {
                // As the record parser writes it, so both text forms agree.
                const QByteArray text = records::toJsonBytes(Record(n.get_double()));
                inPool(s, std::string_view(text.constData(), size_t(text.size())));
                return true;
            }
            }
            inPool(s, std::string_view(digits, size_t(r.ptr - digits)));
            return true;
        }
        case ondemand::json_type::boolean:
            inPool(s, take(v.get_bool()) ? std::string_view("true") : std::string_view("false"));
            return true;
        case ondemand::json_type::null:
            if (!take(v.is_null())) fail(N_ATOM_ERROR);
            return false;
        case ondemand::json_type::array:
        case ondemand::json_type::object: {
            // Rare in a view field: its text is the record parser's compact form.
            const char *start = v.raw_json_token().data();
            validate(v, 3);
            const char *end = afterLastToken();
            const QByteArray text = records::toJsonBytes(Record::parse(start, end));
            inPool(s, std::string_view(text.constData(), size_t(text.size())));
            return true;
        }
        }
        return false;
    }

    // The searched form of a text, into the pool.
    void fold(std::string_view s, Span &lower)
    {
        if (caseless(s)) {
            inPool(lower, s);
            return;
        }
        if (std::all_of(s.begin(), s.end(), [](char c) { return uchar(c) < 0x80; })) {
            const size_t at = m_d.pool.size();
            inPool(lower, s);
            for (auto it = m_d.pool.begin() + qsizetype(at); it != m_d.pool.end(); ++it)
                if (*it >= 'A' && *it <= 'Z') *it = char(*it - 'A' + 'a');
            return;
        }
        const QByteArray low = QString::fromUtf8(s.data(), qsizetype(s.size())).toLower().toUtf8();
        inPool(lower, std::string_view(low.constData(), size_t(low.size())));
    }

    RecordList::Data &m_d;
    ondemand::document &m_doc;
    const char *m_base;
    bool m_nonObject = false;
};

// A list of this size or more is large (see parseInto and SpareReader).
constexpr qsizetype kLargeList = qsizetype(16) << 20;

// One reader is kept between lists, whichever thread read last, so that the
// next list does not have it made and its index mapped again. A reader that
// grew for a large list is not kept: its index of that list stays resident
// (four bytes for each structural character), more than its reuse saves.
// Readers in use at the same time are each their own.
class SpareReader
{
public:
    static std::unique_ptr<ondemand::parser> take()
    {
        const std::lock_guard lock(s_mutex);
        if (s_spare) return std::move(s_spare);
        return std::make_unique<ondemand::parser>();
    }
    static void giveBack(std::unique_ptr<ondemand::parser> reader)
    {
        const std::lock_guard lock(s_mutex);
        if (!s_spare && reader->capacity() < size_t(kLargeList)) s_spare = std::move(reader);
    }
    static std::unique_ptr<ondemand::parser> release()
    {
        const std::lock_guard lock(s_mutex);
        return std::move(s_spare);
    }

private:
    static inline std::mutex s_mutex;
    static inline std::unique_ptr<ondemand::parser> s_spare;
};

// Large lists are read one at a time. A reader's index of a large register
// is tens of megabytes resident (four bytes for each of its structural
// characters); both registers arrive together, and read side by side they
// would keep two such indexes, besides both texts and both lists being
// built, at the same moment. One after the other, the second waits for the
// first's read only.
std::mutex s_largeReads;

// Reads data.bytes (size bytes, with the reader's padding after them).
void parseInto(RecordList::Data &data, qsizetype size)
{
    if (size >= qsizetype(kInPool)) fail(CAPACITY);
    std::unique_lock<std::mutex> oneAtATime;
    if (size >= kLargeList) oneAtATime = std::unique_lock(s_largeReads);
    struct Reader
    {
        std::unique_ptr<ondemand::parser> parser = SpareReader::take();
        ~Reader() { SpareReader::giveBack(std::move(parser)); }
    } reader;
    ondemand::document doc = take(reader.parser->iterate(data.bytes.constData(), size_t(size),
                                                         size_t(data.bytes.capacity())));
    Builder builder(data, doc);
    // Room for records of a few hundred bytes; what is not used is never touched.
    data.spans.reserve(size_t(size / 256) * kSlots);
    data.slices.reserve(size_t(size / 256));
    data.pool.reserve(size_t(size / 3));
    bool found = false;
    bool readToEnd = true;
    switch (take(doc.type())) {
    case ondemand::json_type::array:
        data.bareArray = true;
        found = true;
        builder.records(take(doc.get_array()));
        break;
    case ondemand::json_type::object:
        for (auto item : take(doc.get_object())) {
            ondemand::field &field = at(item);
            ondemand::value &value = field.value();
            const bool isData = builder.keyOf(field, value.raw_json_token().data()) == "data";
            if (!isData) {
                builder.validate(value, 2);
                continue;
            }
            // A repeated member: the last one wins, as in the record parser.
            builder.reset();
            found = take(value.type()) == ondemand::json_type::array;
            if (found)
                builder.records(take(value.get_array()));
            else
                builder.validate(value, 2);
        }
        break;
    default: {
        // A lone scalar (an empty register): this reader takes "false1" as
        // a whole text, so the full parser checks it instead.
        dom::parser scalar;
        dom::element root;
        const auto *text = reinterpret_cast<const uint8_t *>(data.bytes.constData());
        if (const error_code e = scalar.parse(text, size_t(size), false).get(root)) fail(e);
        readToEnd = false;
        break;
    }
    }
    if (readToEnd && doc.current_location().error() != OUT_OF_BOUNDS) fail(TRAILING_CONTENT);
    if (builder.sawNonObject())
        throw ServiceError(ServiceError::Kind::Decode,
                           QStringLiteral("Type error: a list element is not an object"));
    if (!found) {
        builder.reset();
        data.bytes = QByteArrayLiteral("[]"); // any other shape is an empty register
        data.bareArray = false;
    }
}

} // namespace

std::shared_ptr<RecordList::Data> readList(QByteArray utf8)
{
    auto data = std::shared_ptr<RecordList::Data>(new RecordList::Data, releaseData);
    const qsizetype size = utf8.size();
    // simdjson reads a few bytes past the end; reserve them rather than copy.
    if (utf8.capacity() - size < qsizetype(SIMDJSON_PADDING) || !utf8.isDetached())
        utf8.reserve(size + qsizetype(SIMDJSON_PADDING));
    data->bytes = std::move(utf8);
    try {
        // One text with an unpaired surrogate escape must not hide the
        // register. The same pass checks every escape, so that the reader
        // need not unescape the texts it only passes over.
        bool escapesValid = true;
        records::replaceLoneSurrogateEscapes(data->bytes, &escapesValid);
        if (!escapesValid) fail(STRING_ERROR);
        try {
            parseInto(*data, size);
        } catch (const simdjson_error &e) {
            // An integer beyond 64 bits is valid JSON that this reader
            // refuses; the record parser reads it (as a double). Rather than
            // lose the register over one such number, the text is read by the
            // record parser and written again, then taken as usual.
            if (e.error() != NUMBER_ERROR) throw;
            const char *begin = data->bytes.constData();
            if (std::memchr(begin, '\0', size_t(size))) throw; // the record parser stops there
            // The depth this reader allows; deeper text is refused as before
            // (writing it again would recurse that deep).
            bool tooDeep = false;
            const Record::parser_callback_t depthCheck =
                [&tooDeep](int depth, Record::parse_event_t, Record &) {
                    tooDeep = tooDeep || depth > int(simdjson::DEFAULT_MAX_DEPTH);
                    return true;
                };
            const Record all = Record::parse(begin, begin + size, depthCheck, false);
            if (all.is_discarded() || tooDeep) throw;
            *data = RecordList::Data{};
            data->bytes = records::toJsonBytes(all);
            const qsizetype rebuilt = data->bytes.size();
            data->bytes.reserve(rebuilt + qsizetype(SIMDJSON_PADDING));
            parseInto(*data, rebuilt);
        }
    } catch (const simdjson_error &e) {
        throw ServiceError(ServiceError::Kind::Decode,
                           QStringLiteral("JSON parse error: %1").arg(QString::fromUtf8(e.what())));
    }
    // The indexes were sized for records of a few hundred bytes.
    if (data->spans.capacity() > data->spans.size() + data->spans.size() / 4)
        data->spans.shrink_to_fit();
    if (data->slices.capacity() > data->slices.size() + data->slices.size() / 4)
        data->slices.shrink_to_fit();
    if (data->pool.capacity() > data->pool.size() + data->pool.size() / 4)
        data->pool.shrink_to_fit();
    return data;
}

void releaseSpareReader()
{
    (void)SpareReader::release(); // freed here, outside the lock
}

} // namespace records
