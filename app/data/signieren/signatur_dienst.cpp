#include "data/signieren/signatur_dienst.h"

#include "data/signatur/cms.h"
#include "data/signatur/pkcs12.h"
#include "data/signatur/zeitstempel.h"
#include "kern/fehler.h"
#include "kern/netz.h"
#include "l10n/sprache.h"
#include "plattform/kanal_klient.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPromise>
#include <QUrl>
#include <memory>

namespace velmor {

namespace {

KanalKlient& klient() {
    static KanalKlient k(SignaturDienst::kanalName);
    return k;
}

QFuture<KanalErgebnis> rufen(const QString& methode, const KanalWert& argument = {}) {
    return klient().rufen(methode, argument);
}

// The reader's message for a wrong password of a file with a MAC, as it
// is made: translated when thrown.
bool kennwortFalsch(const FormatFehler& f) {
    return f.meldung() == sprache::tr("Kennwort falsch") || f.meldung() == QStringLiteral("Kennwort falsch");
}

// What our reader refuses for good: a wrong password, a key of a kind no
// signature of ours names, or more key-derivation rounds than any tool
// writes (the host's reader knows no bound and would spin for as long as
// the file asks). Any other refusal is a format the host may know.
bool selbstAbgelehnt(const FormatFehler& f) {
    return kennwortFalsch(f) || f.vorlage() == QStringLiteral("Schlüsselart {0} wird nicht unterstützt") ||
           f.vorlage() == QString::fromUtf16(Pfx::zuVieleRunden);
}

// Why the host's check refused a signature, in the active language. The
// host writes its fixed German text with the crypto library's English
// reason after it; the reasons that check gives are said in our words, any
// other stands in brackets as the library named it.
QString hostGrund(const QString& text) {
    QString grund = text.trimmed();
    // untranslated: the host's own prefix, compared and never shown.
    const QString vorn = QStringLiteral("Signatur ungültig:");
    if (grund.startsWith(vorn))
        grund = grund.sliced(vorn.size()).trimmed();
    if (grund == u"content verify error")
        return sprache::tr("Die signierten Daten passen nicht zur Signatur");
    if (grund == u"verification failure")
        return sprache::tr("Signatur passt nicht zum Zertifikat");
    if (grund == u"signer certificate not found")
        return sprache::tr("Kein Zertifikat");
    if (grund.isEmpty() || grund == u"0x00000000")
        return sprache::tr("Von der Prüfung des Systems abgelehnt");
    return sprache::tr("Von der Prüfung des Systems abgelehnt ({0})", {grund});
}

// The host's refusal as an error whose text is said in the active
// language: the host writes its fixed German texts, some with the system's
// reason after them, which stays as the system gave it.
ZustandsFehler hostFehler(const QString& meldung) {
    // untranslated: the host's own texts, looked up when shown.
    static const QStringList vorlagen = {QStringLiteral("PFX-Datei nicht lesbar (Kennwort falsch?): {0}"),
                                         QStringLiteral("Signieren fehlgeschlagen: {0}"),
                                         QStringLiteral("Privater Schlüssel nicht verfügbar: {0}")};
    for (const QString& vorlage : vorlagen) {
        const QString vorn = vorlage.chopped(3);
        if (meldung.startsWith(vorn))
            return ZustandsFehler(vorlage, {meldung.sliced(vorn.size())});
    }
    return ZustandsFehler(meldung);
}

}  // namespace

void SignaturDienst::verbinden(KanalBote* bote) { klient().verbinden(bote); }

QFuture<SignaturErgebnis> SignaturDienst::_nativ(const QByteArray& daten, bool pades,
                                                 const std::optional<QString>& fingerabdruck, const QString& kennwort,
                                                 const std::optional<QByteArray>& pfx) {
    KanalWert::Karte argument{{QStringLiteral("daten"), daten}};
    if (fingerabdruck)
        argument.push_back({QStringLiteral("fingerabdruck"), *fingerabdruck});
    if (pfx)
        argument.push_back({QStringLiteral("pfx"), *pfx});
    argument.push_back({QStringLiteral("kennwort"), kennwort});
    argument.push_back({QStringLiteral("pades"), pades});
    return rufen(QStringLiteral("signieren"), argument).then([](const KanalErgebnis& e) {
        if (e.istFehler()) {
            const QString meldung = e.fehlerWert().meldung;
            throw hostFehler(meldung.isEmpty() ? QStringLiteral("Signieren fehlgeschlagen") : meldung);
        }
        if (!e.istErfolg())
            throw ZustandsFehler(QStringLiteral("Signieren mit Zertifikaten des Systems wird hier nicht angeboten"));
        const QByteArray cms = e.wert().bytes(QStringLiteral("cms"));
        if (cms.isEmpty())
            throw FormatFehler(QStringLiteral("Signatur nicht lesbar"));
        return SignaturErgebnis{cms, e.wert().text(QStringLiteral("name"))};
    });
}

QFuture<SignaturErgebnis> SignaturDienst::_mitDatei(const QByteArray& daten, const QByteArray& pfx,
                                                    const QString& kennwort, bool pades) {
    try {
        const Pfx datei = Pfx::lesen(pfx, kennwort);
        return QtFuture::makeReadyFuture(SignaturErgebnis{cms::cmsSignieren(daten, datei, pades), datei.zertifikat().name()});
    } catch (const FormatFehler& f) {
        if (selbstAbgelehnt(f))
            return QtFuture::makeExceptionalFuture<SignaturErgebnis>(std::make_exception_ptr(
                ZustandsFehler(QStringLiteral("Zertifikatsdatei: {0}"), {f.text()})));
        // A format our reader does not know: the host imports the file.
        return _nativ(daten, pades, std::nullopt, kennwort, pfx);
    } catch (...) {
        return QtFuture::makeExceptionalFuture<SignaturErgebnis>(std::current_exception());
    }
}

QFuture<QString> SignaturDienst::pfxName(const QByteArray& pfx, const QString& kennwort) {
    try {
        return QtFuture::makeReadyFuture(Pfx::lesen(pfx, kennwort).zertifikat().name());
    } catch (const FormatFehler& f) {
        if (selbstAbgelehnt(f))
            return QtFuture::makeExceptionalFuture<QString>(std::make_exception_ptr(
                ZustandsFehler(QStringLiteral("Zertifikatsdatei: {0}"), {f.text()})));
        return _nativ(QByteArray(1, '\0'), false, std::nullopt, kennwort, pfx).then([](const SignaturErgebnis& e) {
            return e.name;
        });
    } catch (...) {
        return QtFuture::makeExceptionalFuture<QString>(std::current_exception());
    }
}

QString SignaturDienst::pfxAussteller(const QByteArray& pfx, const QString& kennwort) {
    try {
        return Pfx::lesen(pfx, kennwort).zertifikat().ausstellerName();
    } catch (...) {
        // The name came from the host or the password failed: the caller
        // has its own answer to that.
        return {};
    }
}

QFuture<QList<ZertifikatEintrag>> SignaturDienst::zertifikate() {
    return rufen(QStringLiteral("zertifikate")).then([](const KanalErgebnis& e) {
        if (e.istFehler())
            throw hostFehler(e.fehlerWert().meldung);
        QList<ZertifikatEintrag> liste;
        if (!e.istErfolg())
            return liste;
        if (const KanalWert::Liste* werte = e.wert().als<KanalWert::Liste>())
            for (const KanalWert& w : *werte)
                if (w.als<KanalWert::Karte>())
                    liste.append({w.text(QStringLiteral("aussteller")), w.text(QStringLiteral("fingerabdruck")),
                                  w.text(QStringLiteral("gueltigBis")), w.text(QStringLiteral("name"))});
        return liste;
    });
}

PruefErgebnis SignaturDienst::nurEigenes(const CmsErgebnis& eigen) {
    return {eigen.aussteller, eigen.fehler, eigen.gueltig,      eigen.name,
            eigen.pades,      false,        false,              eigen.zeitstempel,
            eigen.dokumentZeitstempel};
}

QFuture<PruefErgebnis> SignaturDienst::pruefen(const QByteArray& daten, const QByteArray& cms) {
    return pruefen(daten, cms, cms::cmsPruefen(daten, cms));
}

QFuture<PruefErgebnis> SignaturDienst::pruefen(const QByteArray& daten, const QByteArray& cms,
                                               const CmsErgebnis& eigen) {
    const PruefErgebnis allein = nurEigenes(eigen);
    // The host checks signatures over the bytes they sign; a time stamp
    // token signs its own content and only names their hash.
    if (eigen.dokumentZeitstempel)
        return QtFuture::makeReadyFuture(allein);
    const KanalWert::Karte argument{{QStringLiteral("daten"), daten}, {QStringLiteral("cms"), cms}};
    return rufen(QStringLiteral("pruefen"), argument).then([eigen, allein](const KanalErgebnis& e) {
        PruefErgebnis r = allein;
        if (e.istNichtImplementiert())
            return r;
        if (e.istFehler())
            throw hostFehler(e.fehlerWert().meldung);
        const KanalWert& antwort = e.wert();
        if (!antwort.istNull() && !antwort.als<KanalWert::Karte>())
            throw FormatFehler(QStringLiteral("Antwort des Signaturdienstes nicht lesbar"));
        // Either check alone may be fooled where the other is not (an
        // attribute one of them does not read, a certificate swapped for
        // another around the same key): a signature counts only when both
        // find it sound.
        const bool hostGueltig = antwort.wahrheit(QStringLiteral("gueltig"));
        r.gueltig = hostGueltig && eigen.gueltig;
        r.vertrauenGeprueft = true;
        r.vertraut = antwort.wahrheit(QStringLiteral("vertraut"));
        if (const QString n = antwort.text(QStringLiteral("name")); !n.isEmpty())
            r.name = n;
        if (const QString a = antwort.text(QStringLiteral("aussteller")); !a.isEmpty())
            r.aussteller = a;
        // Our own reason is already in the user's language and names the
        // part that failed; the host's is said in our words when only the
        // host refuses.
        if (r.gueltig)
            r.fehler.clear();
        else if (r.fehler.isEmpty())
            r.fehler = hostGrund(antwort.text(QStringLiteral("fehler")));
        return r;
    });
}

QFuture<SignaturErgebnis> SignaturDienst::signieren(const QByteArray& daten,
                                                    const std::optional<QString>& fingerabdruck,
                                                    const QString& kennwort, bool pades,
                                                    const std::optional<QByteArray>& pfx,
                                                    const QString& zeitstempelAdresse) {
    QFuture<SignaturErgebnis> signatur =
        pfx ? _mitDatei(daten, *pfx, kennwort, pades) : _nativ(daten, pades, fingerabdruck);
    const QString adresse = zeitstempelAdresse.trimmed();
    if (adresse.isEmpty())
        return signatur;
    return signatur.then([adresse](const SignaturErgebnis& e) {
        auto versprechen = std::make_shared<QPromise<SignaturErgebnis>>();
        versprechen->start();
        QFuture<SignaturErgebnis> f = versprechen->future();
        const auto senden = [adresse](const QByteArray& anfrage) { return zeitstempelSenden(adresse, anfrage); };
        cms::zeitstempelHolen(e.cms, senden)
            .then([versprechen, adresse, name = e.name](QFuture<QByteArray> gestempelt) {
                try {
                    versprechen->addResult(SignaturErgebnis{gestempelt.result(), name});
                } catch (const FormatFehler& f) {
                    versprechen->setException(std::make_exception_ptr(
                        ZustandsFehler(QStringLiteral("Zeitstempel nicht erhalten: {0}"), {f.text()})));
                } catch (const VerbindungsFehler&) {
                    versprechen->setException(std::make_exception_ptr(ZustandsFehler(
                        QStringLiteral("Zeitstempeldienst {0} nicht erreichbar (keine Verbindung?)"), {adresse})));
                } catch (...) {
                    versprechen->setException(std::current_exception());
                }
                versprechen->finish();
            });
        return f;
    }).unwrap();
}

QFuture<QByteArray> SignaturDienst::_zeitstempelSenden(const QString& adresse, const QByteArray& anfrage) {
    const QUrl url(adresse, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() ||
        (url.scheme() != QStringLiteral("http") && url.scheme() != QStringLiteral("https")))
        return QtFuture::makeExceptionalFuture<QByteArray>(
            std::make_exception_ptr(FormatFehler(QStringLiteral("Ungültige Adresse: {0}"), {adresse})));
    QNetworkRequest r(url);
    r.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/timestamp-query"));
    // A token is a few kilobytes; more is no answer to this request.
    auto* netzZugang = new QNetworkAccessManager;
    return netz::posten(*netzZugang, r, anfrage, {.zeitMs = 30000, .hoechstens = 1 << 20})
        .then([](const netz::Antwort& a) {
            if (a.status != 200)
                throw ZustandsFehler(QStringLiteral("Zeitstempeldienst antwortet mit HTTP {0}"),
                                     {QString::number(a.status)});
            return a.koerper;
        })
        .then([netzZugang](QFuture<QByteArray> f) {
            netzZugang->deleteLater();
            return f.result();
        });
}

}  // namespace velmor
