/*
 * Talks eSCL over HTTP: reads what a scanner can do and fetches scanned pages one request at a
 * time. scannen posts the settings, derives the address of the next page from the Location header,
 * and _naechsteSeite then calls itself from the replies until the job is closed by fertig or
 * scheitern. The state of a job sits in a shared Auftrag that its callbacks keep alive, while the
 * client holds it only weakly. Callbacks and timers that touch the client are bound to the object
 * in _auftraege, so replacing it in schliessen drops those still waiting.
 */
#include "data/drucken/escl.h"

#include "kern/fehler.h"
#include "kern/netz.h"
#include "l10n/sprache.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QStringDecoder>
#include <QTimer>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>
#include <utility>

namespace velmor::escl {

// Decides from the text alone, without a name lookup: a host name other than localhost or one
// ending in .local is not local, even if it would resolve to a private address. grenzen hands this
// answer to the network layer for its certificate question.
bool istLokaleAdresse(const QString& host) {
    const QString h = host.toLower();
    if (h == QStringLiteral("localhost") || h.endsWith(QStringLiteral(".local")))
        return true;
    QString adresse = h;
    if (adresse.startsWith(u'['))
        adresse.remove(0, 1);
    if (adresse.endsWith(u']'))
        adresse.chop(1);
    QHostAddress a;
    if (!a.setAddress(adresse))
        return false;
    if (a.isLoopback() || a.isLinkLocal())
        return true;
    if (a.protocol() == QAbstractSocket::IPv4Protocol) {
        const quint32 v = a.toIPv4Address();
        const int erstes = int(v >> 24), zweites = int((v >> 16) & 0xFF);
        return erstes == 10 || (erstes == 172 && zweites >= 16 && zweites <= 31) || (erstes == 192 && zweites == 168);
    }
    return (a.toIPv6Address()[0] & 0xFE) == 0xFC;
}

// The body as text in the charset its Content-Type names, Latin-1 when it
// names none (or one that is not known).
QString koerperText(const netz::Antwort& a) {
    const QByteArray typ = a.kopf("Content-Type");
    // The search runs on a lowercase copy, but the name is cut from the original at the same
    // position. From text/xml; charset="utf-8"; a=b it takes the part after the 8 characters of
    // charset=, drops everything from the next semicolon and then the quotes, leaving utf-8.
    const qsizetype i = typ.toLower().indexOf("charset=");
    if (i >= 0) {
        QByteArray name = typ.mid(i + 8);
        name = name.left(name.indexOf(';') < 0 ? name.size() : name.indexOf(';')).trimmed();
        if (name.startsWith('"') && name.endsWith('"') && name.size() >= 2)
            name = name.mid(1, name.size() - 2);
        QStringDecoder dekodierer(name.constData());
        if (dekodierer.isValid())
            return dekodierer.decode(a.koerper);
    }
    return QString::fromLatin1(a.koerper);
}

}  // namespace velmor::escl

