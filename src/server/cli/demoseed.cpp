/*
 * Fills a database with two accounts and 600 made-up records, using the same storage calls for
 * users, uploads, records and history that keep numbering and ids consistent. seedDemo first
 * refuses a database that has the demo phones, then writes the attachment files, and only then
 * opens the transaction for all rows. Users come first because uploads and records need their ids,
 * and uploads before records because records quote their references. creationTimes supplies the
 * moments in order and pick draws the texts. Any failure rolls the rows back and returns with `ok`
 * still false.
 */
#include "cli/demoseed.h"

#include "api/recordsserver.h"
#include "calendar/bscalendar.h"
#include "common/secrets.h"
#include "protocol/recordmembers.h"
#include "storage/attachmentstore.h"
#include "storage/historyrows.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <nlohmann/json.hpp>

using json = nlohmann::ordered_json;

namespace {

// The registers don't share one set of types: आदेश and टिप्पणी occur only here, तोक आदेश only in
// the list below.
const QStringList kDartaTypes{QStringLiteral("पत्र"),    QStringLiteral("परिपत्र"),
                              QStringLiteral("आदेश"),    QStringLiteral("सूचना"),
                              QStringLiteral("टिप्पणी"), QStringLiteral("अन्य")};
const QStringList kChalaniTypes{QStringLiteral("पत्र"), QStringLiteral("परिपत्र"),
                                QStringLiteral("तोक आदेश"), QStringLiteral("सूचना"),
                                QStringLiteral("अन्य")};

const QStringList kDartaSubjects{
    QStringLiteral("वार्षिक बजेट तथा कार्यक्रम पठाइदिने सम्बन्धमा"),
    QStringLiteral("सामाजिक सुरक्षा भत्ता वितरणको विवरण उपलब्ध गराउने बारे"),
    QStringLiteral("कर्मचारी सरुवा सम्बन्धी परिपत्र"),
    QStringLiteral("सडक मर्मत सम्भार कार्यको प्रगति प्रतिवेदन"),
    QStringLiteral("विपद् व्यवस्थापन समितिको बैठकमा उपस्थित हुने सम्बन्धमा"),
    QStringLiteral("खानेपानी आयोजनाको अनुगमन गरिदिने बारे"),
    QStringLiteral("घटना दर्ता प्रमाणपत्रको प्रतिलिपि माग"),
    QStringLiteral("विद्यालय भवन निर्माणको रकम निकासा सम्बन्धमा"),
    QStringLiteral("स्वास्थ्य चौकीमा औषधि आपूर्ति गर्ने बारे"),
    QStringLiteral("राजस्व संकलनको चौमासिक विवरण पठाउने सम्बन्धमा"),
    QStringLiteral("नागरिकता सिफारिसको लागि निवेदन"),
    QStringLiteral("जग्गा नापजाँचको लागि सहयोग गरिदिने बारे"),
    QStringLiteral("कृषि अनुदान वितरणको सूची प्रमाणित गरी पठाउने"),
    QStringLiteral("लेखा परीक्षणको प्रारम्भिक प्रतिवेदन सम्बन्धमा"),
    QStringLiteral("सार्वजनिक सुनुवाइ कार्यक्रममा सहभागी हुने बारे"),
    QStringLiteral("बाढी प्रभावित परिवारलाई राहत उपलब्ध गराउने सम्बन्धमा"),
    QStringLiteral("वडा कार्यालयको भवन मर्मतको लागत अनुमान"),
    QStringLiteral("कर्मचारीको तलब भत्ता समायोजन सम्बन्धमा"),
    QStringLiteral("उपभोक्ता समितिको गठन सम्बन्धी जानकारी"),
    QStringLiteral("सूचनाको हक अन्तर्गत सूचना माग"),
    QStringLiteral("वन क्षेत्रमा अतिक्रमण रोक्ने सम्बन्धमा"),
    QStringLiteral("महिला उद्यमशीलता तालिमको लागि सहभागी मनोनयन"),
    QStringLiteral("निर्वाचन कार्यक्रमको सुरक्षा व्यवस्था सम्बन्धमा"),
    QStringLiteral("आर्थिक सहायताको लागि सिफारिस गरिदिने बारे"),
};

const QStringList kChalaniSubjects{
    QStringLiteral("बजेट निकासाको लागि अनुरोध"),
    QStringLiteral("बैठकमा उपस्थित हुन आमन्त्रण"),
    QStringLiteral("नागरिकता सिफारिस पठाइएको सम्बन्धमा"),
    QStringLiteral("प्रगति प्रतिवेदन पठाइएको बारे"),
    QStringLiteral("कर्मचारी काजमा खटाइएको सम्बन्धमा"),
    QStringLiteral("राहत वितरणको विवरण पठाइएको"),
    QStringLiteral("योजना सम्झौताको लागि उपभोक्ता समितिलाई पत्र"),
    QStringLiteral("भुक्तानी दिने सम्बन्धमा बैंकलाई अनुरोध"),
    QStringLiteral("सार्वजनिक खरिदको बोलपत्र आह्वान सूचना"),
    QStringLiteral("सिफारिस उपलब्ध गराइएको सम्बन्धमा"),
    QStringLiteral("लेखा परीक्षणको जवाफ पठाइएको"),
    QStringLiteral("तालिममा सहभागी मनोनयन गरी पठाइएको"),
    QStringLiteral("विद्यालयलाई अनुदान रकम निकासा"),
    QStringLiteral("स्वास्थ्य शिविर सञ्चालनको जानकारी"),
    QStringLiteral("जग्गाको कित्ताकाट सिफारिस"),
    QStringLiteral("वार्षिक कार्यक्रम स्वीकृतिको लागि पेस गरिएको"),
    QStringLiteral("कार्यालय समयबारे सूचना"),
    QStringLiteral("अनुगमन प्रतिवेदन पठाइएको सम्बन्धमा"),
    QStringLiteral("राजस्व दाखिला गरिएको जानकारी"),
    QStringLiteral("विपद् पूर्वतयारी योजना पठाइएको"),
};

// Used for `receiverInfo` in both registers.
const QStringList kOffices{
    QStringLiteral("जिल्ला प्रशासन कार्यालय, काठमाडौं"),
    QStringLiteral("संघीय मामिला तथा सामान्य प्रशासन मन्त्रालय"),
    QStringLiteral("प्रदेश सरकार, मुख्यमन्त्री तथा मन्त्रिपरिषद्को कार्यालय"),
    QStringLiteral("जिल्ला समन्वय समिति, ललितपुर"),
    QStringLiteral("भूमि सुधार तथा मालपोत कार्यालय"),
    QStringLiteral("नापी कार्यालय, भक्तपुर"),
    QStringLiteral("स्वास्थ्य कार्यालय"),
    QStringLiteral("शिक्षा विकास तथा समन्वय इकाई"),
    QStringLiteral("कोष तथा लेखा नियन्त्रक कार्यालय"),
    QStringLiteral("महालेखा परीक्षकको कार्यालय"),
    QStringLiteral("जिल्ला प्रहरी कार्यालय"),
    QStringLiteral("डिभिजन वन कार्यालय"),
    QStringLiteral("कृषि ज्ञान केन्द्र"),
    QStringLiteral("राष्ट्रिय परिचयपत्र तथा पञ्जीकरण विभाग"),
    QStringLiteral("नेपाल राष्ट्र बैंक"),
    QStringLiteral("वडा कार्यालय, वडा नं. ५"),
    QStringLiteral("खानेपानी तथा सरसफाइ डिभिजन कार्यालय"),
    QStringLiteral("जिल्ला निर्वाचन कार्यालय"),
    QStringLiteral("श्री जनता माध्यमिक विद्यालय"),
    QStringLiteral("उपभोक्ता समिति, शिवालय खानेपानी आयोजना"),
};

const QStringList kRemarks{
    QStringLiteral("तत्काल कारबाहीको लागि सम्बन्धित शाखामा पठाइयो"),
    QStringLiteral("प्रमुख प्रशासकीय अधिकृतबाट तोक आदेश भएको"),
    QStringLiteral("फाइलमा राखियो"),
    QStringLiteral("जवाफ पठाउन बाँकी"),
    QStringLiteral("सक्कल प्रति शाखामा बुझाइयो"),
    QStringLiteral("बोधार्थ प्राप्त"),
    QStringLiteral("इमेलबाट समेत प्राप्त"),
    QStringLiteral("हुलाकबाट पठाइयो"),
    QStringLiteral("हातैहात बुझाइयो"),
    QStringLiteral("अर्को बैठकमा छलफल गर्ने"),
};

// Plain text for a darta record's `receiverName`; these are not accounts and needn't match one.
const QStringList kStaff{
    QStringLiteral("हरि प्रसाद पौडेल"),   QStringLiteral("गीता कुमारी थापा"),
    QStringLiteral("रमेश अधिकारी"),      QStringLiteral("सुनिता महर्जन"),
    QStringLiteral("विष्णु बहादुर कार्की"),
};

struct Stamp
{
    QDateTime at;
    bool current; // in the current fiscal year
};

// The list must not be empty, as there would be no index to draw. The result refers into the list,
// so it must not outlive it.
template <typename T> const T &pick(const QList<T> &list)
{
    return list.at(qsizetype(secrets::uniform(quint32(list.size()))));
}

// Creation moments, oldest first: `previous` spread over the previous fiscal
// year and `current` over the current one up to now, in office hours, Nepal time.
QList<QDateTime> creationTimes(const QDateTime &now, int startYear, int previous, int current)
{
    // Nepal time is a fixed offset here, so days and office hours don't depend on the machine's
    // own time zone.
    const QTimeZone nepal(bs::kNepalUtcOffsetSecs);
    // A fiscal year starts on day 1 of month 4 of the Bikram Sambat year, converted to a Gregorian
    // date.
    const auto start = [](int y) { return bs::BsCalendar::toGregorian({y, 4, 1}); };
    const auto prevStart = start(startYear - 1);
    const auto curStart = start(startYear);
    QList<QDateTime> out;
    // A year the calendar can't convert gives an empty list, and the register then gets no
    // records.
    if (!prevStart || !curStart) return out;
    const QDate today = now.toTimeZone(nepal).date();
    const auto spread = [&](QDate from, QDate to, int count) {
        // At least 1, as on the first day of the fiscal year `from` and today are the same date;
        // all moments then fall on that day.
        const qint64 days = qMax<qint64>(1, from.daysTo(to));
        for (int i = 0; i < count; ++i) {
            // Integer steps spread the days evenly and stop short of `to`: with 365 days and 180
            // records, i = 1 gives day 2, i = 90 day 182 and i = 179 day 362. The previous year's
            // records therefore never reach into the current one.
            const QDate day = from.addDays(days * i / count);
            // From 10:00 to 15:59.
            const QTime t(10 + int(secrets::uniform(6)), int(secrets::uniform(60)));
            QDateTime at(day, t, nepal);
            // Needed when the year began today and the drawn hour is still to come. Such moments
            // go back one minute per remaining record: of 140, the first lies 140 minutes before
            // now and the last one minute before, so none is in the future.
            if (at > now) at = now.addSecs(-60 * (count - i));
            out.append(at.toUTC());
        }
    };
    spread(*prevStart, *curStart, previous);
    spread(*curStart, today, current);
    // Several records can share a day with hours drawn at random, so the list isn't in order yet.
    // Records are created in this order, and their numbers should rise with time.
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

// The caller must check `ok` before using the result: users with their passwords, and the darta
// count, are filled in before the commit and describe nothing stored if a later step fails.
DemoResult seedDemo(Storage &storage, const ServerClock &clock, const QString &filesDir,
                    const QString &attachmentsDir)
{
    DemoResult result;
    // The order matters: index 0 is the administrator and index 1 the clerk, and the uploads and
    // records below address them by these positions.
    const QList<DemoUser> wanted{
        {QStringLiteral("9800000004"), QStringLiteral("सीता श्रेष्ठ"), {}, QStringLiteral("4")},
        {QStringLiteral("9800000001"), QStringLiteral("रमेश अधिकारी"), {}, QStringLiteral("1")},
    };
    // Checked before any file is written, so a second run stops without leaving anything behind.
    for (const DemoUser &u : wanted) {
        if (storage.userByPhone(u.phone)) {
            result.error = QStringLiteral("the database already holds the demo users");
            return result;
        }
    }
    QStringList files;
    // Removed with its contents when the function returns. It only holds the generated files until
    // their bytes are in the attachment store.
    QTemporaryDir scratch;
    AttachmentStore uploads;
    // `attachmentsDir` wins if both folders are given. With neither, `files` stays empty and no
    // record gets an attachment.
    if (!attachmentsDir.isEmpty()) {
        if (!scratch.isValid() || !uploads.setRoot(attachmentsDir, &result.error)) return result;
        files = writeDemoFiles(scratch.path(), &result.error);
        if (files.isEmpty()) return result;
    } else if (!filesDir.isEmpty()) {
        files = writeDemoFiles(filesDir, &result.error);
        if (files.isEmpty()) return result;
    }

    // From here a rollback takes back users, uploads and records together. It covers rows only;
    // files already written to a folder are not part of it.
    if (!storage.begin()) {
        result.error = storage.lastError();
        return result;
    }
    QList<qint64> ids;
    QList<QString> departments;
    for (DemoUser u : wanted) {
        // The plain password stays in `result.users`, the one place the caller can learn it; the
        // row gets just the hash.
        u.password = secrets::randomPassword(12);
        UserRow row;
        row.phone = u.phone;
        row.name = u.name;
        row.departmentId = u.departmentId;
        row.isAdmin = u.departmentId == QLatin1String("4"); // the office's administrator
        row.wardNumber =
            u.departmentId == QLatin1String("4") ? QStringLiteral("4") : QStringLiteral("7");
        row.passwordHash = secrets::hashPassword(u.password.toUtf8());
        // An empty hash means hashing failed. The user is then not added, so no account is stored
        // without a password.
        const auto id = row.passwordHash.isEmpty() ? std::nullopt : storage.addUser(row);
        if (!id) {
            storage.rollback();
            result.error = storage.lastError();
            return result;
        }
        ids.append(*id);
        departments.append(u.departmentId);
        result.users.append(u);
    }

    // Each demo file as the clerk's upload: the references are their markers.
    QStringList references;
    for (const QString &name : std::as_const(files)) {
        // In the files folder the name is enough for a reference; an attachment kept in the store
        // needs an upload row and a token first.
        if (attachmentsDir.isEmpty()) {
            references.append(RecordsServer::filesReference(name));
            continue;
        }
        QFile f(QDir(scratch.path()).filePath(name));
        // A file that can't be opened gives empty bytes, which leave `sha256` empty, and the check
        // below then ends the run.
        const QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        UploadRow row;
        row.id = AttachmentStore::randomId();
        // The row's id and the token are two separate random values. The id ties finishUpload to
        // the row just added, while the token is what goes into the record's reference.
        row.userId = ids.at(1);
        row.name = name;
        row.type = QString::fromLatin1(StaticFiles::contentTypeOf(name));
        row.size = bytes.size();
        row.sha256 = bytes.isEmpty() ? QString() : uploads.keep(bytes);
        row.createdSecs = clock.nowSecs();
        const QString token = AttachmentStore::randomId();
        if (row.sha256.isEmpty() || !storage.addUpload(row) ||
            !storage.finishUpload(row.id, token, row.createdSecs)) {
            storage.rollback();
            result.error = QStringLiteral("cannot keep the demo attachment ") + name;
            return result;
        }
        references.append(QString::fromLatin1(protocol::kAttachmentsMarker.data(),
                                              qsizetype(protocol::kAttachmentsMarker.size())) +
                          token + u'/' + name);
    }

    // Read once, so both registers are spread up to the same moment and agree on which fiscal year
    // is current.
    const QDateTime now = clock.now();
    const int startYear = ServerClock::fiscalStartYear(now);
    for (const Register reg : {Register::Darta, Register::Chalani}) {
        const bool darta = reg == Register::Darta;
        // 180 + 140 = 320 darta and 160 + 120 = 280 chalani records.
        const QList<QDateTime> times =
            creationTimes(now, startYear, darta ? 180 : 160, darta ? 140 : 120);
        // Counts from 1 within a register. The remainders below use it to fix which records are
        // confidential, have remarks or an attachment, or belong to the administrator, while the
        // texts stay random.
        int n = 0;
        for (const QDateTime &at : times) {
            ++n;
            const QTimeZone nepal(bs::kNepalUtcOffsetSecs);
            // The letter is dated 0 to 14 days before its record, so never after it. `at` is in
            // UTC and is turned to Nepal time first, as the date could differ.
            const QDate letterDay =
                at.toTimeZone(nepal).date().addDays(-qint64(secrets::uniform(15)));
            json body = json::object();
            body["subject"] = pick(darta ? kDartaSubjects : kChalaniSubjects).toStdString();
            body["documentDate"] = letterDay.toString(Qt::ISODate).toStdString();
            body["receiverInfo"] = pick(kOffices).toStdString();
            body["documentType"] = pick(darta ? kDartaTypes : kChalaniTypes).toStdString();
            // Records 7, 48, 89 and so on: 8 of the 320 darta and 7 of the 280 chalani records.
            body["isConfidential"] = n % 41 == 7;
            // Each third record has no `remarks` member at all, unlike the dates below, which are
            // present with the value null.
            if (n % 3 != 0) body["remarks"] = pick(kRemarks).toStdString();
            // Records 3, 11, 19 and so on, which makes 40 darta and 35 chalani. Several records
            // can draw the same reference, since there are only nine files.
            if (!references.isEmpty() && n % 8 == 3)
                body["attachedFile"] = pick(references).toStdString();
            if (darta) {
                body["receivedPatraDate"] = nullptr;
                body["receiverName"] = pick(kStaff).toStdString();
                body["receivedDate"] = nullptr;
            } else {
                body["patraDate"] = nullptr;
            }
            // Each fifth record belongs to the administrator: 64 darta and 56 chalani. The index
            // picks id, department and name together, so they always describe the same user.
            const int who = n % 5 == 0 ? 0 : 1; // mostly the clerk
            NewRecord r;
            r.reg = reg;
            r.body = QByteArray::fromStdString(body.dump());
            // Taken from the record's own moment, not from now, so the older records are filed
            // under the previous fiscal year.
            r.fiscalYear = ServerClock::fiscalYearOf(at);
            r.createdAt = ServerClock::isoText(at);
            r.createdById = ids.at(who);
            r.departmentId = departments.at(who);
            // The history row needs the id that createRecord returns, so it comes second. It
            // carries the record's moment and user, and a failure of either call undoes the whole
            // seeding.
            const auto stored = storage.createRecord(r);
            if (!stored || !historyrows::write(storage, reg, stored->id, at, ids.at(who),
                                               result.users.at(who).name, QStringLiteral("create"),
                                               json::object())) {
                storage.rollback();
                result.error = storage.lastError();
                return result;
            }
        }
        (darta ? result.dartas : result.chalanis) = int(times.size());
    }
    if (!storage.commit()) {
        result.error = storage.lastError();
        return result;
    }
    // Set only once the commit has succeeded.
    result.ok = true;
    return result;
}
