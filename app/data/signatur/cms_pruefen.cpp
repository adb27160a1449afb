// The check of a detached CMS signature against the bytes it signs, and of
// the timestamp tokens attached to it.
#include "data/signatur/cms.h"
#include "data/signatur/zeitstempel.h"
#include "kern/fehler.h"
#include "data/signatur/krypto_oids.h"
#include "l10n/sprache.h"

namespace velmor::cms {

Abdruck abdruckVon(const QByteArray& daten) {
    return [&daten](HashArt art) { return krypto::hash(art, daten); };
}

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

[[noreturn]] void nichtGeprueft(const QString& verfahren) {
    throw FormatFehler(sprache::tr("Signaturverfahren {0} wird nicht geprüft", {verfahren}));
}

// RSA PKCS#1 v1.5, with the digest named by the algorithm or beside it.
bool istRsaPkcs1(const QString& verfahren) {
    static const QStringList pkcs1{oid::rsaVerschluesselung,  QStringLiteral("1.2.840.113549.1.1.5"),
                                   QStringLiteral("1.2.840.113549.1.1.14"), oid::sha256MitRsa,
                                   QStringLiteral("1.2.840.113549.1.1.12"), QStringLiteral("1.2.840.113549.1.1.13")};
    return pkcs1.contains(verfahren);
}

// ECDSA, with the digest named by the algorithm or beside it.
bool istEcdsa(const QString& verfahren) {
    return verfahren == oid::ecOeffentlich || verfahren == QStringLiteral("1.2.840.10045.4.1") ||
           verfahren.startsWith(QStringLiteral("1.2.840.10045.4.3."));
}

// RSASSA-PSS (RFC 4055) over the signed bytes, with the parameters of its
// algorithm identifier: hash (default SHA-1), MGF1 and its hash (default
// SHA-1), salt length (default 20), trailer field 1. Parameters outside
// that form are not checked.
bool rsaPssPasst(const OeffentlicherSchluessel& schluessel, const QByteArray& signatur, const Der& algorithmus,
                 const Abdruck& signiert) {
    HashArt hash = HashArt::Sha1;
    HashArt mgf1 = HashArt::Sha1;
    qint64 salz = 20;
    if (algorithmus.anzahl() > 1 && algorithmus.kind(1).tag() == 0x30) {
        for (const Der& feld : algorithmus.kind(1).kinder()) {
            switch (feld.tag()) {
            case 0xA0:
                hash = Pfx::hashFuer(feld.kind(0).kind(0).alsOid());
                break;
            case 0xA1: {
                const Der mgf = feld.kind(0);
                if (mgf.kind(0).alsOid() != QStringLiteral("1.2.840.113549.1.1.8"))
                    nichtGeprueft(mgf.kind(0).alsOid());
                mgf1 = Pfx::hashFuer(mgf.kind(1).kind(0).alsOid());
                break;
            }
            case 0xA2:
                salz = feld.kind(0).alsZahl();
                break;
            case 0xA3:
                if (feld.kind(0).alsZahl() != 1)
                    nichtGeprueft(algorithmus.kind(0).alsOid());
                break;
            default:
                break;
            }
        }
    }
    if (salz < 0 || salz > 1024)
        return false;
    return schluessel.rsaPssPruefen(signatur, signiert(hash), hash, mgf1, static_cast<int>(salz));
}

// Whether the certificate is the one the signed ESS attribute names by its
// hash (signingCertificateV2, RFC 5035; or signingCertificate with SHA-1).
// A certificate made anew around the same key under another name passes the
// signature itself, but not this.
bool zertifikatWieSigniert(const Der& attributWert, const X509& zertifikat, bool version2) {
    const Der essId = attributWert.kind(0).kind(0);
    HashArt art = version2 ? HashArt::Sha256 : HashArt::Sha1;
    Der hash = essId.kind(0);
    if (version2 && hash.tag() == 0x30) {
        art = Pfx::hashFuer(hash.kind(0).alsOid());
        hash = essId.kind(1);
    }
    if (hash.tag() != 0x04)
        throw DerElementFehlt();
    return cms::_gleich(hash.inhalt(), krypto::hash(art, zertifikat.roh()));
}

// Checks the first signer of `signedData` over `daten` and fills `e` as the
// facts become known. `zeitstempel` handles the unsigned attributes of the
// signer (given the SignerInfo and the signature value) before the
// signature is verified; the token check passes none.
void signerPruefen(const Der& signedData, const Abdruck& daten, CmsErgebnis& e,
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
    const QByteArray signatur = wert->alsOktette();
    std::optional<Der> algorithmus;
    for (const Der& feld : signerInfo.kinder())
        if (feld.tag() == 0x30)
            algorithmus = feld;
    const QString signaturAlgorithmus = algorithmus ? algorithmus->kind(0).alsOid() : QString();

    if (zeitstempel)
        zeitstempel(signerInfo, signatur);

    // What the signature value signs: the bytes themselves, or with signed
    // attributes those attributes, which name the bytes' digest.
    Abdruck signiert = daten;
    QByteArray attributBytes;
    if (attribute) {
        std::optional<QByteArray> erwartet;
        std::optional<std::pair<Der, bool>> essZertifikat;
        for (const Der& a : attribute->kinder()) {
            const QString typ = a.kind(0).alsOid();
            if (typ == oid::nachrichtenDigest) {
                erwartet = a.kind(1).kind(0).alsOktette();
            } else if (typ == oid::signingCertificateV2) {
                e.pades = true;
                essZertifikat = std::pair{a.kind(1).kind(0), true};
            } else if (typ == oid::signingCertificate && !essZertifikat) {
                essZertifikat = std::pair{a.kind(1).kind(0), false};
            }
        }
        if (!erwartet || !_gleich(*erwartet, daten(art))) {
            e.gueltig = false;
            e.fehler = sprache::tr("Dokument nach dem Signieren verändert");
            return;
        }
        if (essZertifikat && !zertifikatWieSigniert(essZertifikat->first, *zertifikat, essZertifikat->second)) {
            e.gueltig = false;
            e.fehler = sprache::tr("Zertifikat weicht vom signierten Zertifikat ab");
            return;
        }
        // Signed is the attribute SET OF, not the [0] it is stored under.
        attributBytes = Der(0x31, attribute->inhalt()).kodieren();
        signiert = abdruckVon(attributBytes);
    }

    const auto schluessel = zertifikat->oeffentlicherSchluessel();
    if (!schluessel)
        nichtGeprueft(signaturAlgorithmus);
    // The scheme the signature algorithm names decides; one that is not
    // checked here is said to be so, never taken for a forgery.
    if (schluessel->istRsa() && signaturAlgorithmus == oid::rsaPss) {
        e.gueltig = rsaPssPasst(*schluessel, signatur, *algorithmus, signiert);
    } else if (schluessel->istRsa() && istRsaPkcs1(signaturAlgorithmus)) {
        e.gueltig = rsaPasst(*schluessel, signatur, art, signiert(art));
    } else if (!schluessel->istRsa() && istEcdsa(signaturAlgorithmus)) {
        const Der rs = Der::lesen(signatur);
        e.gueltig = schluessel->ecdsaPruefen(rs.kind(0).alsGanzzahl(), rs.kind(1).alsGanzzahl(), signiert(art));
    } else {
        nichtGeprueft(signaturAlgorithmus);
    }
    e.fehler = e.gueltig ? QString() : sprache::tr("Signatur passt nicht zum Zertifikat");
}

// The TSTInfo a SignedData carries as its content, as stored; none when
// its content is something else or left out.
std::optional<QByteArray> tstInfoBytes(const Der& signedData) {
    std::optional<Der> inhaltsInfo;
    for (const Der& feld : signedData.kinder())
        if (feld.tag() == 0x30 && feld.anzahl() > 0 && feld.kind(0).tag() == 0x06) {
            inhaltsInfo = feld;
            break;
        }
    if (!inhaltsInfo || inhaltsInfo->kind(0).alsOid() != oid::tstInfo || inhaltsInfo->anzahl() < 2)
        return std::nullopt;
    return inhaltsInfo->kind(1).kind(0).alsOktette();
}

// A document time stamp: the token is the signature. Its own signature
// covers the TSTInfo it carries, and that names the hash of the signed
// bytes as its imprint; the time counts as verified only from a key made
// for timestamps alone, as for a timestamp on a signature.
void dokumentZeitstempelPruefen(const Der& token, const QByteArray& tstBytes, const Abdruck& daten,
                                CmsErgebnis& e) {
    e.dokumentZeitstempel = true;
    const Der tstInfo = Der::lesen(tstBytes);
    const Der abdruck = tstInfo.kind(2);
    const HashArt art = Pfx::hashFuer(abdruck.kind(0).kind(0).alsOid());
    signerPruefen(_signedData(token), abdruckVon(tstBytes), e, nullptr);
    if (!e.gueltig)
        return;
    if (!_gleich(daten(art), abdruck.kind(1).inhalt())) {
        e.gueltig = false;
        e.fehler = sprache::tr("Dokument nach dem Signieren verändert");
        return;
    }
    const auto genTime = tstInfo.kindMitTag(24);
    const std::optional<QDateTime> zeit = genTime ? genTime->alsZeit() : std::nullopt;
    const std::optional<X509> signer = _tokenSigner(token);
    if (signer && _nurFuerZeitstempel(*signer))
        e.zeitstempel = zeit;
    else
        e.zeitstempelUngeprueft = zeit;
}

}  // namespace

