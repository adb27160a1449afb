/*
 * Writes a PDF anew as a whole, encrypted by mitWerten or decrypted by lesbareKopie. Both take the
 * objects from a PdfRoh, pass their bodies through objektVerschluesseln with a Chiffrierer, note
 * the offset of each object written and close with a classic cross-reference table and trailer.
 * The same walk over the tokens serves both directions, since the Chiffrierer alone decides what
 * becomes of the bytes. Before that, the verschluesselnMit overloads settle the file key and the
 * password values, new, kept or partly renewed. The /Contents of signature dictionaries passes
 * through unchanged.
 */
#include "data/konformitaet/verschluesseln.h"
#include "data/konformitaet/lesbare_kopie.h"

#include "data/pdf/pdf_nachtrag.h"
#include "data/pdf/pdf_objekte.h"
#include "data/pdf/pdf_objekte_zeichen.h"
#include "data/signatur/krypto.h"
#include "kern/fehler.h"
#include "kern/kennwort.h"
#include "l10n/sprache.h"

#include <QList>
#include <QSet>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <vector>

namespace velmor::verschluesselung {

namespace {

using namespace pdf_objekte::zeichen;

// Valid files keep their object numbers below this; a cross-reference
// section with larger ones would make the rewritten table absurdly long.
constexpr qint64 hoechsteNummer = 8'388'607;

void hexAnhaengen(QByteArray& aus, QByteArrayView bytes) {
    static constexpr char ziffern[] = "0123456789abcdef";
    const qsizetype alt = aus.size();
    aus.resize(alt + 2 * bytes.size());
    // Fetched after resize(), which may move the buffer.
    char* z = aus.data() + alt;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *z++ = ziffern[b >> 4];
        *z++ = ziffern[b & 15];
    }
}

QByteArray hex(QByteArrayView bytes) {
    QByteArray aus;
    hexAnhaengen(aus, bytes);
    return aus;
}

// A fresh vector and the data encrypted from it, filled per PKCS #7. The
// data is not copied to fill it: the whole blocks go first, the last one
// chained from where they ended.
void aesDaten(AesSchluessel& schluessel, Zufall& zufall, QByteArrayView daten, QByteArray& aus) {
    const QByteArray iv = zufall.ziehen(16);
    aus.append(iv);
    // 35 bytes go as 32 in whole blocks and a last block of 3 bytes and 13 times the value 13. 32
    // bytes still get a further block of sixteen 16s, since the reader expects padding in any
    // case. With the vector both come to 64 bytes.
    const qsizetype ganz = daten.size() / 16 * 16;
    if (ganz > 0)
        schluessel.cbc(iv, daten.first(ganz), aus);
    const int fuell = int(16 - (daten.size() - ganz));
    QByteArray letzter = daten.sliced(ganz).toByteArray();
    letzter.append(fuell, char(fuell));
    // The last 16 bytes of `aus` are the last encrypted block, or the vector if there was no whole
    // block. They are copied because cbc appends to `aus` and may move its buffer.
    const QByteArray kette = QByteArray(aus.constData() + aus.size() - 16, 16);
    schluessel.cbc(kette, letzter, aus);
}

// How the strings and the stream data of one object are encrypted.
class Chiffrierer {
public:
    virtual ~Chiffrierer() = default;
    // Appends the result of one string or one stream to `aus` and leaves what is already there.
    // The direction is up to the subclass: AesEntschluessler decrypts through the same call.
    virtual void daten(QByteArrayView klar, QByteArray& aus) = 0;
};

// AES (the file key for AES-256, an object's key for AES-128) with a fresh
// vector for every piece.
class AesChiffrierer final : public Chiffrierer {
public:
    AesChiffrierer(AesSchluessel& schluessel, Zufall& zufall) : _schluessel(schluessel), _zufall(zufall) {}
    void daten(QByteArrayView klar, QByteArray& aus) override { aesDaten(_schluessel, _zufall, klar, aus); }

private:
    // Both are borrowed and must outlive this object. For AES-256 mitWerten shares one key object
    // across the file, for AES-128 it makes one per object.
    AesSchluessel& _schluessel;
    Zufall& _zufall;
};

// Starts RC4 afresh from the object's key for every piece. As RC4 undoes itself, lesbareKopie
// decrypts with this class too.
class Rc4Chiffrierer final : public Chiffrierer {
public:
    explicit Rc4Chiffrierer(QByteArray schluessel) : _schluessel(std::move(schluessel)) {}
    void daten(QByteArrayView klar, QByteArray& aus) override { aus.append(_rc4(_schluessel, klar)); }

private:
    QByteArray _schluessel;
};

// AES decryption of pieces that begin with their vector and end in PKCS #7
// padding. A piece that is no whole number of blocks after its vector
// stays as it is: the reader then sees it as the file has it.
class AesEntschluessler final : public Chiffrierer {
public:
    AesEntschluessler(Chiffre art, QByteArray schluessel) : _art(art), _schluessel(std::move(schluessel)) {}
    void daten(QByteArrayView verschluesselt, QByteArray& aus) override {
        if (verschluesselt.size() < 32 || verschluesselt.size() % 16) {
            // Exactly 16 bytes are a vector without data and come out empty.
            aus.append(verschluesselt.size() == 16 ? QByteArrayView() : verschluesselt);
            return;
        }
        QByteArray klar = krypto::cbcEntschluesseln(_art, _schluessel, verschluesselt.first(16),
                                                    verschluesselt.sliced(16));
        // The last byte tells how much to cut: 13 removes 13 bytes. A value outside 1 to 16 cannot
        // be padding, so the text then stays whole.
        const int fuellung = uchar(klar.back());
        if (fuellung >= 1 && fuellung <= 16 && fuellung <= klar.size())
            klar.chop(fuellung);
        aus.append(klar);
    }

private:
    Chiffre _art;
    QByteArray _schluessel;
};

// The index after a name token starting with "/" at i.
qsizetype nameEnde(QByteArrayView text, qsizetype i) {
    // The slash has to be stepped over first: it is a delimiter itself and would end the name at
    // once. For the same reason "/Type/Sig" stops after "/Type".
    ++i;
    while (i < text.size() && !istPdfLeer(text[i]) && !istPdfTrenner(text[i]))
        ++i;
    return i;
}

// The index after the ")" that closes the literal string opening at i; -1
// when it does not close.
qsizetype literalEnde(QByteArrayView text, qsizetype i) {
    int tiefe = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        // A backslash hides the character after it, so "(a\)b)" closes at its second ")". Inner
        // pairs need no backslash and are counted: "(a(b)c)" gives 7.
        if (c == '\\')
            ++i;
        else if (c == '(')
            ++tiefe;
        else if (c == ')' && --tiefe == 0)
            return i + 1;
    }
    return -1;
}

