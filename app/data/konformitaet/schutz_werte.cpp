/*
 * Reads the password protection of an encrypted PDF and tests one password against it. schutzLesen
 * lets werteLesen turn the encryption dictionary into a DateiSicherheit and then goes one of two
 * ways: for AES-256 it checks hashes stored in /O and /U and unwraps the file key, for the older
 * revisions it computes the key from the password and proves it by rebuilding /U. Either way the
 * permissions password is tried before the open one. The key found is part of the result, so the
 * file can later be written with the same values. _rc4 and _objektSchluessel also serve the
 * encryption of single objects.
 */
#include "data/konformitaet/verschluesseln.h"

#include "data/pdf/pdf_nachtrag.h"
#include "data/pdf/pdf_objekte.h"
#include "data/signatur/krypto.h"
#include "kern/fehler.h"

#include <QCryptographicHash>

namespace velmor::verschluesselung {

namespace {

// The 32 bytes a password below /V 5 is filled up with.
const QByteArray& fuellung() {
    static const QByteArray f = QByteArray::fromHex("28bf4e5e4e758a4164004e56fffa01082e2e00b6d0683e802f0ca9fe6453697a");
    return f;
}

QByteArray md5(QByteArrayView daten) { return QCryptographicHash::hash(daten, QCryptographicHash::Md5); }

// Gives 32 bytes whatever comes in: "abc" takes 29 bytes of filling, an empty password takes all
// 32, and one of 32 bytes or more is cut and takes none.
QByteArray aufgefuellt(const QByteArray& kennwort) {
    QByteArray p = kennwort.left(32);
    p.append(fuellung().first(32 - p.size()));
    return p;
}

// The 20 RC4 passes from revision 3 on differ only in their key: every byte XORed with the pass
// number. Pass 0 therefore uses the key itself.
QByteArray xorSchluessel(const QByteArray& schluessel, int i) {
    QByteArray k = schluessel;
    for (char& c : k)
        c = static_cast<char>(static_cast<unsigned char>(c) ^ i);
    return k;
}

// The file key of a filled password below /V 5 (the standard's algorithm 2).
QByteArray schluesselAlt(const QByteArray& gefuellt, const DateiSicherheit& s) {
    QCryptographicHash h(QCryptographicHash::Md5);
    h.addData(gefuellt);
    h.addData(s.o.left(32));
    // /P is hashed as four bytes, lowest first: -4 becomes fc ff ff ff. The order password, /O,
    // /P, /ID is fixed; another order gives another key.
    const auto p = static_cast<quint32>(s.p);
    const char pBytes[4] = {char(p & 0xFF), char((p >> 8) & 0xFF), char((p >> 16) & 0xFF), char((p >> 24) & 0xFF)};
    h.addData(QByteArrayView(pBytes, 4));
    h.addData(s.id0);
    if (s.r >= 4 && !s.metadatenVerschluesselt)
        h.addData(QByteArray(4, char(0xFF)));
    QByteArray k = h.result();
    // Only the first `laenge` bytes are hashed again, unlike the 50 rounds in nutzerAusEigner,
    // which take all 16. werteLesen keeps `laenge` between 5 and 16, so first() stays inside the
    // MD5 result.
    if (s.r >= 3)
        for (int i = 0; i < 50; ++i)
            k = md5(k.first(s.laenge));
    return k.left(s.laenge);
}

// Whether the filled password is the open password (algorithms 4 and 5);
// its file key into `schluessel`.
bool nutzerAlt(const QByteArray& gefuellt, const DateiSicherheit& s, QByteArray& schluessel) {
    const QByteArray k = schluesselAlt(gefuellt, s);
    if (s.r == 2) {
        if (_rc4(k, fuellung()) != s.u.left(32))
            return false;
    } else {
        QByteArray x = _rc4(k, md5(fuellung() + s.id0));
        for (int i = 1; i <= 19; ++i)
            x = _rc4(xorSchluessel(k, i), x);
        // From revision 3 on only the first 16 bytes of /U prove anything; the rest is filler and
        // is not compared. The key is handed out after a match only, so a failed try leaves
        // `schluessel` untouched.
        if (s.u.size() < 16 || x != s.u.first(16))
            return false;
    }
    schluessel = k;
    return true;
}

// The filled open password the permissions password unlocks below /V 5
// (algorithm 7).
QByteArray nutzerAusEigner(const QByteArray& eigner, const DateiSicherheit& s) {
    QByteArray h = md5(aufgefuellt(eigner));
    if (s.r >= 3)
        for (int i = 0; i < 50; ++i)
            h = md5(h);
    const QByteArray k = h.left(s.r == 2 ? 5 : s.laenge);
    QByteArray x = s.o.left(32);
    if (s.r == 2)
        return _rc4(k, x);
    // /O was made with passes 0 to 19, so they are undone from 19 down to 0. A wrong password
    // raises no error here, it just yields 32 meaningless bytes that nutzerAlt then rejects.
    for (int i = 19; i >= 0; --i)
        x = _rc4(xorSchluessel(k, i), x);
    return x;
}

// The text of a filled password: up to where the filling starts.
QString ohneFuellung(const QByteArray& gefuellt) {
    // n is the password length being tried, and the shortest that fits wins: pure filling matches
    // at n = 0 and gives an empty text, a filled "abc" matches at n = 3.
    for (int n = 0; n <= 32; ++n)
        if (gefuellt.sliced(n) == fuellung().first(32 - n))
            return QString::fromUtf8(gefuellt.first(n));
    return QString::fromUtf8(gefuellt);
}

// `extra` is /U when the permissions password is checked and empty for the open password. Revision
// 5 is a single SHA-256 over the three pieces.
QByteArray hash5(int r, QByteArrayView kennwort, QByteArrayView salz, QByteArrayView extra) {
    if (r >= 6)
        return pdfHash2B(kennwort, salz, extra);
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(kennwort);
    h.addData(salz);
    h.addData(extra);
    return h.result();
}

QByteArray bytesVon(const PdfDict& d, QByteArrayView schluessel) {
    const PdfWert* w = d.wert(schluessel);
    const PdfZeichenkette* z = w ? w->zeichenkette() : nullptr;
    return z ? z->bytes : QByteArray();
}

// The encryption dictionary's values; none for another handler than the
// standard one, or values it does not define.
std::optional<DateiSicherheit> werteLesen(const PdfRoh& roh) {
    const QByteArray& trailer = roh.trailer();
    std::shared_ptr<const PdfDict> dict;
    // /Encrypt is either a reference or a dictionary standing in the trailer itself. Errors of the
    // parser are left to schutzLesen, which catches them.
    if (const std::optional<qint64> n = PdfRoh::verweis(trailer, "/Encrypt")) {
        const std::optional<QByteArray> text = roh.dict(*n);
        if (!text)
            return std::nullopt;
        dict = PdfParser(*text).wert().dict();
    } else {
        const std::shared_ptr<const PdfDict> t = PdfParser(trailer).wert().dict();
        const PdfWert* w = t ? t->wert("/Encrypt") : nullptr;
        dict = w ? w->dict() : nullptr;
    }
    if (!dict)
        return std::nullopt;
    const PdfWert* filter = dict->wert("/Filter");
    if (!filter || !filter->istName("/Standard"))
        return std::nullopt;
    DateiSicherheit s;
    const auto zahl = [&](QByteArrayView k, qint64 vorgabe) {
        const PdfWert* w = dict->wert(k);
        return w && w->ganzzahl() ? *w->ganzzahl() : vorgabe;
    };
    s.v = int(zahl("/V", 0));
    s.r = int(zahl("/R", 0));
    // Taking the low 32 bits makes both spellings of /P agree: 4294967292 and -4 both become -4.
    s.p = static_cast<qint32>(static_cast<quint32>(zahl("/P", -4) & 0xFFFFFFFF));
    s.o = bytesVon(*dict, "/O");
    s.u = bytesVon(*dict, "/U");
    s.oe = bytesVon(*dict, "/OE");
    s.ue = bytesVon(*dict, "/UE");
    s.perms = bytesVon(*dict, "/Perms");
    if (const PdfWert* m = dict->wert("/EncryptMetadata"); m && m->wahrheitswert())
        s.metadatenVerschluesselt = *m->wahrheitswert();
    // The method of the standard crypt filter, below /V 4 always RC4.
    QByteArray methode = "/V2";
    if (s.v >= 4) {
        const PdfWert* cf = dict->wert("/CF");
        const std::shared_ptr<const PdfDict> filterDict = cf ? cf->dict() : nullptr;
        const PdfWert* std = filterDict ? filterDict->wert("/StdCF") : nullptr;
        const std::shared_ptr<const PdfDict> stdDict = std ? std->dict() : nullptr;
        const PdfWert* cfm = stdDict ? stdDict->wert("/CFM") : nullptr;
        if (!cfm || !cfm->name())
            return std::nullopt;
        methode = cfm->name()->name;
    }
    if (s.v == 5 && (s.r == 5 || s.r == 6) && methode == "/AESV3") {
        s.verfahren = DateiSicherheit::Verfahren::aes256;
        s.laenge = 32;
        // /O and /U hold 32 bytes of hash, 8 of validation salt and 8 of key salt; schutzLesen
        // slices at 32 and 40, so less than 48 is refused. Longer ones are cut, because /U enters
        // the permissions hash as a whole.
        if (s.o.size() < 48 || s.u.size() < 48 || s.oe.size() != 32 || s.ue.size() != 32)
            return std::nullopt;
        s.o.truncate(48);
        s.u.truncate(48);
    } else if ((s.v == 1 || s.v == 2 || s.v == 4) && s.r >= 2 && s.r <= 4) {
        if (s.v == 4 && methode != "/V2" && methode != "/AESV2")
            return std::nullopt;
        s.verfahren = methode == "/AESV2" ? DateiSicherheit::Verfahren::aes128 : DateiSicherheit::Verfahren::rc4;
        const qint64 bits = s.v == 1 ? 40 : zahl("/Length", 40);
        // `laenge` counts bytes, /Length bits: 128 gives 16 and 40 gives 5, and a stray 8 is
        // raised to 5. /V 4 has 16 regardless of /Length.
        s.laenge = s.v == 4 ? 16 : int(std::clamp<qint64>(bits / 8, 5, 16));
        if (s.o.size() < 32 || s.u.size() < 32)
            return std::nullopt;
        // The key hashes the first element of /ID.
        const std::shared_ptr<const PdfDict> t = PdfParser(trailer).wert().dict();
        const PdfWert* id = t ? t->wert("/ID") : nullptr;
        const std::shared_ptr<const PdfListe> liste = id ? id->liste() : nullptr;
        if (liste && !liste->isEmpty() && liste->first().zeichenkette())
            s.id0 = liste->first().zeichenkette()->bytes;
    } else {
        return std::nullopt;
    }
    return s;
}

}  // namespace

// RC4 is its own inverse, so this both encrypts and decrypts. An empty key returns the data
// unchanged; the key setup below would otherwise take a remainder by zero.
QByteArray _rc4(QByteArrayView schluessel, QByteArrayView daten) {
    unsigned char zustand[256];
    for (int i = 0; i < 256; ++i)
        zustand[i] = static_cast<unsigned char>(i);
    if (schluessel.isEmpty())
        return daten.toByteArray();
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + zustand[i] + static_cast<unsigned char>(schluessel[i % schluessel.size()])) & 0xFF;
        std::swap(zustand[i], zustand[j]);
    }
    QByteArray aus(daten.size(), Qt::Uninitialized);
    int i = 0, j = 0;
    for (qsizetype k = 0; k < daten.size(); ++k) {
        i = (i + 1) & 0xFF;
        j = (j + zustand[i]) & 0xFF;
        std::swap(zustand[i], zustand[j]);
        aus[k] = static_cast<char>(static_cast<unsigned char>(daten[k]) ^ zustand[(zustand[i] + zustand[j]) & 0xFF]);
    }
    return aus;
}

