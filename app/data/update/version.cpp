/*
 * Asks the configured host for its version file and decides whether a newer version is offered.
 * updatePruefen fetches the text under a time and size limit and hands it to updateLesen, which
 * compares versions and reads the platform's entry; failures on the way end in a default
 * UpdatePruefung instead of an exception. selbstUpdate later tells whether such an entry may be
 * downloaded by the program itself. Host and time limit are process-wide settings behind one
 * mutex, and the request needs a running event loop.
 */
#include "data/update/version.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QPromise>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QStringDecoder>
#include <array>
#include <memory>

#ifndef VELMOR_UPDATE_HOST
#define VELMOR_UPDATE_HOST ""
#endif

namespace velmor::version {

namespace {

constexpr std::chrono::milliseconds k_standardFrist{8000};

QMutex einstellungSperre;
QString hostWahl;
std::chrono::milliseconds fristWahl{0};

// A wrong type anywhere in the file makes it unreadable.
struct Falsch {};

// Throws Falsch for anything but a string; updateLesen catches it, so it must only be called
// inside its try block.
QString textVon(const QJsonValue& v) {
    if (!v.isString())
        throw Falsch{};
    return v.toString();
}

}  // namespace

QString host() {
    QMutexLocker sperre(&einstellungSperre);
    return hostWahl.isEmpty() ? QStringLiteral(VELMOR_UPDATE_HOST) : hostWahl;
}

void hostSetzen(const QString& h) {
    QMutexLocker sperre(&einstellungSperre);
    hostWahl = h;
}

void fristSetzen(std::chrono::milliseconds f) {
    QMutexLocker sperre(&einstellungSperre);
    fristWahl = f;
}

// Zero or a negative choice selects the default.
std::chrono::milliseconds frist() {
    QMutexLocker sperre(&einstellungSperre);
    return fristWahl.count() > 0 ? fristWahl : k_standardFrist;
}

// Returns the difference of the first unequal part, positive when `v` is newer than the running
// version. Parts are compared as numbers: against 1.9.3, "1.10.0" gives 10 - 9 = 1, although it
// would sort lower as text. Anything after "+" and after the third part is ignored, and missing or
// non-numeric parts count as 0, so "1.4+7" is read as 1, 4, 0.
qint64 versionVergleichen(const QString& v) {
    const auto teile = [](const QString& text) {
        const QStringList stuecke = text.section(u'+', 0, 0).split(u'.');
        std::array<qint64, 3> zahlen{0, 0, 0};
        for (qsizetype i = 0; i < 3 && i < stuecke.size(); ++i) {
            bool ok = false;
            const qint64 z = stuecke[i].toLongLong(&ok);
            zahlen[i] = ok ? z : 0;
        }
        return zahlen;
    };
    const auto gegeben = teile(v);
    const auto eigen = teile(QString::fromUtf16(k_eigeneVersion));
    for (int i = 0; i < 3; ++i)
        if (gegeben[i] != eigen[i])
            return gegeben[i] - eigen[i];
    return 0;
}

UpdatePruefung updateLesen(const QString& text) {
    QJsonParseError fehler;
    const QJsonDocument dok = QJsonDocument::fromJson(text.toUtf8(), &fehler);
    if (fehler.error != QJsonParseError::NoError || !dok.isObject())
        return {};
    const QJsonObject wurzel = dok.object();
    try {
        if (!wurzel.contains(u"version"))
            return {};
        const QString neueste = textVon(wurzel.value(u"version"));
        // Without a newer version the rest of the file is not looked at, so wrong types there do
        // not matter in this case.
        if (versionVergleichen(neueste) < 1)
            return {std::nullopt, UpdateStand::aktuell};
        const QString plattform = QString::fromUtf16(k_plattform);
        // The platform's own entry goes before the general "download". With neither, the empty
        // string stands in, and the new version is still reported, just without an address.
        const QJsonValue eintrag = wurzel.contains(plattform)       ? wurzel.value(plattform)
                                   : wurzel.contains(u"download") ? wurzel.value(u"download")
                                                                   : QJsonValue(QString());
        // An entry is either the bare address or an object with url, sha256 and groesse. Only the
        // object form can carry a checksum, which selbstUpdate demands.
        if (!eintrag.isObject() && !eintrag.isString())
            throw Falsch{};
        const QJsonObject objekt = eintrag.isObject() ? eintrag.toObject() : QJsonObject();
        UpdateInfo info;
        info.version = neueste;
        info.download = eintrag.isString() ? eintrag.toString()
                        : objekt.contains(u"url") ? textVon(objekt.value(u"url"))
                                                  : QString();
        if (wurzel.contains(u"hinweis"))
            info.hinweis = textVon(wurzel.value(u"hinweis"));
        // Lowered because both the pattern in selbstUpdate and the comparison after the download
        // expect lower-case digits.
        if (objekt.contains(u"sha256"))
            info.sha256 = textVon(objekt.value(u"sha256")).toLower();
        if (objekt.contains(u"groesse")) {
            const QJsonValue g = objekt.value(u"groesse");
            if (!g.isDouble())
                throw Falsch{};
            const double d = g.toDouble();
            // The upper bound lies below the largest qint64, about 9.22e18, as converting a larger
            // double would be undefined. Values out of range become 0, meaning unknown, and
            // fractions are cut off: 5.9 becomes 5.
            info.groesse = (d > 0 && d < 9.0e18) ? static_cast<qint64>(d) : 0;
        }
        return {info, UpdateStand::neu};
    } catch (const Falsch&) {
        return {};
    }
}

QFuture<UpdatePruefung> updatePruefen(QNetworkAccessManager* client) {
    auto versprechen = std::make_shared<QPromise<UpdatePruefung>>();
    versprechen->start();
    QFuture<UpdatePruefung> zukunft = versprechen->future();
    const QString h = host();
    if (h.isEmpty()) {
        // No server configured: nothing leaves the machine.
        versprechen->addResult(UpdatePruefung{});
        versprechen->finish();
        return zukunft;
    }
    const QUrl adresse(QStringLiteral("https://%1/velmor/version.json").arg(h));
    if (!adresse.isValid()) {
        versprechen->addResult(UpdatePruefung{});
        versprechen->finish();
        return zukunft;
    }
    // A network access passed in stays with the caller and has to outlive the request; one made
    // here is deleted in `abschliessen`.
    QNetworkAccessManager* netz = client ? client : new QNetworkAccessManager;
    const bool eigen = !client;
    QNetworkRequest anfrage(adresse);
    QNetworkReply* antwort = netz->get(anfrage);
    // The body is taken as it arrives so that a file past the limit is cut
    // off there instead of filling memory.
    auto koerper = std::make_shared<QByteArray>();
    auto fertig = std::make_shared<bool>(false);
    auto* uhr = new QTimer(antwort);
    uhr->setSingleShot(true);
    // The single way out once the request runs. Timeout, size limit and `finished` can all lead
    // here, and only the first call counts. Disconnecting comes before abort because abort emits
    // `finished`.
    const auto abschliessen = [=](UpdatePruefung ergebnis) {
        if (*fertig)
            return;
        *fertig = true;
        uhr->stop();
        versprechen->addResult(ergebnis);
        antwort->disconnect();
        antwort->abort();
        antwort->deleteLater();
        if (eigen)
            netz->deleteLater();
        // Last: finishing runs the caller's continuations, which may let go
        // of the network access the reply belongs to.
        versprechen->finish();
    };
    QObject::connect(uhr, &QTimer::timeout, antwort, [=] { abschliessen({}); });
    QObject::connect(antwort, &QNetworkReply::readyRead, antwort, [=] {
        const QVariant laenge = antwort->header(QNetworkRequest::ContentLengthHeader);
        // A declared length over the limit ends the request before any of the body is kept.
        if (laenge.isValid() && laenge.toLongLong() > k_hoechstGroesse)
            return abschliessen({});
        // Reads at most one byte past the limit, which is enough to notice the excess: with a
        // limit of 100 and 90 bytes held, up to 11 are taken, and a size of 101 ends the request.
        koerper->append(antwort->read(k_hoechstGroesse + 1 - koerper->size()));
        if (koerper->size() > k_hoechstGroesse)
            abschliessen({});
    });
    QObject::connect(antwort, &QNetworkReply::finished, antwort, [=] {
        if (antwort->error() != QNetworkReply::NoError ||
            antwort->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
            return abschliessen({});
        // Bytes that arrived since the last readyRead are still in the reply.
        koerper->append(antwort->read(k_hoechstGroesse + 1 - koerper->size()));
        if (koerper->size() > k_hoechstGroesse)
            return abschliessen({});
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInvalidToNull);
        // decode does its work only when the result is turned into a QString, so this line has to
        // come before hasError. Stateless makes a character cut off at the end count as an error
        // too.
        const QString text = utf8.decode(*koerper);
        if (utf8.hasError())
            return abschliessen({});
        abschliessen(updateLesen(text));
    });
    // Started once and never restarted, so it limits the whole request, unlike an idle limit.
    uhr->start(frist());
    return zukunft;
}

// Passes on only the info, so the caller cannot tell "up to date" from a failed check.
QFuture<std::optional<UpdateInfo>> nachUpdateSehen() {
    return updatePruefen().then([](const UpdatePruefung& p) { return p.info; });
}

// Needs a configured host, a complete SHA-256 in lower-case hex and an https address on that host
// or its www name. The slash closing the prefix ends the host name, so a longer name that merely
// begins with the host does not match.
bool selbstUpdate(const UpdateInfo& info) {
    static const QRegularExpression pruefsumme(QStringLiteral("^[0-9a-f]{64}$"));
    const QString h = host();
    if (h.isEmpty() || !pruefsumme.match(info.sha256).hasMatch())
        return false;
    return info.download.startsWith(QStringLiteral("https://%1/").arg(h)) ||
           info.download.startsWith(QStringLiteral("https://www.%1/").arg(h));
}

}  // namespace velmor::version