// The starts of the signature (and document timestamp) dictionaries in a
// text, whose /Contents must stay as signed: a dictionary whose /Type is
// /Sig or /DocTimeStamp and which holds a /ByteRange key. One pass over the
// text with a stack of open dictionaries, so nested or unclosed
// dictionaries never make a dictionary be read twice; one left open is no
// signature.
QSet<qsizetype> signaturDicts(QByteArrayView text) {
    // What is known of one open dictionary. feldTiefe counts the arrays open in it, because names
    // inside an array are not its keys; typFolgt is set while the next token is the value of
    // /Type.
    struct Offen {
        qsizetype start = 0;
        int feldTiefe = 0;
        bool typFolgt = false;
        bool signaturTyp = false;
        bool byteRange = false;
    };
    QSet<qsizetype> ergebnis;
    std::vector<Offen> stapel;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const char c = text[i];
        // Points into `stapel` and goes stale with push_back and pop_back, so the outer dictionary
        // is updated before either.
        Offen* oben = stapel.empty() ? nullptr : &stapel.back();
        if (c == '%') {
            while (i < n && text[i] != '\r' && text[i] != '\n')
                ++i;
            continue;
        }
        if (istPdfLeer(c)) {
            ++i;
            continue;
        }
        if (c == '/') {
            const qsizetype e = nameEnde(text, i);
            const QByteArrayView name = text.sliced(i, e - i);
            if (oben && oben->feldTiefe == 0) {
                // In "/Type /Sig /ByteRange" the first name sets typFolgt, the second is judged as
                // the value and clears it, the third is noted as a key.
                if (oben->typFolgt)
                    oben->signaturTyp = name == "/Sig" || name == "/DocTimeStamp";
                oben->typFolgt = name == "/Type";
                if (name == "/ByteRange")
                    oben->byteRange = true;
            }
            i = e;
            continue;
        }
        if (oben)
            oben->typFolgt = false;
        if (c == '<' && i + 1 < n && text[i + 1] == '<') {
            stapel.push_back(Offen{i});
            i += 2;
        } else if (c == '>' && i + 1 < n && text[i + 1] == '>') {
            if (oben) {
                // Decided at the closing ">>", since /Type and /ByteRange may come in either
                // order.
                if (oben->signaturTyp && oben->byteRange)
                    ergebnis.insert(oben->start);
                stapel.pop_back();
            }
            i += 2;
        } else if (c == '(' || c == '<') {
            const qsizetype e = c == '(' ? literalEnde(text, i) : text.indexOf('>', i);
            if (e < 0)
                break;
            i = c == '(' ? e : e + 1;
        } else {
            if (oben && c == '[')
                ++oben->feldTiefe;
            else if (oben && c == ']' && oben->feldTiefe > 0)
                --oben->feldTiefe;
            ++i;
        }
    }
    return ergebnis;
}

// Copies the text token by token and replaces each string by a hex string of what `chiffre` makes
// of its bytes. Names, numbers, references and comments stay as they are. `unterschrieben` may be
// null and is only ever set to true, so one flag can collect over many objects.
QByteArray stringsVerschluesseln(QByteArrayView text, Chiffrierer& chiffre, bool* unterschrieben) {
    QByteArray aus;
    aus.reserve(text.size() * 2 + 64);
    // Only a text with a /ByteRange can hold a signature dictionary: the
    // others never pay for looking at their dictionaries.
    const QSet<qsizetype> signaturen = text.contains("/ByteRange") ? signaturDicts(text) : QSet<qsizetype>();
    QList<bool> signaturStapel;
    // The name just before the current token, as a view into `text`. White space keeps it and
    // other tokens clear it, so a string further on is not mistaken for the value of /Contents.
    QByteArrayView letzterName;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const char c = text[i];
        if (c == '%') {
            qsizetype e = i;
            while (e < n && text[e] != '\r' && text[e] != '\n')
                ++e;
            aus.append(text.sliced(i, e - i));
            i = e;
        } else if (c == '/') {
            const qsizetype e = nameEnde(text, i);
            letzterName = text.sliced(i, e - i);
            aus.append(letzterName);
            i = e;
            continue;
        } else if (c == '<' && i + 1 < n && text[i + 1] == '<') {
            // signaturDicts reports positions in this same text, so the index of "<<" is enough to
            // recognise a signature. The stack keeps the answer for the outer dictionaries while
            // an inner one is open.
            signaturStapel.append(signaturen.contains(i));
            aus.append("<<");
            i += 2;
        } else if (c == '>' && i + 1 < n && text[i + 1] == '>') {
            if (!signaturStapel.isEmpty())
                signaturStapel.removeLast();
            aus.append(">>");
            i += 2;
        } else if (c == '(' || c == '<') {
            const qsizetype e = c == '(' ? literalEnde(text, i) : text.indexOf('>', i);
            if (e < 0) {
                // A string without its end: what follows is kept as it is,
                // so nothing of the object is lost.
                aus.append(text.sliced(i));
                break;
            }
            // literalEnde already returns the index after the ")", indexOf the one of the ">"
            // itself.
            const qsizetype ende = c == '(' ? e : e + 1;
            const QByteArrayView token = text.sliced(i, ende - i);
            const bool signatur = !signaturStapel.isEmpty() && signaturStapel.last();
            // Only /Contents of the innermost open dictionary counts. The other strings of a
            // signature dictionary, such as /Reason, go through the cipher like any string.
            if (signatur && letzterName == "/Contents") {
                aus.append(token);
                if (unterschrieben)
                    *unterschrieben = true;
            } else {
                QByteArray verschluesselt;
                // The escapes are resolved first, so "(a\051)" counts as two bytes. Writing hex
                // afterwards means that no byte of the result needs an escape.
                chiffre.daten(pdf_nachtrag::pdfStringBytes(token), verschluesselt);
                aus.append('<');
                hexAnhaengen(aus, verschluesselt);
                aus.append('>');
            }
            i = ende;
        } else {
            aus.append(c);
            ++i;
            if (istPdfLeer(c))
                continue;
        }
        letzterName = {};
    }
    return aus;
}

