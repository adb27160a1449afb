/*
 * Fetches a time stamp for a CMS signature and embeds it. zeitstempelHolen takes the signature
 * value, sends a request over its hash and, once the reply arrives, compares the token with that
 * same request before inserting it as an unsigned attribute. The helpers navigate the ASN.1
 * structures by position and tag, so they depend on the element order of the request, the token
 * and SignedData. Failures reach the caller through the returned future.
 */
#include "data/signatur/zeitstempel.h"

#include "data/signatur/cms.h"
#include "data/signatur/krypto_oids.h"
#include "l10n/sprache.h"

#include <memory>

namespace velmor {
namespace cms {

namespace {

// The TSTInfo a token's SignedData encapsulates.
Der tstInfoAus(const Der& token) {
    // The token is a ContentInfo: child 1 is the [0] wrapper and its only child the SignedData.
    const Der signedData = token.kind(1).kind(0);
    // The digest algorithms before the content are a SET (0x31), so the first SEQUENCE that starts
    // with an OID is the encapsulated content. Any other content type ends the search and leads to
    // the error below.
    for (const Der& feld : signedData.kinder())
        if (feld.tag() == 0x30 && feld.anzahl() > 1 && feld.kind(0).tag() == 0x06) {
            if (feld.kind(0).alsOid() != oid::tstInfo)
                break;
            return Der::lesen(feld.kind(1).kind(0).inhalt());
        }
    throw FormatFehler(sprache::tr("Zeitstempel ohne Zeitangabe"));
}

// The nonce of a TSTInfo: the first INTEGER after genTime (accuracy and
// ordering, when present, are a SEQUENCE and a BOOLEAN).
std::optional<GrosseZahl> nonceAus(const Der& tstInfo) {
    // Version, policy, imprint, serial number and genTime occupy 0 to 4. Starting at 5 keeps the
    // version and serial number, also INTEGERs, from being taken for the nonce.
    const QList<Der> kinder = tstInfo.kinder();
    for (qsizetype i = 5; i < kinder.size(); ++i)
        if (kinder[i].tag() == 0x02)
            return kinder[i].alsGanzzahl();
    return std::nullopt;
}

}  // namespace

QByteArray _zeitstempelAnfrage(const QByteArray& daten, Zufall& zufall) {
    // Read as an unsigned magnitude, so the nonce is never negative, whatever the first byte is.
    const GrosseZahl nonce = GrosseZahl::ausBetrag(zufall.ziehen(16));
    // _tokenAbweichung reads the imprint at index 1 and the nonce at index 2, so an optional
    // policy inserted between them would break it. The final TRUE asks the service to include its
    // certificate, which _tokenSigner looks for in the token.
    return Der::folge({Der::zahl(1), Der::folge({_alg(oid::sha256, true), Der::oktette(sha256(daten))}),
                       Der::ganzzahl(nonce), Der::wahr()})
        .kodieren();
}

QByteArray zeitstempelAnfrage(const QByteArray& daten) {
    SystemZufall zufall;
    return _zeitstempelAnfrage(daten, zufall);
}

std::optional<X509> _tokenSigner(const Der& token) {
    const Der signedData = token.kind(1).kind(0);
    QList<Der> zertifikate;
    for (const Der& feld : signedData.kinder())
        if (feld.tag() == 0xA0)
            zertifikate = feld.kinder();
    if (zertifikate.isEmpty())
        return std::nullopt;
    // The signer infos are the last element of SignedData, whatever optional fields precede them.
    // Child 1 of the first one identifies the signer: a SEQUENCE of issuer and serial number, or a
    // tagged key identifier.
    const Der kennung = signedData.kind(signedData.anzahl() - 1).kind(0).kind(1);
    if (kennung.tag() == 0x30 && kennung.anzahl() >= 2) {
        const GrosseZahl serie = kennung.kind(1).alsGanzzahl();
        for (const Der& z : zertifikate) {
            X509 zertifikat(z.kodieren());
            if (zertifikat.seriennummer() == serie)
                return zertifikat;
        }
    }
    return X509(zertifikate.first().kodieren());
}

// True only if the extended key usage is critical and names time stamping as its single purpose. A
// missing extension or any parsing error gives false.
bool _nurFuerZeitstempel(const X509& zertifikat) {
    try {
        const Der tbs = Der::lesen(zertifikat.roh()).kind(0);
        const auto erweiterungen = tbs.kindMitTag(0xA3);
        if (!erweiterungen)
            return false;
        for (const Der& e : erweiterungen->kind(0).kinder()) {
            if (e.kind(0).alsOid() != oid::erweiterteNutzung)
                continue;
            // DER omits a critical flag that is false, so an extension has two or three elements;
            // the value is the last one in both cases.
            const bool kritisch = e.anzahl() == 3 && e.kind(1).tag() == 0x01 && e.kind(1).inhalt() != QByteArray(1, 0);
            const Der zwecke = Der::lesen(e.kind(e.anzahl() - 1).inhalt());
            return kritisch && zwecke.anzahl() == 1 && zwecke.kind(0).alsOid() == oid::zeitstempelNutzung;
        }
    } catch (...) {
    }
    return false;
}

// Returns an empty text when the token fits the request, otherwise the first mismatch. Errors
// thrown while reading the token become texts too, and the signature is checked last, after the
// plain comparisons.
QString _tokenAbweichung(const Der& token, const Der& anfrage, const QByteArray& signaturWert) {
    try {
        const Der tstInfo = tstInfoAus(token);
        const Der abdruck = tstInfo.kind(2), erbeten = anfrage.kind(1);
        if (abdruck.kind(0).kind(0).alsOid() != erbeten.kind(0).kind(0).alsOid() ||
            abdruck.kind(1).inhalt() != erbeten.kind(1).inhalt())
            return sprache::tr("Zeitstempel gilt für andere Daten");
        const std::optional<GrosseZahl> nonce = nonceAus(tstInfo);
        if (!nonce || !(*nonce == anfrage.kind(2).alsGanzzahl()))
            return sprache::tr("Zeitstempel beantwortet eine andere Anfrage");
        const std::optional<X509> zertifikat = _tokenSigner(token);
        if (!zertifikat || !_nurFuerZeitstempel(*zertifikat))
            return sprache::tr("Zertifikat des Zeitstempeldienstes ist nicht für Zeitstempel bestimmt");
        if (!_zeitAusToken(token, signaturWert).signaturGeprueft)
            return sprache::tr("Signatur des Zeitstempels ungültig");
        return {};
    } catch (const Fehler& f) {
        return f.text();
    } catch (const std::exception&) {
        return sprache::tr("Zeitstempel unlesbar");
    }
}

QByteArray zeitstempelEinsetzen(const QByteArray& cms, const QByteArray& antwort) {
    const Der a = Der::lesen(antwort);
    const qint64 status = a.kind(0).kind(0).alsZahl();
    // Status 0 means granted and 1 granted with modifications; higher values carry no token. A
    // reply of 2, for example, ends in the error with "Status 2".
    if (status > 1 || a.anzahl() < 2)
        throw FormatFehler(QStringLiteral("Zeitstempeldienst lehnt ab (Status {0})"), {QString::number(status)});
    const Der token = Der::lesen(a.kind(1).kodieren());
    const Der attribut = _attribut(oid::zeitstempelToken, token);

    const Der wurzel = Der::lesen(cms);
    Der wrapper = wurzel.kind(1);
    Der signedData = wrapper.kind(0);
    Der signerSet = signedData.kind(signedData.anzahl() - 1);
    Der signerInfo = signerSet.kind(0);
    // Unsigned attributes are the [1] element at the end of a SignerInfo. An existing set is
    // extended so that its other attributes survive; otherwise a new one is appended.
    if (const std::optional<Der> vorhanden = signerInfo.kindMitTag(0xA1)) {
        Der ungezeichnet = *vorhanden;
        ungezeichnet.anhaengen(attribut);
        signerInfo.geaendert();
    } else {
        signerInfo.anhaengen(Der::kontext(1, {attribut}));
    }
    // The attribute was added through signerInfo but is encoded through w, so this relies on
    // copies of a Der sharing their node. Every ancestor is marked as changed, from the inside
    // out, before the root is encoded.
    for (Der d : {signerSet, signedData, wrapper})
        d.geaendert();
    Der w = wurzel;
    w.geaendert();
    return w.kodieren();
}

QFuture<QByteArray> zeitstempelHolen(const QByteArray& cms, const ZeitstempelSenden& senden) {
    QByteArray wert, anfrage;
    try {
        wert = signaturWert(cms);
        anfrage = zeitstempelAnfrage(wert);
    } catch (...) {
        // Errors before sending travel in the future as well, so callers have a single failure
        // path.
        return QtFuture::makeExceptionalFuture<QByteArray>(std::current_exception());
    }
    // Captured by value because the reply may arrive after this function has returned.
    return senden(anfrage).then([cms, wert, anfrage](const QByteArray& antwort) {
        const Der a = Der::lesen(antwort);
        // A refusal or a reply without a token skips the comparison; zeitstempelEinsetzen then
        // throws with the status.
        if (a.anzahl() >= 2 && a.kind(0).kind(0).alsZahl() <= 1) {
            const QString abweichung = _tokenAbweichung(a.kind(1), Der::lesen(anfrage), wert);
            if (!abweichung.isEmpty())
                throw FormatFehler(abweichung);
        }
        return zeitstempelEinsetzen(cms, antwort);
    });
}

}  // namespace cms

}  // namespace velmor
