/*
 * Opens a PKCS#12 file with its password and returns the first private key, the matching
 * certificate and the remaining certificates. lesen wraps _lesen, which checks the MAC if there is
 * one, walks the content infos, decrypts through _entschluesseln and _cbc, and collects keys and
 * certificates. Pairing waits until the bags are read, since a certificate may stand before or
 * after its key. The MAC and the older PKCS#12 schemes derive keys with _kdf from the _bmp
 * password, while PBES2 uses PBKDF2 over UTF-8. zertifikatOhneKennwort is a separate path that
 * reads unencrypted bags without a password.
 */
#include "data/signatur/pkcs12.h"

#include "kern/fehler.h"
#include "data/signatur/krypto_oids.h"
#include "l10n/sprache.h"


namespace velmor {

namespace {

// Shared by an iteration count below one and, through lesen, by a DER element that is absent where
// the format needs it.
[[noreturn]] void beschaedigt() { throw FormatFehler(sprache::tr("PFX-Datei ist beschädigt")); }

// An iteration count from the file: at least one, and at most what any
// tool writes by far. A file asking for more would block the reader for
// minutes (each round is a digest); it is refused before the first one.
int runden(const Der& zahl) {
    // Both limits are tested on the 64-bit value, before the cast: 4294967297 would otherwise
    // narrow to 1 and pass as a valid count.
    const qint64 w = zahl.alsZahl();
    if (w < 1)
        beschaedigt();
    if (w > Pfx::maxRunden)
        throw FormatFehler(QString::fromUtf16(Pfx::zuVieleRunden), {QString::number(w), QString::number(Pfx::maxRunden)});
    return static_cast<int>(w);
}

// A copy of the bytes that is wiped when it goes.
struct Geheim {
    QByteArray b;
    // The destructor also runs when an exception leaves the scope, so a failed parse or decryption
    // still wipes the derived keys and plaintext held this way.
    ~Geheim() { krypto::loeschen(b); }
};

}  // namespace

namespace pkcs12 {

// Maps a curve OID to the name under which the crypto layer knows it, for example
// 1.2.840.10045.3.1.7 to secp256r1. _passt compares these names as strings, so a certificate's
// curve must be spelled the same way as its key's.
QString _kurvenName(const QString& oid) {
    static const QList<QPair<QString, QString>> kurven = {
        {QStringLiteral("1.2.840.10045.3.1.7"), QStringLiteral("secp256r1")},
        {QStringLiteral("1.3.132.0.34"), QStringLiteral("secp384r1")},
        {QStringLiteral("1.3.132.0.35"), QStringLiteral("secp521r1")},
        {QStringLiteral("1.3.36.3.3.2.8.1.1.7"), QStringLiteral("brainpoolp256r1")},
        {QStringLiteral("1.3.36.3.3.2.8.1.1.11"), QStringLiteral("brainpoolp384r1")},
        {QStringLiteral("1.3.36.3.3.2.8.1.1.13"), QStringLiteral("brainpoolp512r1")},
    };
    for (const auto& [kennung, name] : kurven)
        if (kennung == oid)
            return name;
    throw FormatFehler(sprache::tr("Elliptische Kurve {0} wird nicht unterstützt", {oid}));
}

}  // namespace pkcs12

// Takes either the identifier of a digest or that of the HMAC built on it, because _macPruefen
// passes the former and the PBES2 branch the latter. Both lead to the same HashArt; anything else
// throws.
HashArt Pfx::_hash(const QString& oid) {
    if (oid == oid::sha1 || oid == oid::hmacSha1)
        return HashArt::Sha1;
    if (oid == oid::sha256 || oid == oid::hmacSha256)
        return HashArt::Sha256;
    if (oid == oid::sha384 || oid == u"1.2.840.113549.2.10")
        return HashArt::Sha384;
    if (oid == oid::sha512 || oid == u"1.2.840.113549.2.11")
        return HashArt::Sha512;
    throw FormatFehler(sprache::tr("Prüfsummenverfahren {0} unbekannt", {oid}));
}

// The results are hexadecimal text, not raw octets. An identifier that matches none of the tests
// gets the last string, where _hash would throw.
QString Pfx::digestInfoPraefix(const QString& oid) {
    if (oid == oid::sha1)
        return QStringLiteral("06052b0e03021a");
    if (oid == oid::sha384)
        return QStringLiteral("0609608648016503040202");
    if (oid == oid::sha512)
        return QStringLiteral("0609608648016503040203");
    return QStringLiteral("0609608648016503040201");
}

// The password as big-endian UTF-16 with a two-octet terminator, as the PKCS#12 derivation
// expects: "A" becomes 00 41 00 00, and an empty password becomes 00 00. A character beyond 16
// bits goes in as its two surrogates.
QByteArray Pfx::_bmp(const QString& kennwort) {
    QByteArray aus;
    aus.reserve(kennwort.size() * 2 + 2);
    for (QChar c : kennwort) {
        aus += static_cast<char>(c.unicode() >> 8);
        aus += static_cast<char>(c.unicode() & 0xFF);
    }
    aus += QByteArray(2, '\0');
    return aus;
}

// The key derivation of PKCS#12 itself. Each pass hashes the purpose block d and the padded salt
// and password, then hashes the result again until `runden` digests are done, and yields u octets.
// The callers use purpose 1 for a cipher key, 2 for its vector and 3 for the MAC key, so the same
// password and salt give unrelated values. A 24-octet key with SHA-1 takes two passes of 20
// octets, cut to 24.
QByteArray Pfx::_kdf(HashArt art, QByteArrayView kennwort, QByteArrayView salz, int runden, quint8 zweck,
                     int laenge) {
    const int u = krypto::hashLaenge(art);
    const int v = krypto::hashBlockLaenge(art);
    // Repeats x up to the next multiple of v: with v = 64, a salt of 20 octets is laid down three
    // times and followed by its first 4. Empty input stays empty, which also keeps the loop from
    // running forever.
    auto auffuellen = [v](QByteArrayView x) {
        QByteArray aus;
        if (x.isEmpty())
            return aus;
        const qsizetype ziel = v * ((x.size() + v - 1) / v);
        aus.reserve(ziel);
        while (aus.size() < ziel)
            aus += x.first(std::min(x.size(), ziel - aus.size()));
        return aus;
    };
    const QByteArray d(v, static_cast<char>(zweck));
    Geheim i{auffuellen(salz) + auffuellen(kennwort)};
    Pruefsumme digest(art);
    QByteArray aus;
    while (aus.size() < laenge) {
        digest.dazu(d);
        digest.dazu(i.b);
        Geheim a{digest.ergebnis()};
        // Starts at 1 because the digest just taken over d and i counts as the first round.
        // ergebnis resets the object, so each round hashes the previous result alone.
        for (int r = 1; r < runden; ++r) {
            digest.dazu(a.b);
            a.b = digest.ergebnis();
        }
        aus += a.b;
        if (aus.size() >= laenge)
            break;
        Geheim b{auffuellen(a.b.first(u)).first(v)};
        // I_j = (I_j + B + 1) mod 2^(8v), block by block.
        auto* z = reinterpret_cast<quint8*>(i.b.data());
        const auto* bb = reinterpret_cast<const quint8*>(b.b.constData());
        for (qsizetype anfang = 0; anfang < i.b.size(); anfang += v) {
            // Starting the carry at 1 supplies the "+ 1" of the formula. With a block ending in 01
            // FF and B ending in 00 00, the last octet gives 100 hex, leaves 00 and carries, so
            // the block ends in 02 00. The carry out of the top octet is dropped, which is the
            // modulus.
            unsigned uebertrag = 1;
            for (int k = v - 1; k >= 0; --k) {
                const unsigned s = z[anfang + k] + bb[k] + uebertrag;
                z[anfang + k] = static_cast<quint8>(s & 0xFF);
                uebertrag = s >> 8;
            }
        }
    }
    aus.truncate(laenge);
    return aus;
}

// Derives the MAC key from the password and compares the HMAC over `inhalt` with the stored value.
// Returning means a match; a mismatch for all candidates is reported as a wrong password, although
// altered content leads here as well.
void Pfx::_macPruefen(const Der& macDaten, const QByteArray& inhalt, const QString& kennwort) {
    const Der digestInfo = macDaten.kind(0);
    const HashArt art = _hash(digestInfo.kind(0).kind(0).alsOid());
    const QByteArray erwartet = digestInfo.kind(1).inhalt();
    const QByteArray salz = macDaten.kind(1).inhalt();
    // The iteration count is optional in MacData and defaults to 1.
    const int n = macDaten.anzahl() > 2 ? runden(macDaten.kind(2)) : 1;
    // Tools differ on what an empty password is: two zero bytes or nothing.
    QList<QByteArray> kandidaten{_bmp(kennwort)};
    if (kennwort.isEmpty())
        kandidaten.append(QByteArray());
    for (QByteArray& kandidat : kandidaten) {
        Geheim schluessel{_kdf(art, kandidat, salz, n, 3, krypto::hashLaenge(art))};
        krypto::loeschen(kandidat);
        if (krypto::gleich(krypto::hmac(art, schluessel.b, inhalt), erwartet))
            return;
    }
    throw FormatFehler(sprache::tr("Kennwort falsch"));
}

// Decrypts, strips the padding and insists on a single DER sequence. Length and vector are checked
// first, because the raw CBC call needs whole blocks and klar.back() needs at least one octet.
QByteArray Pfx::_cbc(Chiffre chiffre, const QByteArray& schluessel, const QByteArray& iv, const QByteArray& daten) {
    const int block = krypto::blockGroesse(chiffre);
    if (daten.isEmpty() || daten.size() % block != 0 || iv.size() != block)
        throw FormatFehler(sprache::tr("Kennwort falsch oder Datei beschädigt"));
    QByteArray klar = krypto::cbcEntschluesseln(chiffre, schluessel, iv, daten);
    // The last octet says how many to remove: 32 octets ending in 05 leave 27. A full block of
    // padding is valid, so p may equal the block size.
    const int p = static_cast<quint8>(klar.back());
    if (p < 1 || p > block) {
        krypto::loeschen(klar);
        throw FormatFehler(sprache::tr("Kennwort falsch oder Datei beschädigt"));
    }
    klar.chop(p);
    // What a PKCS#12 file encrypts is always one DER sequence. Garbage from
    // a wrong password passes the padding check now and then; without a MAC
    // nothing else would catch it, and the user would see a DER message.
    if (!_eineFolge(klar)) {
        krypto::loeschen(klar);
        throw FormatFehler(sprache::tr("Kennwort falsch oder Datei beschädigt"));
    }
    return klar;
}

// True when the outer header is a SEQUENCE whose length covers the rest exactly. For 30 82 01 00
// the header is 4 octets and the content 256, so b must hold 260. The indefinite form (80) has n =
// 0 and is refused; at most four length octets are read.
bool Pfx::_eineFolge(const QByteArray& b) {
    if (b.size() < 2 || static_cast<quint8>(b[0]) != 0x30)
        return false;
    const quint8 erstes = static_cast<quint8>(b[1]);
    qsizetype kopf = 2;
    quint64 laenge = erstes;
    if (erstes & 0x80) {
        const int n = erstes & 0x7F;
        if (n < 1 || n > 4 || b.size() < 2 + n)
            return false;
        laenge = 0;
        for (int i = 0; i < n; ++i)
            laenge = (laenge << 8) | static_cast<quint8>(b[2 + i]);
        kopf += n;
    }
    return static_cast<quint64>(b.size() - kopf) == laenge;
}

// Reads the scheme from the AlgorithmIdentifier, derives key and vector for it and hands over to
// _cbc. It serves both encrypted content infos and single shrouded key bags.
QByteArray Pfx::_entschluesseln(const Der& algorithmus, const QByteArray& daten, const QString& kennwort) {
    const QString schema = algorithmus.kind(0).alsOid();
    if (schema.startsWith(oid::pkcs12PbePraefix)) {
        const Der parameter = algorithmus.kind(1);
        const QByteArray salz = parameter.kind(0).inhalt();
        const int n = runden(parameter.kind(1));
        Chiffre chiffre;
        int laenge;
        // What follows the prefix, such as "3", fixes both cipher and key length. 3 and 4 are both
        // Triple DES and differ in taking 24 or 16 derived octets.
        const QString nummer = schema.mid(oid::pkcs12PbePraefix.size());
        if (nummer == u"3") {
            chiffre = Chiffre::DesEde3;
            laenge = 24;
        } else if (nummer == u"4") {
            chiffre = Chiffre::DesEde3;
            laenge = 16;
        } else if (nummer == u"5") {
            chiffre = Chiffre::Rc2_128;
            laenge = 16;
        } else if (nummer == u"6") {
            chiffre = Chiffre::Rc2_40;
            laenge = 5;
        } else {
            throw FormatFehler(sprache::tr("Verschlüsselung {0} unbekannt", {schema}));
        }
        Geheim kennwortBytes{_bmp(kennwort)};
        Geheim schluessel{_kdf(HashArt::Sha1, kennwortBytes.b, salz, n, 1, laenge)};
        if (laenge == 16 && chiffre == Chiffre::DesEde3)
            schluessel.b += schluessel.b.first(8);  // two-key Triple DES: K1 K2 K1
        // These schemes do not store the vector: it is derived like the key, under purpose 2, and
        // is 8 octets because both ciphers here have 8-octet blocks.
        const QByteArray iv = _kdf(HashArt::Sha1, kennwortBytes.b, salz, n, 2, 8);
        return _cbc(chiffre, schluessel.b, iv, daten);
    }
    if (schema == oid::pbes2) {
        const Der parameter = algorithmus.kind(1);
        const Der ableitung = parameter.kind(0);
        const Der verfahren = parameter.kind(1);
        if (ableitung.kind(0).alsOid() != oid::pbkdf2)
            throw FormatFehler(sprache::tr("Nur PBKDF2 wird unterstützt"));
        const Der p = ableitung.kind(1);
        const QByteArray salz = p.kind(0).inhalt();
        const int n = runden(p.kind(1));
        // After salt and count, PBKDF2 may carry a key length (INTEGER) and a PRF (SEQUENCE), each
        // optional. The tag tells them apart, so the PRF is found at either position; the key
        // length is taken from the cipher instead.
        QString prf = oid::hmacSha1;
        for (qsizetype i = 2; i < p.anzahl(); ++i)
            if (p.kind(i).tag() == 0x30)
                prf = p.kind(i).kind(0).alsOid();
        const QString verfahrenOid = verfahren.kind(0).alsOid();
        Chiffre chiffre;
        if (verfahrenOid == oid::aes128Cbc)
            chiffre = Chiffre::Aes128;
        else if (verfahrenOid == oid::aes192Cbc)
            chiffre = Chiffre::Aes192;
        else if (verfahrenOid == oid::aes256Cbc)
            chiffre = Chiffre::Aes256;
        else if (verfahrenOid == oid::desEde3Cbc)
            chiffre = Chiffre::DesEde3;
        else
            throw FormatFehler(sprache::tr("Verschlüsselung {0} unbekannt", {verfahrenOid}));
        const QByteArray iv = verfahren.kind(1).inhalt();
        const HashArt art = _hash(prf);
        Geheim kennwortBytes{kennwort.toUtf8()};
        Geheim schluessel{krypto::pbkdf2(art, kennwortBytes.b, salz, n, krypto::schluesselLaenge(chiffre))};
        return _cbc(chiffre, schluessel.b, iv, daten);
    }
    throw FormatFehler(sprache::tr("Verschlüsselung {0} unbekannt", {schema}));
}

// Turns a PKCS#8 structure into a key object. Element 1 names the algorithm, and element 2 is an
// octet string whose content is again DER, RSAPrivateKey or ECPrivateKey, hence the second
// Der::lesen.
std::shared_ptr<const SignaturSchluessel> Pfx::_schluesselLesen(const QByteArray& pkcs8) {
    const Der info = Der::lesen(pkcs8);
    const Der algorithmus = info.kind(1);
    const QString art = algorithmus.kind(0).alsOid();
    if (art == oid::rsaVerschluesselung) {
        const Der innen = Der::lesen(info.kind(2).inhalt());
        std::optional<GrosseZahl> p, q;
        // The sequence runs version, n, e, d, p, q, so both primes exist from six elements on.
        // With fewer, the key is built without them.
        if (innen.anzahl() >= 6) {
            p = innen.kind(4).alsGanzzahl();
            q = innen.kind(5).alsGanzzahl();
        }
        return std::make_shared<RsaSchluessel>(innen.kind(1).alsGanzzahl(), innen.kind(2).alsGanzzahl(),
                                               innen.kind(3).alsGanzzahl(), std::move(p), std::move(q));
    }
    if (art == oid::ecOeffentlich) {
        const QString kurve = pkcs12::_kurvenName(algorithmus.kind(1).alsOid());
        const Der innen = Der::lesen(info.kind(2).inhalt());
        // The scalar is an octet string, not a DER INTEGER, so ausBetrag reads it as unsigned; a
        // set top bit must not make it negative.
        Geheim d{innen.kind(1).inhalt()};
        return std::make_shared<EcSchluessel>(kurve, GrosseZahl::ausBetrag(d.b));
    }
    // The template stays with the error, so that signing can tell this
    // refusal from a format only the host reads.
    throw FormatFehler(QStringLiteral("Schlüsselart {0} wird nicht unterstützt"), {art});
}

// An attribute is a pair of identifier and value set; the first value of the first matching
// attribute is returned. None means the bag has to be paired by its key.
std::optional<QByteArray> Pfx::_lokaleId(const Der& attribute) {
    for (const Der& a : attribute.kinder())
        if (a.anzahl() == 2 && a.kind(0).alsOid() == oid::lokaleSchluesselId)
            return a.kind(1).kind(0).inhalt();
    return std::nullopt;
}

// Decides whether the certificate holds the public half of this key: for RSA by equal moduli, for
// EC by curve and point. A certificate of the other key type yields false.
bool Pfx::_passt(const SignaturSchluessel& schluessel, const X509& zertifikat) {
    if (const auto* rsa = dynamic_cast<const RsaSchluessel*>(&schluessel))
        return zertifikat.modulus() && *zertifikat.modulus() == rsa->n();
    if (const auto* ec = dynamic_cast<const EcSchluessel*>(&schluessel))
        // The public point must be the key's own, not merely on its curve: a
        // file may hold a CA certificate on the same curve before the
        // signer's own.
        return zertifikat.kurve() == ec->kurve() && zertifikat.punkt() &&
               krypto::ecPunktPasst(ec->kurve(), ec->d(), *zertifikat.punkt());
    return false;
}

// Turns an absent DER element into the general "damaged" message; errors such as a wrong password
// or an unsupported curve pass through unchanged.
Pfx Pfx::lesen(const QByteArray& bytes, const QString& kennwort) {
    try {
        return _lesen(bytes, kennwort);
    } catch (const DerElementFehlt&) {
        beschaedigt();
    }
}

Pfx Pfx::_lesen(const QByteArray& bytes, const QString& kennwort) {
    const Der pfx = Der::lesen(bytes);
    const Der authSafe = pfx.kind(1);
    if (authSafe.kind(0).alsOid() != oid::daten)
        throw FormatFehler(sprache::tr("PFX mit Public-Key-Schutz wird nicht unterstützt"));
    // The MAC covers exactly these octets, the content without its tag and length. Checking it
    // before any decryption lets a wrong password be reported as such.
    const QByteArray inhalt = authSafe.kind(1).kind(0).inhalt();
    if (pfx.anzahl() > 2)
        _macPruefen(pfx.kind(2), inhalt, kennwort);

    // Both lists keep file order, and each entry carries its bag's localKeyId if it has one. The
    // selection below depends on that order.
    QList<std::pair<std::optional<QByteArray>, std::shared_ptr<const SignaturSchluessel>>> schluessel;
    QList<std::pair<std::optional<QByteArray>, X509>> zertifikate;
    for (const Der& ci : Der::lesen(inhalt).kinder()) {
        const QString typ = ci.kind(0).alsOid();
        Geheim sicher;
        if (typ == oid::daten) {
            sicher.b = ci.kind(1).kind(0).inhalt();
        } else if (typ == oid::verschluesselteDaten) {
            const Der eci = ci.kind(1).kind(0).kind(1);
            const Der verschluesselt = eci.kind(2);
            QByteArray daten;
            // The encrypted content may come as one string or split into chunks under a
            // constructed tag. The chunks form one ciphertext and must be joined before
            // decryption.
            if (verschluesselt.istKonstruiert())
                for (const Der& teil : verschluesselt.kinder())
                    daten += teil.inhalt();
            else
                daten = verschluesselt.inhalt();
            sicher.b = _entschluesseln(eci.kind(1), daten, kennwort);
        } else {
            continue;
        }
        for (const Der& beutel : Der::lesen(sicher.b).kinder()) {
            const QString art = beutel.kind(0).alsOid();
            const Der wert = beutel.kind(1).kind(0);
            const auto id = beutel.anzahl() >= 3 ? _lokaleId(beutel.kind(2)) : std::nullopt;
            if (art == oid::schluesselBeutel) {
                // Encoded again because _schluesselLesen starts from PKCS#8 octets, the form that
                // decrypting a shrouded bag yields too.
                Geheim pkcs8{wert.kodieren()};
                schluessel.append({id, _schluesselLesen(pkcs8.b)});
            } else if (art == oid::verhuellterSchluesselBeutel) {
                Geheim pkcs8{_entschluesseln(wert.kind(0), wert.kind(1).inhalt(), kennwort)};
                schluessel.append({id, _schluesselLesen(pkcs8.b)});
            } else if (art == oid::zertifikatBeutel && wert.kind(0).alsOid() == oid::x509Zertifikat) {
                zertifikate.append({id, X509(wert.kind(1).kind(0).inhalt())});
            }
        }
    }
    if (schluessel.isEmpty())
        throw FormatFehler(sprache::tr("Kein privater Schlüssel in der PFX-Datei"));
    // The first key in the file is used; further ones are read but not returned.
    const auto& [schluesselId, erster] = schluessel.first();

    // By localKeyId (the last match wins), else by the key itself.
    qsizetype gewaehlt = -1;
    // No break, so with matches at 0 and 2 the result is 2.
    for (qsizetype i = 0; i < zertifikate.size(); ++i)
        if (schluesselId && zertifikate[i].first && krypto::gleich(*schluesselId, *zertifikate[i].first))
            gewaehlt = i;
    // Runs only if no identifier matched, and the condition on gewaehlt ends it at the first
    // fitting certificate.
    for (qsizetype i = 0; gewaehlt < 0 && i < zertifikate.size(); ++i)
        if (_passt(*erster, zertifikate[i].second))
            gewaehlt = i;
    if (gewaehlt < 0)
        throw FormatFehler(sprache::tr("Kein Zertifikat zum Schlüssel in der PFX-Datei"));
    // The rest stays in file order, not sorted by issuer.
    QList<X509> kette;
    for (qsizetype i = 0; i < zertifikate.size(); ++i)
        if (i != gewaehlt)
            kette.append(zertifikate[i].second);
    return Pfx(erster, zertifikate[gewaehlt].second, std::move(kette));
}

// Returns the first certificate found in an unencrypted content info, which need not be the
// signer's. Encrypted parts are skipped and the MAC is not checked, as both would need the
// password. A file with encrypted certificates gives none.
std::optional<X509> Pfx::zertifikatOhneKennwort(const QByteArray& bytes) {
    try {
        const QByteArray inhalt = Der::lesen(bytes).kind(1).kind(1).kind(0).inhalt();
        for (const Der& ci : Der::lesen(inhalt).kinder()) {
            if (ci.kind(0).alsOid() != oid::daten)
                continue;
            for (const Der& beutel : Der::lesen(ci.kind(1).kind(0).inhalt()).kinder())
                if (beutel.kind(0).alsOid() == oid::zertifikatBeutel)
                    return X509(beutel.kind(1).kind(0).kind(1).kind(0).inhalt());
        }
    } catch (...) {
        // Listing must never fail on a file it cannot read.
    }
    return std::nullopt;
}

}  // namespace velmor