namespace velmor {

namespace {

// A network failure as the scan's own error; a body past its limit is told
// by the network layer as a format fault of the answer.
[[noreturn]] void scanFehlerWerfen(std::exception_ptr fehler) {
    // Exceptions other than FormatFehler pass through unchanged. Template and arguments are
    // carried over separately, so zuGross can still recognise the template.
    try {
        std::rethrow_exception(fehler);
    } catch (const FormatFehler& f) {
        throw ScanFehler(f.vorlage(), f.argumente());
    }
}

QString statusZahl(int status) { return QString::number(status); }

// Why a job ended at its memory bound, in the user's language.
QString speicherVoll(qint64 auftragBytes) {
    const double mb = double(auftragBytes) / 1048576.0;
    return sprache::tr("Speichergrenze des Scanauftrags erreicht ({0} MB)",
                       {sprache::zahlText(mb == std::floor(mb) ? 0 : 1, mb)});
}

bool zuGross(std::exception_ptr fehler) {
    try {
        std::rethrow_exception(fehler);
    } catch (const ScanFehler& f) {
        // Compares the unfilled template, so it works for every host name, but only as long as the
        // wording matches that of the network layer exactly.
        return f.vorlage() == u"Antwort von {0} zu groß";
    } catch (...) {
        return false;
    }
}

}  // namespace

QString esclModus(ScanFarbe farbe) {
    switch (farbe) {
    case ScanFarbe::grau:
        return QStringLiteral("Grayscale8");
    case ScanFarbe::schwarzweiss:
        return QStringLiteral("BlackAndWhite1");
    case ScanFarbe::farbe:
        break;
    }
    return QStringLiteral("RGB24");
}

// The path must end in a slash because QUrl::resolved replaces whatever follows the last one: from
// /eSCL the request ScanJobs would lead to /ScanJobs, from /eSCL/ it leads to /eSCL/ScanJobs.
// Input without a scheme gets http, and without a path /eSCL/.
NetzScanner NetzScanner::ausAdresse(const QString& adresse) {
    QString t = adresse.trimmed();
    if (!t.contains(QStringLiteral("://")))
        t.prepend(QStringLiteral("http://"));
    QUrl u(t, QUrl::StrictMode);
    if (!u.isValid() || u.host().isEmpty())
        throw FormatFehler(QStringLiteral("Ungültige Adresse: {0}"), {adresse.trimmed()});
    if (u.path().isEmpty() || u.path() == QStringLiteral("/"))
        u.setPath(QStringLiteral("/eSCL/"));
    else if (!u.path().endsWith(u'/'))
        u.setPath(u.path() + u'/');
    return NetzScanner{u.host(), u};
}

// Elements are matched by local name, whatever their prefix. Resolutions and colour modes are
// collected without duplicates, while name, version and maximum size come from the first element
// of their kind, be it under Platen or Adf. What the answer leaves out keeps the defaults of
// ScannerFaehigkeiten.
ScannerFaehigkeiten ScannerFaehigkeiten::ausXml(const QString& xml) {
    ScannerFaehigkeiten f;
    QList<int> aufloesungen;
    std::optional<QString> name, version;
    std::optional<int> breite, hoehe;
    QXmlStreamReader leser(xml);
    while (!leser.atEnd()) {
        if (leser.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringView n = leser.name();
        // Only elements whose text is wanted are read to their end; the
        // others are walked into, so that nested ones are seen.
        const bool textGefragt = n == u"XResolution" || n == u"MakeAndModel" || n == u"ColorMode" ||
                                 n == u"MaxWidth" || n == u"MaxHeight" || n == u"Version";
        if (n == u"Platen")
            f.glas = true;
        else if (n == u"Adf")
            f.einzug = true;
        if (!textGefragt)
            continue;
        const QString text = leser.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        bool ok = false;
        if (n == u"XResolution") {
            const int wert = text.toInt(&ok);
            if (ok && !aufloesungen.contains(wert))
                aufloesungen.append(wert);
        } else if (n == u"MakeAndModel") {
            if (!name)
                name = text;
        } else if (n == u"ColorMode") {
            if (!f.farbModi.contains(text))
                f.farbModi.append(text);
        } else if (n == u"MaxWidth" && !breite) {
            const int wert = text.toInt(&ok);
            breite = ok ? wert : f.maxBreite;
        } else if (n == u"MaxHeight" && !hoehe) {
            const int wert = text.toInt(&ok);
            hoehe = ok ? wert : f.maxHoehe;
        } else if (n == u"Version") {
            if (!version)
                version = text;
        }
    }
    // atEnd also becomes true on a parse error, so the check belongs after the loop; a half-read
    // document yields an error, not partial capabilities.
    if (leser.hasError())
        throw FormatFehler(QStringLiteral("Kein gültiges XML: {0}"), {leser.errorString()});
    std::sort(aufloesungen.begin(), aufloesungen.end());
    if (!aufloesungen.isEmpty())
        f.aufloesungen = aufloesungen;
    f.name = name.value_or(f.name);
    f.version = version.value_or(f.version);
    f.maxBreite = breite.value_or(f.maxBreite);
    f.maxHoehe = hoehe.value_or(f.maxHoehe);
    return f;
}

// ---- the client -------------------------------------------------------------------

struct EsclKlient::Auftrag {
    QPromise<ScanErgebnis> versprechen;
    QList<ScanBild> seiten;
    qint64 bytes = 0;  // of all pages
    QUrl naechste;  // NextDocument of the job
    int dpi = 0;
    ScanQuelle quelle = ScanQuelle::glas;
    int besetzt = 0;
    bool offen = true;
    std::function<void(int)> seite;

    // exchange lets only the first ending through, because a reply can still arrive after
    // abbrechen has ended the job. A text in abbruch marks a job broken off early, whose pages are
    // delivered all the same.
    void fertig(std::optional<QString> abbruch = {}) {
        if (!std::exchange(offen, false))
            return;
        versprechen.addResult(ScanErgebnis{seiten, std::move(abbruch)});
        versprechen.finish();
    }
    void scheitern(std::exception_ptr fehler) {
        if (!std::exchange(offen, false))
            return;
        versprechen.setException(fehler);
        versprechen.finish();
    }
};

namespace {

netz::Grenzen grenzen(const EsclKlient::Grenzen& g, int zeitMs, qint64 hoechstens) {
    return netz::Grenzen{.zeitMs = zeitMs,
                         .hoechstens = hoechstens,
                         .verbindenMs = g.verbindenMs,
                         .zertifikatNachsehen = [](const QString& host) { return escl::istLokaleAdresse(host); }};
}

QFuture<netz::Antwort> nichtOffen() {
    return QtFuture::makeExceptionalFuture<netz::Antwort>(
        std::make_exception_ptr(ZustandsFehler(QStringLiteral("Scanner nicht erreichbar"))));
}

}  // namespace

std::unique_ptr<QNetworkAccessManager> EsclKlient::standardClient() {
    return std::make_unique<QNetworkAccessManager>();
}

EsclKlient::EsclKlient(std::unique_ptr<QNetworkAccessManager> client, Grenzen grenzen)
    : _netz(std::move(client)), _grenzen(grenzen), _auftraege(std::make_unique<QObject>()) {}

EsclKlient::~EsclKlient() { schliessen(); }

QFuture<ScannerFaehigkeiten> EsclKlient::faehigkeiten(const NetzScanner& scanner) {
    if (!_netz)
        return nichtOffen().then([](const netz::Antwort&) { return ScannerFaehigkeiten(); });
    const QNetworkRequest r(scanner.uri.resolved(QUrl(QStringLiteral("ScannerCapabilities"))));
    // The continuation takes the future itself instead of the answer, so that a network failure
    // reaches the catch and can be translated. It uses nothing of the client and therefore needs
    // no context object.
    return netz::holen(*_netz, r, grenzen(_grenzen, _grenzen.faehigkeitenMs, _grenzen.faehigkeitenBytes))
        .then([](QFuture<netz::Antwort> f) {
            netz::Antwort a;
            try {
                a = f.result();
            } catch (...) {
                scanFehlerWerfen(std::current_exception());
            }
            if (a.status != 200)
                throw ScanFehler(QStringLiteral("Scanner antwortet nicht wie erwartet ({0})"), {statusZahl(a.status)});
            return ScannerFaehigkeiten::ausXml(escl::koerperText(a));
        });
}

QString EsclKlient::scanEinstellungen(const ScannerFaehigkeiten& f, int dpi, ScanFarbe farbe, ScanQuelle quelle) {
    // A scanner that lists modes but not the wished one gets its first: Grayscale8 against a list
    // of only RGB24 sends RGB24. With an empty list the wish goes out as it is.
    QString modus = esclModus(farbe);
    if (!f.farbModi.isEmpty() && !f.farbModi.contains(modus))
        modus = f.farbModi.first();
    const QString d = QString::number(dpi);
    // The region is given in 300ths of an inch whatever the dpi, so 2480 by 3508 is an A4 page; a
    // scanner with smaller limits gets its own, as 2400 wins over 2480.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<scan:ScanSettings xmlns:scan=\"http://schemas.hp.com/imaging/escl/2011/05/03\" "
                          "xmlns:pwg=\"http://www.pwg.org/schemas/2010/12/sm\">") +
           QStringLiteral("<pwg:Version>%1</pwg:Version>").arg(f.version) +
           QStringLiteral("<pwg:ScanRegions><pwg:ScanRegion>"
                          "<pwg:ContentRegionUnits>escl:ThreeHundredthsOfInches</pwg:ContentRegionUnits>"
                          "<pwg:XOffset>0</pwg:XOffset><pwg:YOffset>0</pwg:YOffset>") +
           QStringLiteral("<pwg:Width>%1</pwg:Width><pwg:Height>%2</pwg:Height>")
               .arg(std::min(f.maxBreite, 2480))
               .arg(std::min(f.maxHoehe, 3508)) +
           QStringLiteral("</pwg:ScanRegion></pwg:ScanRegions>") +
           QStringLiteral("<pwg:InputSource>%1</pwg:InputSource>")
               .arg(quelle == ScanQuelle::einzug ? QStringLiteral("Feeder") : QStringLiteral("Platen")) +
           QStringLiteral("<scan:ColorMode>%1</scan:ColorMode>").arg(modus) +
           QStringLiteral("<scan:XResolution>%1</scan:XResolution><scan:YResolution>%1</scan:YResolution>").arg(d) +
           QStringLiteral("<pwg:DocumentFormat>image/jpeg</pwg:DocumentFormat>"
                          "<scan:DocumentFormatExt>image/jpeg</scan:DocumentFormatExt>"
                          "</scan:ScanSettings>");
}

QFuture<ScanErgebnis> EsclKlient::scannen(const NetzScanner& scanner, const ScannerFaehigkeiten& faehigkeiten, int dpi,
                                          ScanFarbe farbe, ScanQuelle quelle, std::function<void(int)> seite) {
    auto auftrag = std::make_shared<Auftrag>();
    auftrag->versprechen.start();
    auftrag->dpi = dpi;
    auftrag->quelle = quelle;
    auftrag->seite = std::move(seite);
    QFuture<ScanErgebnis> zukunft = auftrag->versprechen.future();
    if (!_netz) {
        auftrag->scheitern(std::make_exception_ptr(ZustandsFehler(QStringLiteral("Scanner nicht erreichbar"))));
        return zukunft;
    }
    _laufend = auftrag;
    QNetworkRequest r(scanner.uri.resolved(QUrl(QStringLiteral("ScanJobs"))));
    r.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/xml; charset=utf-8"));
    const QByteArray einstellungen = scanEinstellungen(faehigkeiten, dpi, farbe, quelle).toUtf8();
    const QUrl basis = scanner.uri;
    netz::posten(*_netz, r, einstellungen, grenzen(_grenzen, _grenzen.auftragMs, _grenzen.faehigkeitenBytes))
        .then(_auftraege.get(), [this, auftrag, basis](QFuture<netz::Antwort> f) {
            if (!auftrag->offen)
                return;
            // The inner catch translates network failures; the outer one takes that and every
            // other error thrown here to the job's promise, since an exception leaving this
            // callback would end in a future nobody holds.
            try {
                netz::Antwort a;
                try {
                    a = f.result();
                } catch (...) {
                    scanFehlerWerfen(std::current_exception());
                }
                if (a.status == 503)
                    throw ScanFehler(QStringLiteral("Scanner ist gerade beschäftigt"));
                if (a.status != 200 && a.status != 201)
                    throw ScanFehler(QStringLiteral("Scanauftrag abgelehnt ({0})"), {statusZahl(a.status)});
                const QByteArray ort = a.kopf("Location").trimmed();
                if (ort.isEmpty())
                    throw ScanFehler(QStringLiteral("Scanner nennt keinen Auftrag"));
                const QUrl gelesen(QString::fromLatin1(ort), QUrl::StrictMode);
                if (!gelesen.isValid())
                    throw FormatFehler(QStringLiteral("Ungültige Adresse: {0}"), {QString::fromLatin1(ort)});
                QUrl auftragsUri = basis.resolved(gelesen);
                // A scanner behind an address translation may name itself by
                // an address we cannot reach: its job stays where we sent it.
                if (auftragsUri.host() != basis.host()) {
                    const QUrl fremd = auftragsUri;
                    // Scheme, port and host come from the base, path and query from the scanner's
                    // answer: a foreign /eSCL/ScanJobs/7 is asked for under that path at the host
                    // the job was posted to.
                    auftragsUri = basis;
                    auftragsUri.setPath(fremd.path());
                    if (fremd.hasQuery())
                        auftragsUri.setQuery(fremd.query());
                }
                // Without the slash, resolving NextDocument would replace the job's own last
                // segment: /ScanJobs/7 would become /ScanJobs/NextDocument.
                if (!auftragsUri.path().endsWith(u'/'))
                    auftragsUri.setPath(auftragsUri.path() + u'/');
                auftrag->naechste = auftragsUri.resolved(QUrl(QStringLiteral("NextDocument")));
            } catch (...) {
                auftrag->scheitern(std::current_exception());
                return;
            }
            _naechsteSeite(auftrag);
        });
    return zukunft;
}

// Sends one request at a time; the next follows only from the callback or the retry timer of the
// last. Each round first checks the limits, and reaching the page limit is a normal end, while an
// exhausted byte budget is reported in the result.
void EsclKlient::_naechsteSeite(std::shared_ptr<Auftrag> auftrag) {
    if (!auftrag->offen)
        return;
    if (auftrag->seiten.size() >= _grenzen.hoechstSeiten || !_netz)
        return auftrag->fertig();
    // A page may take what the job has left, never more than a page may.
    const qint64 rest = _grenzen.auftragBytes - auftrag->bytes;
    if (rest <= 0)
        return auftrag->fertig(speicherVoll(_grenzen.auftragBytes));
    // Tells later which limit an oversized page broke. With 100 MB for the job, 90 used and 25 for
    // a page, 10 are left and the request is bound by the job; with 50 used the page limit
    // applies.
    const bool restBegrenzt = rest < _grenzen.seitenBytes;
    netz::holen(*_netz, QNetworkRequest(auftrag->naechste),
                grenzen(_grenzen, _grenzen.seiteMs, std::min(rest, _grenzen.seitenBytes)))
        .then(_auftraege.get(), [this, auftrag, restBegrenzt](QFuture<netz::Antwort> f) {
            if (!auftrag->offen)
                return;
            netz::Antwort a;
            try {
                try {
                    a = f.result();
                } catch (...) {
                    scanFehlerWerfen(std::current_exception());
                }
            } catch (...) {
                // Pages already received are the user's paper: they stay,
                // and the job is reported as broken off.
                if (auftrag->seiten.isEmpty())
                    return auftrag->scheitern(std::current_exception());
                if (restBegrenzt && zuGross(std::current_exception()))
                    return auftrag->fertig(speicherVoll(_grenzen.auftragBytes));
                return auftrag->fertig(fehler::text(std::current_exception()));
            }
            if (a.status == 200 && !a.koerper.isEmpty()) {
                auftrag->bytes += a.koerper.size();
                auftrag->seiten.append(ScanBild{a.koerper, double(auftrag->dpi)});
                if (auftrag->seite)
                    auftrag->seite(int(auftrag->seiten.size()));
                if (auftrag->quelle == ScanQuelle::glas)
                    return auftrag->fertig();
                // The retries count afresh for each page.
                auftrag->besetzt = 0;
                return _naechsteSeite(auftrag);
            }
            // With besetztVersuche at 3, three busy answers each wait besetztWartenMs and the
            // fourth falls through to the endings below.
            if (a.status == 503 && auftrag->besetzt < _grenzen.besetztVersuche) {
                ++auftrag->besetzt;
                // The lambda is what keeps the job alive while no request is running. After
                // abbrechen the timer still fires, but _naechsteSeite returns at once because
                // offen is false.
                QTimer::singleShot(_grenzen.besetztWartenMs, _auftraege.get(),
                                   [this, auftrag] { _naechsteSeite(auftrag); });
                return;
            }
            // The same 404 or 410 means the end of the stack once pages have arrived and an error
            // before the first one.
            if (a.status == 404 || a.status == 410 || !auftrag->seiten.isEmpty()) {
                if (auftrag->seiten.isEmpty())
                    return auftrag->scheitern(
                        std::make_exception_ptr(ScanFehler(QStringLiteral("Scanner lieferte keine Seite"))));
                return auftrag->fertig();
            }
            if (a.status == 409)
                return auftrag->scheitern(
                    std::make_exception_ptr(ScanFehler(QStringLiteral("Kein Papier im Einzug"))));
            auftrag->scheitern(std::make_exception_ptr(
                ScanFehler(QStringLiteral("Scan fehlgeschlagen ({0})"), {statusZahl(a.status)})));
        });
}

void EsclKlient::abbrechen() {
    // The job is ended before the replies are aborted: their callbacks then find offen false, and
    // the caller gets the pages so far with this text instead of a network error.
    if (const std::shared_ptr<Auftrag> auftrag = _laufend.lock())
        auftrag->fertig(sprache::tr("Scan abgebrochen"));
    _laufend.reset();
    if (_netz)
        for (QNetworkReply* r : _netz->findChildren<QNetworkReply*>())
            r->abort();
}

// The order matters. Aborting needs the manager, replacing the context object then drops waiting
// callbacks and timers that hold this, and the manager goes last. The fresh object keeps
// _auftraege valid, and a second call, as from the destructor, finds _netz empty and skips the
// aborts.
void EsclKlient::schliessen() {
    abbrechen();
    _auftraege = std::make_unique<QObject>();
    _netz.reset();
}

}  // namespace velmor