TokenZeit _zeitAusToken(const Der& token, const QByteArray& signaturWert) {
    TokenZeit ergebnis;
    try {
        const Der signedData = token.kind(1).kind(0);
        const std::optional<QByteArray> tst = tstInfoBytes(signedData);
        if (!tst)
            return ergebnis;
        const QByteArray& tstBytes = *tst;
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
            signerPruefen(signedData, abdruckVon(tstBytes), eigene, nullptr);
        } catch (...) {
            eigene.gueltig = false;
        }
        // A service's key counts for times only when its certificate is
        // made for timestamps alone; any other key could state any time.
        const std::optional<X509> signer = _tokenSigner(token);
        ergebnis.signaturGeprueft = eigene.gueltig && signer && _nurFuerZeitstempel(*signer);
    } catch (...) {
        // An unreadable token only leaves the time empty.
        return {};
    }
    return ergebnis;
}

CmsErgebnis cmsPruefen(const QByteArray& daten, const QByteArray& cms) { return cmsPruefenMit(abdruckVon(daten), cms); }

CmsErgebnis cmsPruefenMit(const Abdruck& daten, const QByteArray& cms) {
    CmsErgebnis e;
    try {
        const Der wurzel = Der::lesen(cms);
        if (const std::optional<QByteArray> tst = tstInfoBytes(_signedData(wurzel))) {
            dokumentZeitstempelPruefen(wurzel, *tst, daten, e);
            return e;
        }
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
        e.fehler = f.text();
    } catch (...) {
        e.gueltig = false;
        e.fehler = sprache::tr("Signatur nicht lesbar");
    }
    return e;
}

}  // namespace velmor::cms