// Below /V 5 an object's key is the MD5 of file key, three bytes of number and two of generation,
// lowest first, plus a fixed salt for AES. It is five bytes longer than the file key, at most 16:
// 5 gives 10, 16 stays 16.
QByteArray _objektSchluessel(const DateiSicherheit& s, qint64 nummer, int generation) {
    QByteArray d = s.schluessel;
    for (int i = 0; i < 3; ++i)
        d.append(static_cast<char>((nummer >> (8 * i)) & 0xFF));
    for (int i = 0; i < 2; ++i)
        d.append(static_cast<char>((generation >> (8 * i)) & 0xFF));
    if (s.verfahren == DateiSicherheit::Verfahren::aes128)
        d.append("sAlT");
    return md5(d).left(std::min<qsizetype>(s.schluessel.size() + 5, 16));
}

// None stands for three cases alike: a file that does not read, protection werteLesen does not
// take, and a password that fits neither role.
std::optional<KennwortSchutz> schutzLesen(const QByteArray& pdf, const QString& kennwort) {
    std::optional<DateiSicherheit> gelesen;
    try {
        gelesen = werteLesen(PdfRoh(pdf));
    } catch (const Fehler&) {
        return std::nullopt;
    }
    if (!gelesen)
        return std::nullopt;
    DateiSicherheit s = *gelesen;
    KennwortSchutz schutz;
    schutz.rechte = rechteAus(s.p);
    if (s.verfahren == DateiSicherheit::Verfahren::aes256) {
        const QByteArray k = _kennwortBytes(kennwort);
        const QByteArray null(16, '\0');
        // Views into `s`: while they are in use only the key and the flag of `s` may change, not
        // /O or /U.
        const QByteArrayView o(s.o), u(s.u);
        // The permissions password first, as the engine tries it.
        if (krypto::gleich(hash5(s.r, k, o.sliced(32, 8), u), o.first(32))) {
            // The hash with the second salt is no proof but the key that unwraps the 32-byte file
            // key from /OE, with a zero vector and no padding.
            s.schluessel = krypto::cbcEntschluesseln(Chiffre::Aes256, hash5(s.r, k, o.sliced(40, 8), u), null, s.oe);
            schutz.eigner = kennwort;
            // The open password may be the same one.
            s.oeffnenUnbekannt = !krypto::gleich(hash5(s.r, k, u.sliced(32, 8), {}), u.first(32));
            if (!s.oeffnenUnbekannt)
                schutz.oeffnen = kennwort;
        } else if (krypto::gleich(hash5(s.r, k, u.sliced(32, 8), {}), u.first(32))) {
            s.schluessel = krypto::cbcEntschluesseln(Chiffre::Aes256, hash5(s.r, k, u.sliced(40, 8), {}), null, s.ue);
            schutz.oeffnen = kennwort;
        } else {
            return std::nullopt;
        }
    } else {
        const QByteArray k = kennwort.toUtf8();
        const QByteArray alsEigner = nutzerAusEigner(k, s);
        // The permissions password leads to the filled open password, which then has to pass the
        // open check. That is why the open password can be given back here, while AES-256 has to
        // mark it unknown.
        if (nutzerAlt(alsEigner, s, s.schluessel)) {
            schutz.eigner = kennwort;
            schutz.oeffnen = ohneFuellung(alsEigner);
        } else if (nutzerAlt(aufgefuellt(k), s, s.schluessel)) {
            schutz.oeffnen = kennwort;
        } else {
            return std::nullopt;
        }
    }
    schutz.datei = std::move(s);
    return schutz;
}

}  // namespace velmor::verschluesselung
