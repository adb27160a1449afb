// The check of a detached CMS signature against the bytes it signs, and of
// the timestamp tokens attached to it.
#include "data/signatur/cms.h"
#include "data/fehler.h"
#include "data/signatur/krypto_oids.h"
#include "l10n/sprache.h"

namespace velmor::cms {

namespace {

QString digestOid(HashArt art) {
    switch (art) {
    case HashArt::Sha1:
        return oid::sha1;
    case HashArt::Sha384:
        return oid::sha384;
    case HashArt::Sha512:
        return oid::sha512;
    case HashArt::Sha256:
        break;
    }
    return oid::sha256;
}

// Whether an RSA PKCS#1 v1.5 signature value carries the DigestInfo of
// `digest`. The recovered DigestInfo itself is compared with both forms in
// use: the algorithm identifier with NULL parameters and without.
bool rsaPasst(const OeffentlicherSchluessel& schluessel, const QByteArray& signatur, HashArt art,
              const QByteArray& digest) {
    const auto block = schluessel.rsaOeffnen(signatur);
    if (!block)
        return false;
    const QByteArray kennung = QByteArray::fromHex(Pfx::digestInfoPraefix(digestOid(art)).toLatin1());
    for (const QByteArray& parameter : {QByteArray("\x05\x00", 2), QByteArray()}) {
        const QByteArray erwartet = Der::folge({Der(0x30, kennung + parameter), Der::oktette(digest)}).kodieren();
        if (*block == erwartet)
            return true;
    }
    return false;
}

// Checks the first signer of `signedData` over `daten` and fills `e` as the
// facts become known. `zeitstempel` handles the unsigned attributes of the
// signer (given the SignerInfo and the signature value) before the
// signature is verified; the token check passes none.
void signerPruefen(const Der& signedData, const QByteArray& daten, CmsErgebnis& e,
                   const std::function<void(const Der&, const QByteArray&)>& zeitstempel) {
    QList<X509> zertifikate;
    for (const Der& feld : signedData.kinder())
        if (feld.tag() == 0xA0)
            for (const Der& z : feld.kinder())
                zertifikate.append(X509(z.kodieren()));

    const Der signerInfo = signedData.kind(signedData.anzahl() - 1).kind(0);
    const Der kennung = signerInfo.kind(1);
    std::optional<GrosseZahl> serie;
    if (kennung.anzahl() >= 2)
        serie = kennung.kind(1).alsGanzzahl();
    const X509* zertifikat = nullptr;
    for (const X509& z : zertifikate)
        if (serie && z.seriennummer() == *serie) {
            zertifikat = &z;
            break;
        }
    if (!zertifikat && !zertifikate.isEmpty())
        zertifikat = &zertifikate.first();
    if (!zertifikat)
        throw FormatFehler(sprache::tr("Kein Zertifikat"));
    e.name = zertifikat->name();
    e.aussteller = zertifikat->ausstellerName();

    const auto attribute = signerInfo.kindMitTag(0xA0);
    const HashArt art = Pfx::hashFuer(signerInfo.kind(2).kind(0).alsOid());
    const auto wert = signerInfo.kindMitTag(0x04);
    if (!wert)
        throw DerElementFehlt();
    const QByteArray signatur = wert->inhalt();
    QString signaturAlgorithmus;
    for (const Der& feld : signerInfo.kinder())
        if (feld.tag() == 0x30)
            signaturAlgorithmus = feld.kind(0).alsOid();

    if (zeitstempel)
        zeitstempel(signerInfo, signatur);

    QByteArray signiert = daten;
    if (attribute) {
        std::optional<QByteArray> erwartet;
        for (const Der& a : attribute->kinder()) {
            const QString typ = a.kind(0).alsOid();
            if (typ == oid::nachrichtenDigest)
                erwartet = a.kind(1).kind(0).inhalt();
            else if (typ == oid::signingCertificateV2)
                e.pades = true;
        }
        if (!erwartet || !_gleich(*erwartet, krypto::hash(art, daten))) {
            e.gueltig = false;
            e.fehler = sprache::tr("Dokument nach dem Signieren verändert");
            return;
        }
        // Signed is the attribute SET OF, not the [0] it is stored under.
        signiert = Der(0x31, attribute->inhalt()).kodieren();
    }

    const auto schluessel = zertifikat->oeffentlicherSchluessel();
    if (!schluessel)
        throw FormatFehler(sprache::tr("Signaturverfahren {0} wird nicht geprüft", {signaturAlgorithmus}));
    const QByteArray digest = krypto::hash(art, signiert);
    if (schluessel->istRsa()) {
        e.gueltig = rsaPasst(*schluessel, signatur, art, digest);
    } else {
        const Der rs = Der::lesen(signatur);
        e.gueltig = schluessel->ecdsaPruefen(rs.kind(0).alsGanzzahl(), rs.kind(1).alsGanzzahl(), digest);
    }
    e.fehler = e.gueltig ? QString() : sprache::tr("Signatur passt nicht zum Zertifikat");
}

}  // namespace

TokenZeit _zeitAusToken(const Der& token, const QByteArray& signaturWert) {
    TokenZeit ergebnis;
    try {
        const Der signedData = token.kind(1).kind(0);
        std::optional<Der> inhaltsInfo;
        for (const Der& feld : signedData.kinder())
            if (feld.tag() == 0x30 && feld.anzahl() > 0 && feld.kind(0).tag() == 0x06) {
                inhaltsInfo = feld;
                break;
            }
        if (!inhaltsInfo || inhaltsInfo->kind(0).alsOid() != oid::tstInfo)
            return ergebnis;
        const QByteArray tstBytes = inhaltsInfo->kind(1).kind(0).inhalt();
        const Der tstInfo = Der::lesen(tstBytes);
        const Der abdruck = tstInfo.kind(2);
        const HashArt art = Pfx::hashFuer(abdruck.kind(0).kind(0).alsOid());
        if (!_gleich(krypto::hash(art, signaturWert), abdruck.kind(1).inhalt()))
            return ergebnis;
        const auto genTime = tstInfo.kindMitTag(24);
        if (!genTime)
            return ergebnis;
        ergebnis.zeit = genTime->alsZeit();
        if (!ergebnis.zeit)
            return ergebnis;
        // The stated time counts only when the token's own signature covers
        // it: the TSTInfo is the token's signed content.
        CmsErgebnis eigene;
        try {
            signerPruefen(signedData, tstBytes, eigene, nullptr);
        } catch (...) {
            eigene.gueltig = false;
        }
        ergebnis.signaturGeprueft = eigene.gueltig;
    } catch (...) {
        // An unreadable token only leaves the time empty.
        return {};
    }
    return ergebnis;
}

CmsErgebnis cmsPruefen(const QByteArray& daten, const QByteArray& cms) {
    CmsErgebnis e;
    try {
        const Der wurzel = Der::lesen(cms);
        signerPruefen(_signedData(wurzel), daten, e, [&e](const Der& signerInfo, const QByteArray& signatur) {
            // Unsigned attributes are outside the signature: whatever is
            // wrong in them only costs the timestamp, never the check.
            for (const Der& feld : signerInfo.kinder()) {
                if (feld.tag() != 0xA1)
                    continue;
                QList<Der> attribute;
                try {
                    attribute = feld.kinder();
                } catch (...) {
                    continue;
                }
                for (const Der& a : attribute) {
                    QString typ;
                    try {
                        typ = a.kind(0).alsOid();
                    } catch (...) {
                        continue;
                    }
                    if (typ != oid::zeitstempelToken)
                        continue;
                    TokenZeit t;
                    try {
                        t = _zeitAusToken(a.kind(1).kind(0), signatur);
                    } catch (...) {
                    }
                    e.zeitstempel = t.signaturGeprueft ? t.zeit : std::nullopt;
                    e.zeitstempelUngeprueft = t.signaturGeprueft ? std::nullopt : t.zeit;
                }
            }
        });
    } catch (const DerElementFehlt&) {
        e.gueltig = false;
        e.fehler = sprache::tr("Signatur nicht lesbar");
    } catch (const FormatFehler& f) {
        e.gueltig = false;
        e.fehler = f.meldung();
    } catch (...) {
        e.gueltig = false;
        e.fehler = sprache::tr("Signatur nicht lesbar");
    }
    return e;
}

}  // namespace velmor::cms