// Where a stream's data starts: after the dictionary, optional white space,
// "stream" and one line end. None for a body that is no stream.
struct StreamStart {
    qsizetype dictEnde = 0;
    qsizetype daten = 0;
};
// Comments count as white space between tokens, so a remark between the dictionary and "stream"
// does not hide the stream. Gives the size of the body when nothing else follows.
qsizetype nachLeerUndKommentar(QByteArrayView body, qsizetype i) {
    while (i < body.size()) {
        if (body[i] == '%') {
            while (i < body.size() && body[i] != '\r' && body[i] != '\n')
                ++i;
        } else if (istPdfLeer(body[i])) {
            ++i;
        } else {
            break;
        }
    }
    return i;
}

std::optional<StreamStart> streamStart(QByteArrayView body) {
    const qsizetype i = nachLeerUndKommentar(body, 0);
    if (!body.sliced(i).startsWith("<<"))
        return std::nullopt;
    qsizetype ende = 0;
    try {
        // A dictionary that does not close throws. The body then counts as no stream and only its
        // strings are handled, instead of the whole file failing.
        ende = pdf_nachtrag::dictEnde(body, i);
    } catch (const FormatFehler&) {
        return std::nullopt;
    }
    qsizetype k = nachLeerUndKommentar(body, ende);
    if (!body.sliced(k).startsWith("stream"))
        return std::nullopt;
    k += 6;
    // The two-byte line end has to be tried first, or the "\n" of "\r\n" would become the first
    // byte of the data.
    if (body.sliced(k).startsWith("\r\n"))
        return StreamStart{ende, k + 2};
    if (k < body.size() && (body[k] == '\r' || body[k] == '\n'))
        return StreamStart{ende, k + 1};
    return std::nullopt;
}

// Where the first "/Length" key (not /Length1 …) stands in a dictionary
// text, with its value: a whole number, or a reference (number, generation,
// "R"). `ende` is the index after the value.
struct LaengenEintrag {
    qsizetype start = 0;
    qsizetype ende = 0;
    qint64 zahl = 0;
    bool verweis = false;
};
std::optional<LaengenEintrag> laengenEintrag(QByteArrayView dict) {
    const auto zahlLesen = [&](qsizetype& k, qint64& wert) {
        const qsizetype anfang = k;
        wert = 0;
        // Stopping at 18 digits keeps the value below 10^18, which fits a qint64 without overflow.
        while (k < dict.size() && istZiffer(dict[k]) && k - anfang < 18)
            wert = wert * 10 + (dict[k++] - '0');
        return k > anfang;
    };
    for (qsizetype von = 0;;) {
        const qsizetype s = dict.indexOf("/Length", von);
        if (s < 0)
            return std::nullopt;
        von = s + 7;
        qsizetype k = s + 7;
        // Longer names such as /Length1 drop out here, as no white space follows the seven
        // characters; the search goes on behind them.
        if (k >= dict.size() || !istPdfLeer(dict[k]))
            continue;
        while (k < dict.size() && istPdfLeer(dict[k]))
            ++k;
        LaengenEintrag e{s, 0, 0, false};
        if (!zahlLesen(k, e.zahl))
            continue;
        e.ende = k;
        // A reference: white space, generation, white space, "R".
        qsizetype r = k;
        // In "/Length 12 0 R" k stands after 12, the second read takes the 0 and rr finds the R,
        // so 12 is an object number and `ende` lies after the R. In "/Length 345 /Filter" no digit
        // follows, so 345 is the length itself.
        while (r < dict.size() && istPdfLeer(dict[r]))
            ++r;
        qint64 generation = 0;
        if (r > k && zahlLesen(r, generation)) {
            qsizetype rr = r;
            while (rr < dict.size() && istPdfLeer(dict[rr]))
                ++rr;
            if (rr > r && rr < dict.size() && dict[rr] == 'R' &&
                (rr + 1 >= dict.size() || istPdfLeer(dict[rr + 1]) || istPdfTrenner(dict[rr + 1]))) {
                e.verweis = true;
                e.ende = rr + 1;
            }
        }
        return e;
    }
}

// One object's body encrypted: its strings, and for a stream its data with
// the /Length of the encrypted data. `verwiesen` is the value of an
// indirect /Length, resolved by the caller.
void objektVerschluesseln(QByteArrayView body, std::optional<qint64> verwiesen, Chiffrierer& chiffre, QByteArray& aus,
                          bool* unterschrieben) {
    const std::optional<StreamStart> strom = streamStart(body);
    if (!strom) {
        aus.append(stringsVerschluesseln(body, chiffre, unterschrieben));
        return;
    }
    const QByteArrayView dict = body.first(strom->dictEnde);
    // The last occurrence, since the data may contain the word too. If there is none, or only one
    // before the data, the data run to the end of the body.
    qsizetype endstream = body.lastIndexOf("endstream");
    if (endstream < strom->daten)
        endstream = body.size();
    std::optional<qint64> laenge;
    const std::optional<LaengenEintrag> eintrag = laengenEintrag(dict);
    if (eintrag)
        laenge = eintrag->verweis ? verwiesen : std::optional<qint64>(eintrag->zahl);
    qsizetype datenEnde = 0;
    // A stated length that fits before "endstream" wins, so data that end in a line break keep it.
    // With /Length 100 and 101 bytes up to "endstream", 100 are taken. A missing or impossible
    // length leaves only the way back from "endstream" over the line ends.
    if (laenge && *laenge >= 0 && *laenge <= endstream - strom->daten) {
        datenEnde = strom->daten + *laenge;
    } else {
        datenEnde = endstream;
        while (datenEnde > strom->daten && (body[datenEnde - 1] == '\n' || body[datenEnde - 1] == '\r'))
            --datenEnde;
    }
    QByteArray daten;
    daten.reserve(datenEnde - strom->daten + 48);
    chiffre.daten(body.sliced(strom->daten, datenEnde - strom->daten), daten);

    // The data come first because their new size belongs in the dictionary. /Length is looked up
    // again in the new text, as the hex strings have moved it. A reference is replaced by a direct
    // number, so the object it named can stay unchanged.
    QByteArray neuDict = stringsVerschluesseln(dict, chiffre, unterschrieben);
    const QByteArray neueLaenge = "/Length " + QByteArray::number(daten.size());
    if (const std::optional<LaengenEintrag> e = laengenEintrag(neuDict)) {
        neuDict.replace(e->start, e->ende - e->start, neueLaenge);
    } else {
        // The dictionary text ends with its own ">>", so the last one is the outermost and the new
        // key lands in the right dictionary.
        const qsizetype schluss = neuDict.lastIndexOf(">>");
        neuDict.replace(schluss, 2, " " + neueLaenge + " >>");
    }
    aus.append(neuDict);
    aus.append("\nstream\n");
    aus.append(daten);
    aus.append("\nendstream");
}

// The reference text ("12 0 R") after a key of the trailer.
std::optional<QByteArray> verweisText(QByteArrayView trailer, QByteArrayView schluessel) {
    const std::optional<qint64> nummer = PdfRoh::verweis(trailer, schluessel);
    if (!nummer)
        return std::nullopt;
    // verweis() has already found a reference after this key, so the next "R" closes it.
    // simplified() turns one broken over lines into "12 0 R".
    const qsizetype s = trailer.indexOf(schluessel);
    qsizetype k = s + schluessel.size();
    while (k < trailer.size() && istPdfLeer(trailer[k]))
        ++k;
    const qsizetype r = trailer.indexOf('R', k);
    return trailer.sliced(k, r + 1 - k).toByteArray().simplified();
}

// Containers of the cross-reference data: the rewrite lists their objects
// itself and needs neither.
bool istQuerverweisBehaelter(QByteArrayView body) {
    // The byte search saves parsing a body that cannot qualify. A hit may also lie in a string or
    // under another key, so the parsed /Type decides. A body that does not parse is kept as an
    // ordinary object.
    if (!body.contains("/XRef") && !body.contains("/ObjStm"))
        return false;
    try {
        PdfParser parser(body.toByteArray());
        const std::shared_ptr<const PdfDict> dict = parser.wert().dict();
        const PdfWert* typ = dict ? dict->wert("/Type") : nullptr;
        const PdfNameWert* name = typ ? typ->name() : nullptr;
        return name && (name->name == "/XRef" || name->name == "/ObjStm");
    } catch (const Fehler&) {
        return false;
    }
}

}  // namespace

// Setting a password and checking it in schutzLesen both take the AES-256 bytes from here. If the
// two ever differed, a password would no longer open the file it was set on.
QByteArray _kennwortBytes(const QString& kennwort) { return velmor::kennwort::wirksameBytes(kennwort); }

// The long hash of revision 6. Each round encrypts the password, the last hash and `extra` with a
// key and vector cut from that hash, and the outcome picks the next hash function.
QByteArray pdfHash2B(QByteArrayView kennwort, QByteArrayView salz, QByteArrayView extra) {
    Pruefsumme sha256(HashArt::Sha256);
    sha256.dazu(kennwort);
    sha256.dazu(salz);
    sha256.dazu(extra);
    QByteArray k = sha256.ergebnis();
    QByteArray k1;
    QByteArray e;
    for (int runde = 1;; ++runde) {
        const QByteArray einmal = kennwort.toByteArray() + k + extra.toByteArray();
        // 64 copies make the length a multiple of 16 for any password, so the CBC step works on
        // whole blocks.
        k1 = einmal.repeated(64);
        e = krypto::cbcVerschluesseln(Chiffre::Aes128, QByteArrayView(k).first(16), QByteArrayView(k).sliced(16, 16),
                                      k1);
        // The standard wants the first 16 bytes as one big number modulo 3. As 256 leaves 1, the
        // sum of the bytes has the same remainder: 0x0102 is 258 and 1 + 2 is 3, both divisible by
        // 3.
        int summe = 0;
        for (int i = 0; i < 16; ++i)
            summe += static_cast<unsigned char>(e[i]);
        const HashArt art = summe % 3 == 0 ? HashArt::Sha256 : summe % 3 == 1 ? HashArt::Sha384 : HashArt::Sha512;
        k = krypto::hash(art, e);
        // At least 64 rounds, then on until the last byte is small enough: at most 32 in round 64,
        // at most 33 in round 65. In round 287 even 255 passes, so the loop ends.
        if (runde >= 64 && static_cast<unsigned char>(e.back()) <= runde - 32)
            break;
    }
    krypto::loeschen(k1);
    // k has 32, 48 or 64 bytes, depending on the last hash picked; callers rely on 32.
    return k.left(32);
}

Sicherheitswerte _sicherheitswerte(const QByteArray& dateiSchluessel, const QByteArray& nutzer,
                                   const QByteArray& eigner, qint32 p, Zufall& zufall) {
    const QByteArray nullVektor(16, '\0');
    Sicherheitswerte w;
    const QByteArray uPruef = zufall.ziehen(8);
    const QByteArray uSchluessel = zufall.ziehen(8);
    // 32 bytes of hash, then the salt for checking and the salt for the key, 48 in all, the layout
    // schutzLesen slices. /U has to be complete before /O is made, because both permissions hashes
    // take it in.
    w.u = pdfHash2B(nutzer, uPruef, {}) + uPruef + uSchluessel;
    w.ue = krypto::cbcVerschluesseln(Chiffre::Aes256, pdfHash2B(nutzer, uSchluessel, {}), nullVektor, dateiSchluessel);
    const QByteArray oPruef = zufall.ziehen(8);
    const QByteArray oSchluessel = zufall.ziehen(8);
    w.o = pdfHash2B(eigner, oPruef, w.u) + oPruef + oSchluessel;
    w.oe = krypto::cbcVerschluesseln(Chiffre::Aes256, pdfHash2B(eigner, oSchluessel, w.u), nullVektor,
                                     dateiSchluessel);
    // One block: four bytes of permissions, lowest first, four of ff, the fixed letters and four
    // random bytes. Encrypted with the file key, it ties /P to that key.
    QByteArray block(16, '\0');
    const auto pw = static_cast<quint32>(p);
    for (int i = 0; i < 4; ++i)
        block[i] = static_cast<char>((pw >> (8 * i)) & 0xFF);
    for (int i = 4; i < 8; ++i)
        block[i] = char(0xFF);
    block.replace(8, 4, "Tadb");
    block.replace(12, 4, zufall.ziehen(4));
    AesSchluessel schluessel(dateiSchluessel);
    schluessel.ecb(block, w.perms);
    return w;
}

QByteArray _stringsVerschluesseln(QByteArrayView text, AesSchluessel& schluessel, Zufall& zufall) {
    AesChiffrierer chiffre(schluessel, zufall);
    return stringsVerschluesseln(text, chiffre, nullptr);
}

namespace {

// The encryption dictionary's text for the values.
QByteArray verschluesselungsDict(const DateiSicherheit& s) {
    const QByteArray metadaten = s.metadatenVerschluesselt ? "true" : "false";
    // Hex spares the escaping of arbitrary bytes. The text is written without a Chiffrierer,
    // because a reader needs /O and /U before it has any key.
    const QByteArray werte = "/O <" + hex(s.o) + "> /U <" + hex(s.u) + ">";
    switch (s.verfahren) {
    case DateiSicherheit::Verfahren::aes256:
        return "<< /Filter /Standard /V 5 /R " + QByteArray::number(s.r) +
               " /Length 256 /CF << /StdCF << /AuthEvent /DocOpen /CFM /AESV3 /Length 32 >> >> /StmF /StdCF /StrF "
               "/StdCF " + werte + " /OE <" + hex(s.oe) + "> /UE <" + hex(s.ue) + "> /P " + QByteArray::number(s.p) +
               " /Perms <" + hex(s.perms) + "> /EncryptMetadata " + metadaten + " >>";
    case DateiSicherheit::Verfahren::aes128:
    case DateiSicherheit::Verfahren::rc4:
        break;
    }
    // The dictionary's own /Length counts bits, the one in the crypt filter bytes: for `laenge` 16
    // they are 128 and 16.
    const QByteArray bits = QByteArray::number(s.laenge * 8);
    if (s.v == 4) {
        const QByteArray cfm = s.verfahren == DateiSicherheit::Verfahren::aes128 ? "/AESV2" : "/V2";
        return "<< /Filter /Standard /V 4 /R " + QByteArray::number(s.r) + " /Length " + bits +
               " /CF << /StdCF << /AuthEvent /DocOpen /CFM " + cfm + " /Length " + QByteArray::number(s.laenge) +
               " >> >> /StmF /StdCF /StrF /StdCF " + werte + " /P " + QByteArray::number(s.p) +
               " /EncryptMetadata " + metadaten + " >>";
    }
    return "<< /Filter /Standard /V " + QByteArray::number(s.v) + " /R " + QByteArray::number(s.r) + " /Length " +
           bits + " " + werte + " /P " + QByteArray::number(s.p) + " >>";
}

// An XMP metadata stream, which stays in the clear when the values say so.
bool istMetadatenStrom(QByteArrayView body) {
    const std::optional<StreamStart> s = streamStart(body);
    if (!s)
        return false;
    // simplified() folds line breaks and runs of spaces into one space, so two spellings cover the
    // key and its value.
    const QByteArray dict = body.first(s->dictEnde).toByteArray().simplified();
    return dict.contains("/Type /Metadata") || dict.contains("/Type/Metadata");
}

// The value of a stream's /Length given by reference; none for a direct
// one or a length object that does not read (the data end at "endstream"
// then).
std::optional<qint64> verwieseneLaenge(const PdfRoh& roh, qint64 n, const QByteArray& body) {
    const std::optional<StreamStart> s = streamStart(body);
    if (!s)
        return std::nullopt;
    const std::optional<LaengenEintrag> l = laengenEintrag(QByteArrayView(body).first(s->dictEnde));
    // A stream that names itself as its length object gives none, as does an object whose text is
    // not a bare whole number.
    if (!l || !l->verweis || l->zahl == n)
        return std::nullopt;
    try {
        bool ok = false;
        const qint64 wert = roh.objekt(l->zahl).value_or(QByteArray()).trimmed().toLongLong(&ok);
        if (ok)
            return wert;
    } catch (const Fehler&) {
    }
    return std::nullopt;
}

// The input rewritten with the values and their file key.
Verschluesselt mitWerten(const QByteArray& pdf, const DateiSicherheit& werte, Zufall& zufall) {
    // The input has to be plain, since the bodies are encrypted just as they stand.
    const PdfRoh roh(pdf);
    const std::optional<QByteArray> wurzel = verweisText(roh.trailer(), "/Root");
    if (!wurzel)
        throw FormatFehler(QStringLiteral("Kein Katalog"));

    // Objects kept in object streams become objects of their own, because their containers are
    // left out below. A number found in both lists is taken once, from its own place in the file.
    QList<qint64> nummern = roh.versaetze().keys();
    for (const qint64 n : roh.imStrom())
        if (!roh.versaetze().contains(n))
            nummern.append(n);
    std::sort(nummern.begin(), nummern.end());
    const qint64 groesste = nummern.isEmpty() ? 0 : nummern.last();
    if (groesste > hoechsteNummer)
        throw FormatFehler(QStringLiteral("Objektnummer {0} zu groß"), {QString::number(groesste)});
    // The number of the new encryption dictionary, above every object in use: /Size 30 with
    // highest object 25 gives 30, /Size 20 gives 26. An inflated /Size is capped so that the table
    // stays bounded.
    const qint64 e = std::max(std::min(roh.groesse(), hoechsteNummer + 1), groesste + 1);

    const bool aes256 = werte.verfahren == DateiSicherheit::Verfahren::aes256;
    // With AES-256 the file key serves every object directly, so it is set up once. The older
    // methods derive a key per object in the loop.
    std::optional<AesSchluessel> dateiSchluessel;
    if (aes256)
        dateiSchluessel.emplace(werte.schluessel);

    Verschluesselt ergebnis;
    QByteArray& aus = ergebnis.pdf;
    aus.reserve(pdf.size() + pdf.size() / 8 + 4096);
    aus.append("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
    // -1 marks a number without an object, which becomes a free entry in the table.
    QList<qint64> versatz(e + 1, -1);
    for (const qint64 n : nummern) {
        const std::optional<QByteArray> body = roh.objektRoh(n);
        if (!body || istQuerverweisBehaelter(*body))
            continue;
        // Resolved here because objektVerschluesseln sees one body only and cannot follow a
        // reference.
        const std::optional<qint64> verwiesen = verwieseneLaenge(roh, n, *body);
        versatz[n] = aus.size();
        // References elsewhere name the object with its generation.
        const int generation = roh.generation(n);
        aus.append(QByteArray::number(n) + ' ' + QByteArray::number(generation) + " obj\n");
        if (!werte.metadatenVerschluesselt && istMetadatenStrom(*body)) {
            aus.append(body->trimmed());
        } else if (aes256) {
            AesChiffrierer chiffre(*dateiSchluessel, zufall);
            objektVerschluesseln(*body, verwiesen, chiffre, aus, &ergebnis.unterschrieben);
        } else if (werte.verfahren == DateiSicherheit::Verfahren::aes128) {
            // The key depends on number and generation, so it has to be made from the same pair
            // that was just written in the "obj" line.
            AesSchluessel objektSchluessel(_objektSchluessel(werte, n, generation));
            AesChiffrierer chiffre(objektSchluessel, zufall);
            objektVerschluesseln(*body, verwiesen, chiffre, aus, &ergebnis.unterschrieben);
        } else {
            Rc4Chiffrierer chiffre(_objektSchluessel(werte, n, generation));
            objektVerschluesseln(*body, verwiesen, chiffre, aus, &ergebnis.unterschrieben);
        }
        aus.append("\nendobj\n");
    }
    versatz[e] = aus.size();
    aus.append(QByteArray::number(e) + " 0 obj\n");
    aus.append(verschluesselungsDict(werte));
    aus.append("\nendobj\n");

    const qsizetype xref = aus.size();
    aus.append("xref\n0 " + QByteArray::number(e + 1) + "\n");
    aus.reserve(aus.size() + 20 * (e + 1) + 512);
    // Readers find an entry by counting, so each must have exactly 20 bytes, including the two of
    // the line end. The header takes 15 bytes, so the first object is listed as "0000000015 00000
    // n" if its generation is 0.
    for (qint64 n = 0; n <= e; ++n) {
        if (versatz[n] < 0) {
            aus.append("0000000000 65535 f\r\n");
        } else {
            aus.append(QByteArray::number(versatz[n]).rightJustified(10, '0'));
            aus.append(' ' + QByteArray::number(n < e ? roh.generation(n) : 0).rightJustified(5, '0') + " n\r\n");
        }
    }
    QByteArray id;
    const QByteArrayView trailer(roh.trailer());
    if (!aes256) {
        // Below /V 5 the key hashes the first element of /ID: the file's own
        // stays.
        const QByteArray h = "<" + hex(werte.id0) + ">";
        id = "[" + h + " " + h + "]";
    } else if (const qsizetype s = trailer.indexOf("/ID");
               s >= 0 && (s + 3 >= trailer.size() || !std::isalnum(static_cast<unsigned char>(trailer[s + 3])))) {
        qsizetype k = s + 3;
        while (k < trailer.size() && istPdfLeer(trailer[k]))
            ++k;
        if (k < trailer.size() && trailer[k] == '[') {
            try {
                id = trailer.sliced(k, pdf_nachtrag::arrayEnde(trailer, k) - k).toByteArray();
            } catch (const FormatFehler&) {
            }
        }
    }
    if (id.isEmpty()) {
        const QByteArray h = hex(zufall.ziehen(16));
        id = "[<" + h + "> <" + h + ">]";
    }
    // /Size is the highest number plus one, and the highest is the encryption dictionary e.
    aus.append("trailer\n<< /Size " + QByteArray::number(e + 1) + " /Root " + *wurzel);
    if (const std::optional<QByteArray> info = verweisText(trailer, "/Info"))
        aus.append(" /Info " + *info);
    aus.append(" /ID " + id + " /Encrypt " + QByteArray::number(e) + " 0 R >>\n");
    aus.append("startxref\n" + QByteArray::number(xref) + "\n%%EOF\n");
    return ergebnis;
}

// A cross-reference stream: never encrypted, and the copy lists its objects
// itself.
bool istQuerverweisStrom(QByteArrayView body) {
    // Unlike istQuerverweisBehaelter this lets object streams through: lesbareKopie walks the
    // numbers of versaetze() alone and writes such a container as a whole, decrypted.
    if (!body.contains("/XRef"))
        return false;
    try {
        PdfParser parser(body.toByteArray());
        const std::shared_ptr<const PdfDict> dict = parser.wert().dict();
        const PdfWert* typ = dict ? dict->wert("/Type") : nullptr;
        return typ && typ->istName("/XRef");
    } catch (const Fehler&) {
        return false;
    }
}

}  // namespace

Verschluesselt verschluesselnMit(const QByteArray& pdf, const std::optional<QString>& eigner, const QString& oeffnen,
                                 const PdfRechte& rechte, Zufall& zufall) {
    // Only the key, the password values and /P are set below. Revision, method and the metadata
    // flag stay at the defaults of DateiSicherheit, which have to describe revision 6 with
    // AES-256, as _sicherheitswerte makes just those values.
    DateiSicherheit werte;
    werte.schluessel = zufall.ziehen(32);
    // Without a permissions password a random one of 32 hex digits is used and not returned, so /O
    // is always filled but no caller learns its password.
    const QString eignerText = eigner ? *eigner : QString::fromLatin1(hex(zufall.ziehen(16)));
    Sicherheitswerte neu = _sicherheitswerte(werte.schluessel, _kennwortBytes(oeffnen), _kennwortBytes(eignerText),
                                             rechte.pWert(), zufall);
    werte.o = neu.o;
    werte.u = neu.u;
    werte.oe = neu.oe;
    werte.ue = neu.ue;
    werte.perms = neu.perms;
    werte.p = rechte.pWert();
    Verschluesselt ergebnis = mitWerten(pdf, werte, zufall);
    krypto::loeschen(werte.schluessel);
    return ergebnis;
}

// Three cases in this order: a new permissions password around the file key already in use, the
// values of the file kept as they are, or, without such values, a new key and new passwords.
Verschluesselt verschluesselnMit(const QByteArray& pdf, const KennwortSchutz& schutz, Zufall& zufall) {
    if (schutz.datei && schutz.datei->eignerErneuern) {
        // /O and /OE hash /U: with /U kept, the new permissions password
        // wraps the same file key, which /Perms binds to the new /P. The
        // file's revision (5 or 6) stays, and with it the hash /U was made
        // with.
        DateiSicherheit werte = *schutz.datei;
        const QString eignerText = schutz.eigner ? *schutz.eigner : QString::fromLatin1(hex(zufall.ziehen(16)));
        // Called for its fresh salts and /Perms alone. Its /U and /UE belong to an empty password
        // and its hashes to that /U, so they are not used; /O and /OE are made again below with
        // the /U that stays.
        const Sicherheitswerte neu = _sicherheitswerte(werte.schluessel, {}, _kennwortBytes(eignerText),
                                                       schutz.rechte.pWert(), zufall);
        // Revision 5 hashes with a single SHA-256.
        const QByteArray eigner = _kennwortBytes(eignerText);
        const auto hash = [&](QByteArrayView salz) {
            return werte.r == 5 ? krypto::hash(HashArt::Sha256, eigner + salz.toByteArray() + werte.u)
                                : pdfHash2B(eigner, salz, werte.u);
        };
        // Bytes 32 to 39 are the salt for checking, 40 to 47 the salt for the key. Both are
        // carried over behind the new hash, so that schutzLesen finds them at the usual offsets.
        werte.o = hash(neu.o.sliced(32, 8)) + neu.o.sliced(32, 16);
        werte.oe = krypto::cbcVerschluesseln(Chiffre::Aes256, hash(neu.o.sliced(40, 8)), QByteArray(16, '\0'),
                                             werte.schluessel);
        werte.perms = neu.perms;
        werte.p = schutz.rechte.pWert();
        return mitWerten(pdf, werte, zufall);
    }
    if (schutz.datei)
        return mitWerten(pdf, *schutz.datei, zufall);
    return verschluesselnMit(pdf, schutz.eigner, schutz.oeffnen, schutz.rechte, zufall);
}

// The reverse of mitWerten: `werte` must hold the file key found by schutzLesen. Numbers and
// generations stay, since the object keys below /V 5 and the references depend on them. The
// trailer is written without /Encrypt, so the copy opens without a password.
QByteArray lesbareKopie(const QByteArray& pdf, const DateiSicherheit& werte) {
    const PdfRoh roh(pdf);
    const std::optional<QByteArray> wurzel = verweisText(roh.trailer(), "/Root");
    if (!wurzel)
        throw FormatFehler(QStringLiteral("Kein Katalog"));
    const std::optional<qint64> sicherheit = PdfRoh::verweis(roh.trailer(), "/Encrypt");
    // Decrypting what is not encrypted would garble it; the caller reads
    // such a file another way and tells nobody.
    if (!sicherheit)
        throw FormatFehler(QStringLiteral("Datei ist nicht verschlüsselt"));
    QList<qint64> nummern = roh.versaetze().keys();
    std::sort(nummern.begin(), nummern.end());
    const qint64 groesste = nummern.isEmpty() ? 0 : nummern.last();
    if (groesste > hoechsteNummer)
        throw FormatFehler(QStringLiteral("Objektnummer {0} zu groß"), {QString::number(groesste)});

    QByteArray aus;
    aus.reserve(pdf.size() + 4096);
    aus.append("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
    QList<qint64> versatz(groesste + 1, -1);
    for (const qint64 n : std::as_const(nummern)) {
        // The encryption dictionary itself was never encrypted and nothing names it any more, so
        // its number becomes a free entry.
        if (n == *sicherheit)
            continue;
        std::optional<QByteArray> body;
        // An object that does not read is left out and listed as free, so one damaged object does
        // not cost the whole copy.
        try {
            body = roh.objektRoh(n);
        } catch (const Fehler&) {
        }
        if (!body || istQuerverweisStrom(*body))
            continue;
        const int generation = roh.generation(n);
        QByteArray klar;
        if (!werte.metadatenVerschluesselt && istMetadatenStrom(*body)) {
            klar = body->trimmed();
        } else {
            // A new one for each object, because below /V 5 the key changes with number and
            // generation.
            std::unique_ptr<Chiffrierer> chiffre;
            switch (werte.verfahren) {
            case DateiSicherheit::Verfahren::aes256:
                chiffre = std::make_unique<AesEntschluessler>(Chiffre::Aes256, werte.schluessel);
                break;
            case DateiSicherheit::Verfahren::aes128:
                chiffre = std::make_unique<AesEntschluessler>(Chiffre::Aes128,
                                                              _objektSchluessel(werte, n, generation));
                break;
            case DateiSicherheit::Verfahren::rc4:
                chiffre = std::make_unique<Rc4Chiffrierer>(_objektSchluessel(werte, n, generation));
                break;
            }
            try {
                // The name says encrypt, but the Chiffrierer chosen above decrypts; the new
                // /Length is then that of the plain data. If an error comes up, the assignment
                // below replaces whatever `klar` already holds with the body as the file has it.
                objektVerschluesseln(*body, verwieseneLaenge(roh, n, *body), *chiffre, klar, nullptr);
            } catch (const Fehler&) {
                klar = body->trimmed();
            }
        }
        versatz[n] = aus.size();
        aus.append(QByteArray::number(n) + ' ' + QByteArray::number(generation) + " obj\n");
        aus.append(klar);
        aus.append("\nendobj\n");
    }
    const qsizetype xref = aus.size();
    aus.append("xref\n0 " + QByteArray::number(groesste + 1) + "\n");
    for (qint64 n = 0; n <= groesste; ++n) {
        if (versatz[n] < 0) {
            aus.append("0000000000 65535 f\r\n");
        } else {
            aus.append(QByteArray::number(versatz[n]).rightJustified(10, '0'));
            aus.append(' ' + QByteArray::number(roh.generation(n)).rightJustified(5, '0') + " n\r\n");
        }
    }
    aus.append("trailer\n<< /Size " + QByteArray::number(groesste + 1) + " /Root " + *wurzel);
    if (const std::optional<QByteArray> info = verweisText(roh.trailer(), "/Info"))
        aus.append(" /Info " + *info);
    aus.append(" >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n");
    return aus;
}

// The password that opens the file just written. If only the permissions password is known,
// `oeffnen` is not set and the permissions password has to serve; otherwise it is the open
// password, which may be empty.
QString pruefKennwort(const KennwortSchutz& schutz) {
    return schutz.datei && schutz.datei->oeffnenUnbekannt && schutz.eigner ? *schutz.eigner : schutz.oeffnen;
}

QByteArray verschluesseln(const QByteArray& pdf, const std::optional<QString>& eigner, const QString& oeffnen,
                          const PdfRechte& rechte) {
    SystemZufall zufall;
    return verschluesselnMit(pdf, eigner, oeffnen, rechte, zufall).pdf;
}

QFuture<QByteArray> verschluesselnImHintergrund(const QByteArray& pdf, const std::optional<QString>& eigner,
                                                const QString& oeffnen, const PdfRechte& rechte) {
    // The error itself reaches the caller, not a wrapper of it.
    return QtConcurrent::run([pdf, eigner, oeffnen, rechte](QPromise<QByteArray>& p) {
        try {
            p.addResult(verschluesseln(pdf, eigner, oeffnen, rechte));
        } catch (...) {
            p.setException(std::current_exception());
        }
    });
}

// The task works on its own copies of the file and the values, so the caller may change or drop
// his at once. The random source is made inside the task and not shared between threads.
QFuture<QByteArray> verschluesselnImHintergrund(const QByteArray& pdf, const KennwortSchutz& schutz) {
    return QtConcurrent::run([pdf, schutz](QPromise<QByteArray>& p) {
        try {
            SystemZufall zufall;
            p.addResult(verschluesselnMit(pdf, schutz, zufall).pdf);
        } catch (...) {
            p.setException(std::current_exception());
        }
    });
}

bool unterschrieben(const QByteArray& pdf) {
    // The byte search spares files without the key the cost of reading their structure. From here
    // on, errors in reading the file go to the caller.
    if (!pdf.contains("/ByteRange"))
        return false;
    const PdfRoh roh(pdf);
    for (const qint64 n : roh.mitSchluessel("/ByteRange")) {
        const std::optional<QByteArray> text = roh.objekt(n);
        if (!text)
            continue;
        // The key alone does not decide: signaturDicts also wants a signature /Type in the same
        // closed dictionary, so a /ByteRange elsewhere does not count.
        if (!signaturDicts(*text).isEmpty())
            return true;
    }
    return false;
}

QString verfahrenName(const KennwortSchutz& schutz) {
    // Renewing the permissions password rewrites revision 6 values only.
    if (!schutz.datei || schutz.datei->eignerErneuern)
        return QStringLiteral("AES-256");
    switch (schutz.datei->verfahren) {
    case DateiSicherheit::Verfahren::rc4:
        // `laenge` is in bytes, so a key of 5 is shown as 40 bits and one of 16 as 128.
        return sprache::tr("RC4, {0} Bit", {schutz.datei->laenge * 8});
    case DateiSicherheit::Verfahren::aes128:
        return QStringLiteral("AES-128");
    case DateiSicherheit::Verfahren::aes256:
        break;
    }
    return QStringLiteral("AES-256");
}

}  // namespace velmor::verschluesselung
