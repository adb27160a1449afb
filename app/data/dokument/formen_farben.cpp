// Colour operators of form content streams rewritten in place.
#include "data/dokument/formen_farben.h"

#include "data/pdf/inhalt_strom.h"
#include "data/pdf/pdf_nachtrag_bearbeiten.h"
#include "data/pdf/pdf_objekte.h"
#include "kern/fehler.h"

#include <QImage>
#include <QList>
#include <QSet>
#include <algorithm>
#include <array>
#include <cmath>

namespace velmor::formen_farben {

namespace {

bool leer(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }

bool trenner(char c) {
    return leer(c) || c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
           c == '/' || c == '%';
}

int kanal(double wert) { return std::clamp(int(std::lround(wert * 255.0)), 0, 255); }

QByteArray anteil(int k) { return pdf_objekte::_zahlText(std::round(k / 255.0 * 10000.0) / 10000.0); }

// The operator that sets the mapped colour: grey when its channels agree.
QByteArray farbOperator(quint32 farbe, bool kontur) {
    const int r = int(farbe >> 16 & 0xFF), g = int(farbe >> 8 & 0xFF), b = int(farbe & 0xFF);
    if (r == g && g == b)
        return anteil(r) + (kontur ? " G" : " g");
    return anteil(r) + ' ' + anteil(g) + ' ' + anteil(b) + (kontur ? " RG" : " rg");
}

// The space a device or calibrated colour space name stands for inline.
std::optional<int> geraeteRaum(QByteArrayView name) {
    if (name == "/DeviceGray" || name == "/G" || name == "/CalGray")
        return 1;
    if (name == "/DeviceRGB" || name == "/RGB" || name == "/CalRGB")
        return 3;
    if (name == "/DeviceCMYK" || name == "/CMYK")
        return 4;
    return std::nullopt;
}

// Components 0..1 as RGB channels 0..255, the CMYK ones by the naive
// complement every reader falls back on.
std::optional<std::array<int, 3>> alsRgb(const QList<double>& k) {
    switch (k.size()) {
    case 1:
        return std::array<int, 3>{kanal(k[0]), kanal(k[0]), kanal(k[0])};
    case 3:
        return std::array<int, 3>{kanal(k[0]), kanal(k[1]), kanal(k[2])};
    case 4: {
        const double schwarz = 1.0 - std::clamp(k[3], 0.0, 1.0);
        return std::array<int, 3>{kanal((1.0 - std::clamp(k[0], 0.0, 1.0)) * schwarz),
                                  kanal((1.0 - std::clamp(k[1], 0.0, 1.0)) * schwarz),
                                  kanal((1.0 - std::clamp(k[2], 0.0, 1.0)) * schwarz)};
    }
    default:
        return std::nullopt;
    }
}

struct Token {
    qsizetype start = 0, ende = 0;
};

// Nesting of q/Q the rewriter follows, and of forms inside forms it
// descends into; anything deeper is left.
constexpr int maxTiefe = 4096;
constexpr int maxFormTiefe = 64;
constexpr qsizetype maxFormen = 100000;

}  // namespace

std::optional<InhaltErgebnis> inhaltUmfaerben(QByteArrayView inhalt, const Farbraeume& raeume, const Abbildung& farbe,
                                               Bilder bilder) {
    InhaltErgebnis ergebnis;
    QByteArray& aus = ergebnis.inhalt;
    aus.reserve(inhalt.size() + 64);
    qsizetype kopiertBis = 0;
    const auto ersetzen = [&](qsizetype von, qsizetype bis, const QByteArray& text) {
        aus += inhalt.sliced(kopiertBis, von - kopiertBis);
        aus += text;
        kopiertBis = bis;
    };
    // Components of the space of fill [0] and stroke [1] as the original
    // stream set them, saved with q and restored with Q.
    struct Stand {
        int raum[2] = {1, 1};
    };
    QList<Stand> staende{Stand{}};
    // The operands since the last operator (the last few are enough: no
    // colour operator takes more than four numbers and a name).
    constexpr int fenster = 6;
    Token operanden[fenster];
    int anzahl = 0;
    // Where the operands since the last operator begin.
    qsizetype operandenAb = 0;
    const auto operand = [&](int vonHinten) -> QByteArrayView {
        const Token& t = operanden[(anzahl - 1 - vonHinten) % fenster];
        return inhalt.sliced(t.start, t.ende - t.start);
    };
    const auto zahlen = [&](int n) -> std::optional<QList<double>> {
        if (anzahl < n)
            return std::nullopt;
        QList<double> werte;
        for (int i = n - 1; i >= 0; --i) {
            bool ok = false;
            const double w = operand(i).toDouble(&ok);
            if (!ok || !std::isfinite(w))
                return std::nullopt;
            werte.append(w);
        }
        return werte;
    };
    const qsizetype n = inhalt.size();
    qsizetype i = 0;
    while (i < n) {
        const char c = inhalt[i];
        if (leer(c)) {
            ++i;
            continue;
        }
        if (c == '%') {
            while (i < n && inhalt[i] != '\n' && inhalt[i] != '\r')
                ++i;
            continue;
        }
        Token t{i, i + 1};
        bool istOperator = false;
        if (c == '(' || (c == '<' && (i + 1 >= n || inhalt[i + 1] != '<'))) {
            t.ende = pdf_nachtrag::stringTokenEnde(inhalt, i);
        } else if (c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == ')') {
            // Dictionaries and arrays are operands of operators that set no
            // colour: their parts are read as operands and forgotten.
            t.ende = (c == '<' || c == '>') && i + 1 < n && inhalt[i + 1] == c ? i + 2 : i + 1;
        } else if (c == '/') {
            while (t.ende < n && !trenner(inhalt[t.ende]))
                ++t.ende;
        } else {
            while (t.ende < n && !trenner(inhalt[t.ende]))
                ++t.ende;
            const char z = inhalt[i];
            istOperator = !((z >= '0' && z <= '9') || z == '-' || z == '+' || z == '.');
        }
        if (!istOperator) {
            if (anzahl == 0)
                operandenAb = t.start;
            operanden[anzahl % fenster] = t;
            ++anzahl;
            i = t.ende;
            continue;
        }
        const QByteArrayView op = inhalt.sliced(t.start, t.ende - t.start);
        Stand& stand = staende.last();
        const bool kontur = op.size() > 0 && op[0] >= 'A' && op[0] <= 'Z';
        const auto setzen = [&](const QList<double>& komponenten, qsizetype von) -> bool {
            const std::optional<std::array<int, 3>> rgb = alsRgb(komponenten);
            if (!rgb)
                return false;
            const quint32 neu = farbe((*rgb)[0], (*rgb)[1], (*rgb)[2]) & 0xFFFFFF;
            const quint32 alt = quint32((*rgb)[0]) << 16 | quint32((*rgb)[1]) << 8 | quint32((*rgb)[2]);
            // A colour that stays (black under greyscale) keeps its bytes,
            // unless the operator named a space that is gone now.
            const bool geraet = op == "g" || op == "G" || op == "rg" || op == "RG";
            if (neu != alt || !geraet)
                ersetzen(von, t.ende, farbOperator(neu, kontur));
            return true;
        };
        bool ok = true;
        if (op == "q") {
            if (staende.size() >= maxTiefe)
                return std::nullopt;
            staende.append(stand);
        } else if (op == "Q") {
            if (staende.size() > 1)
                staende.removeLast();
        } else if (op == "g" || op == "G" || op == "rg" || op == "RG" || op == "k" || op == "K") {
            const int komponenten = op.size() == 1 ? (op == "g" || op == "G" ? 1 : 4) : 3;
            const std::optional<QList<double>> werte = zahlen(komponenten);
            ok = werte && setzen(*werte, operanden[(anzahl - komponenten) % fenster].start);
            stand.raum[kontur] = komponenten;
        } else if (op == "cs" || op == "CS") {
            if (anzahl < 1 || operand(0).isEmpty() || operand(0)[0] != '/')
                return std::nullopt;
            const QByteArray name = operand(0).toByteArray();
            const std::optional<int> raum = raeume.contains(name) ? std::optional<int>(raeume.value(name))
                                                                  : geraeteRaum(name);
            if (!raum)
                return std::nullopt;
            stand.raum[kontur] = *raum;
            // The space's initial colour is black in each of these spaces.
            QList<double> schwarz(*raum, 0.0);
            if (*raum == 4)
                schwarz[3] = 1.0;
            ok = setzen(schwarz, operanden[(anzahl - 1) % fenster].start);
        } else if (op == "sc" || op == "scn" || op == "SC" || op == "SCN") {
            const int komponenten = stand.raum[kontur];
            const std::optional<QList<double>> werte = zahlen(komponenten);
            // A trailing name is a pattern: its colours are not this stream's.
            ok = werte && !(anzahl > komponenten && operand(0).startsWith('/')) &&
                 setzen(*werte, operanden[(anzahl - komponenten) % fenster].start);
        } else if (op == "Do") {
            if (anzahl >= 1 && operand(0).startsWith('/') && ergebnis.gezeichnet.size() < 4096)
                ++ergebnis.gezeichnet[operand(0).toByteArray()];
        } else if (op == "BI") {
            // Inline image: its dictionary up to ID, then data to an "EI"
            // standing alone.
            qsizetype id = t.ende;
            QByteArray raum;
            bool maske = false;
            QByteArray vorher;
            while (true) {
                while (id < n && leer(inhalt[id]))
                    ++id;
                if (id >= n)
                    return std::nullopt;
                qsizetype ende = id + 1;
                if (inhalt[id] == '(' || (inhalt[id] == '<' && (id + 1 >= n || inhalt[id + 1] != '<')))
                    ende = pdf_nachtrag::stringTokenEnde(inhalt, id);
                else if (inhalt[id] == '[' || inhalt[id] == ']' || inhalt[id] == '<' || inhalt[id] == '>')
                    ende = id + 1;
                else
                    while (ende < n && !trenner(inhalt[ende]))
                        ++ende;
                const QByteArray wort = inhalt.sliced(id, ende - id).toByteArray();
                if (wort == "ID")
                    break;
                if ((vorher == "/CS" || vorher == "/ColorSpace") && raum.isEmpty())
                    raum = wort == "[" ? QByteArray("[") : wort;
                if ((vorher == "/IM" || vorher == "/ImageMask") && wort == "true")
                    maske = true;
                vorher = wort;
                id = ende;
            }
            qsizetype ei = id + 3;
            while (true) {
                ei = inhalt.indexOf("EI", ei);
                if (ei < 0)
                    return std::nullopt;
                if (leer(inhalt[ei - 1]) && (ei + 2 >= n || trenner(inhalt[ei + 2])))
                    break;
                ei += 2;
            }
            const bool grau = maske || raum.isEmpty() || geraeteRaum(raum) == 1 || raeume.value(raum) == 1;
            if (bilder == Bilder::alle ? !maske : (bilder == Bilder::bunte && !grau))
                ++ergebnis.bilderUebrig;
            t.ende = ei + 2;
        }
        if (!ok)
            return std::nullopt;
        anzahl = 0;
        i = t.ende;
    }
    aus += inhalt.sliced(kopiertBis);
    // Nothing after the last operator was replaced: the open operands end
    // the output as they ended the input.
    if (anzahl > 0)
        ergebnis.offen = n - operandenAb;
    return ergebnis;
}

namespace {

// Reads forms from the file and collects the rewritten ones.
class FormGang {
public:
    FormGang(const PdfRoh& roh, const Abbildung& farbe, Bilder bilder)
        : _roh(roh), _objekte(PdfObjekte::text(roh.daten())), _aenderungen(roh), _farbe(farbe), _bilder(bilder) {}

    FormErgebnis laufen(const QList<int>& ganzeSeiten) {
        const QList<qint64> seiten = pdf_nachtrag::seitenObjekte(_roh);
        for (const qint64 seite : seiten)
            formenIn(ressourcenVon(seite), false, 0);
        for (const int index : ganzeSeiten)
            if (index >= 0 && index < seiten.size())
                seiteUmschreiben(seiten[index]);
        return {_aenderungen.nachtrag(), _uebersprungen, _ersetzteBilder};
    }

private:
    // The page's resources, which may stand on an ancestor of the page.
    std::shared_ptr<const PdfDict> ressourcenVon(qint64 seite) const {
        std::shared_ptr<const PdfDict> knoten = _objekte.dict(PdfVerweis{seite});
        for (int tiefe = 0; knoten && tiefe < 32; ++tiefe) {
            if (const PdfWert* r = knoten->wert("/Resources"))
                return _objekte.dict(*r);
            const PdfWert* eltern = knoten->wert("/Parent");
            knoten = eltern ? _objekte.dict(*eltern) : nullptr;
        }
        return nullptr;
    }

    // Every content stream of the page, and every form it draws.
    void seiteUmschreiben(qint64 seite) {
        const std::shared_ptr<const PdfDict> d = _objekte.dict(PdfVerweis{seite});
        if (!d || !d->wert("/Contents"))
            return;
        const QList<qint64> stroeme = inhalt_strom::seitenStroeme(_objekte, seite);
        const std::shared_ptr<const PdfDict> ressourcen = ressourcenVon(seite);
        // The streams are one content: operands a stream leaves open move to
        // the start of the next one, and the streams they join are written
        // together or not at all. A stream shared with a page done before,
        // or not readable, is left and joins nothing.
        struct Teil {
            qint64 nummer = 0;
            std::optional<QByteArray> original;
            std::optional<InhaltErgebnis> neu;
        };
        QList<Teil> teile;
        for (const qint64 strom : std::as_const(stroeme)) {
            if (_umgeschrieben.contains(strom))
                continue;
            _umgeschrieben.insert(strom);
            Teil teil{strom, lesen(strom, qint64(64) << 20), {}};
            if (!teil.original)
                ++_uebersprungen;
            teile.append(std::move(teil));
        }
        QByteArray uebertrag;
        qsizetype laufAb = 0;
        for (qsizetype k = 0; k < teile.size(); ++k) {
            Teil& teil = teile[k];
            if (!teil.original) {
                laufAb = k + 1;
                continue;
            }
            teil.neu = inhaltUmfaerben(uebertrag.isEmpty() ? *teil.original : uebertrag + '\n' + *teil.original,
                                       raeume(ressourcen), _farbe, _bilder);
            uebertrag.clear();
            if (!teil.neu) {
                for (qsizetype j = laufAb; j < k; ++j)
                    teile[j].neu.reset();
                laufAb = k + 1;
                continue;
            }
            if (teil.neu->offen > 0 && k + 1 < teile.size() && teile[k + 1].original) {
                uebertrag = teil.neu->inhalt.right(teil.neu->offen);
                teil.neu->inhalt.chop(teil.neu->offen);
            } else {
                laufAb = k + 1;
            }
        }
        QHash<QByteArray, int> gezeichnet;
        for (Teil& teil : teile) {
            if (!teil.original)
                continue;
            const QHash<QByteArray, int> hier = ablegen(teil.nummer, *teil.original, std::move(teil.neu));
            for (auto it = hier.cbegin(); it != hier.cend(); ++it)
                gezeichnet[it.key()] += it.value();
        }
        formenIn(ressourcen, true, 0);
        bilderIn(ressourcen, gezeichnet);
    }

    // A stream's data within what the pass may inflate in all, so that a
    // file of many small streams that inflate hugely stays bounded; none
    // past that, which counts the stream as not rewritten.
    std::optional<QByteArray> lesen(qint64 nummer, qint64 max) {
        if (_budget <= 0)
            return std::nullopt;
        std::optional<QByteArray> daten = _objekte.stromDaten(nummer, std::min(max, _budget));
        _budget -= daten ? std::max<qint64>(daten->size(), 1) : 1;
        return daten;
    }

    // Whether the form (or one inside it) holds text; rewrites it when it
    // does or when it lies inside one that does (`unterText`).
    bool form(qint64 nummer, bool unterText, int tiefe) {
        if (tiefe > maxFormTiefe || _besucht.size() > maxFormen)
            return false;
        const bool erstesMal = !_besucht.contains(nummer);
        if (!erstesMal && (_umgeschrieben.contains(nummer) || !(_besucht.value(nummer) || unterText)))
            return _besucht.value(nummer);
        // Marked before descending, so that a cycle of forms ends here.
        _besucht.insert(nummer, false);
        const std::optional<PdfWert> wert = _objekte.objekt(nummer);
        const std::shared_ptr<const PdfDict> d = wert ? wert->dict() : nullptr;
        const PdfWert* art = d ? d->wert("/Subtype") : nullptr;
        if (!art || !art->istName("/Form") || !_objekte.istStrom(nummer))
            return false;
        const std::optional<QByteArray> daten = lesen(nummer, qint64(64) << 20);
        const PdfWert* r = d->wert("/Resources");
        const std::shared_ptr<const PdfDict> ressourcen = r ? _objekte.dict(*r) : nullptr;
        if (!daten) {
            // A form that cannot be read is counted: it may hold text.
            ++_uebersprungen;
            _umgeschrieben.insert(nummer);
            _besucht.insert(nummer, true);
            return true;
        }
        const bool eigenerText = haeltText(*daten);
        bool text = formenIn(ressourcen, unterText || eigenerText, tiefe + 1) || eigenerText;
        // Text found only further in: the forms beside it are packed as
        // well and need their colours here.
        if (text && !(unterText || eigenerText))
            formenIn(ressourcen, true, tiefe + 1);
        _besucht.insert(nummer, text);
        if (text || unterText) {
            _umgeschrieben.insert(nummer);
            bilderIn(ressourcen, umschreiben(nummer, *daten, ressourcen));
        }
        return text;
    }

    // The images a rewritten stream draws (name → how often): the engine's
    // conversion of them never reaches the file, as the stream is written
    // as it was read. Each is converted once and counted per placement.
    void bilderIn(const std::shared_ptr<const PdfDict>& ressourcen, const QHash<QByteArray, int>& gezeichnet) {
        const PdfWert* x = ressourcen ? ressourcen->wert("/XObject") : nullptr;
        const std::shared_ptr<const PdfDict> xobjekte = x ? _objekte.dict(*x) : nullptr;
        if (!xobjekte || _bilder == Bilder::keine)
            return;
        for (const auto& [name, wert] : *xobjekte) {
            const std::optional<PdfVerweis> v = wert.verweis();
            const int mal = gezeichnet.value(name);
            if (!v || mal == 0)
                continue;
            if (!_bildErgebnis.contains(v->nummer)) {
                const std::shared_ptr<const PdfDict> d = _objekte.dict(wert);
                const PdfWert* art = d ? d->wert("/Subtype") : nullptr;
                _bildErgebnis.insert(v->nummer,
                                     art && art->istName("/Image") ? bild(v->nummer, *d) : std::optional<bool>());
            }
            if (const std::optional<bool> ersetzt = _bildErgebnis.value(v->nummer))
                (*ersetzt ? _ersetzteBilder : _uebersprungen) += mal;
        }
    }

    // One image XObject with 8-bit grey, RGB or CMYK samples, stored raw,
    // with Flate (no predictor) or as JPEG, written anew with mapped
    // pixels. True when replaced; false when it shows colour and stays
    // (masked images, as the engine keeps them; other encodings); none
    // when there is nothing to do.
    std::optional<bool> bild(qint64 nummer, const PdfDict& d) {
        const PdfWert* maske = d.wert("/ImageMask");
        if (maske && maske->wahrheitswert().value_or(false))
            return std::nullopt;
        const PdfWert* raumWert = d.wert("/ColorSpace");
        std::optional<int> komponenten;
        if (const std::optional<PdfWert> raum = raumWert ? _objekte.aufloesen(*raumWert) : std::nullopt) {
            if (const PdfNameWert* n = raum->name())
                komponenten = geraeteRaum(n->name);
            else if (const std::shared_ptr<const PdfListe> l = raum->liste(); l && !l->isEmpty()) {
                if (l->first().istName("/CalGray") || l->first().istName("/CalRGB"))
                    komponenten = l->first().istName("/CalGray") ? 1 : 3;
                else if (l->size() >= 2 && l->first().istName("/ICCBased"))
                    if (const std::shared_ptr<const PdfDict> profil = _objekte.dict(l->at(1)))
                        if (const PdfWert* k = profil->wert("/N"))
                            komponenten = int(k->ganzzahl().value_or(0));
            }
        }
        const bool grauRegel = _bilder == Bilder::bunte;
        if (grauRegel && komponenten == 1)
            return std::nullopt;
        const auto zahl = [&](const char* schluessel) {
            const PdfWert* w = d.wert(schluessel);
            return w ? _objekte.zahl(*w).value_or(0) : 0.0;
        };
        const qint64 w = qint64(zahl("/Width")), h = qint64(zahl("/Height"));
        const PdfWert* filter = d.wert("/Filter");
        const bool jpeg = filter && filter->istName("/DCTDecode");
        const bool lesbar = (!filter || filter->istName("/FlateDecode") || jpeg) && !d.wert("/DecodeParms") &&
                            !d.wert("/Decode") &&
                            zahl("/BitsPerComponent") == 8 && komponenten &&
                            (*komponenten == 1 || *komponenten == 3 || (*komponenten == 4 && !jpeg)) && w > 0 &&
                            h > 0 && w * h <= 40'000'000;
        if (!lesbar)
            return false;
        // Samples as RGB, three bytes a pixel.
        QByteArray rgb;
        if (jpeg) {
            const auto bereich = _objekte.stromBereich(nummer);
            QImage b = bereich ? QImage::fromData(QByteArrayView(_roh.daten()).sliced(
                                     bereich->first, bereich->second - bereich->first))
                               : QImage();
            if (b.isNull() || b.width() != w || b.height() != h)
                return false;
            b = b.convertToFormat(QImage::Format_RGB888);
            rgb.reserve(w * h * 3);
            for (int y = 0; y < h; ++y)
                rgb.append(reinterpret_cast<const char*>(b.constScanLine(y)), w * 3);
        } else {
            const std::optional<QByteArray> roh = lesen(nummer, w * h * *komponenten + 1);
            if (!roh || roh->size() < w * h * *komponenten)
                return false;
            rgb.resize(w * h * 3);
            const auto* q = reinterpret_cast<const uchar*>(roh->constData());
            auto* z = reinterpret_cast<uchar*>(rgb.data());
            for (qint64 i = 0; i < w * h; ++i, q += *komponenten, z += 3) {
                if (*komponenten == 1) {
                    z[0] = z[1] = z[2] = q[0];
                } else if (*komponenten == 3) {
                    z[0] = q[0], z[1] = q[1], z[2] = q[2];
                } else {
                    const int k = 255 - q[3];
                    z[0] = uchar((255 - q[0]) * k / 255), z[1] = uchar((255 - q[1]) * k / 255),
                    z[2] = uchar((255 - q[2]) * k / 255);
                }
            }
        }
        const auto* p = reinterpret_cast<const uchar*>(rgb.constData());
        bool bunt = false;
        for (qint64 i = 0; i < w * h && !bunt; ++i)
            bunt = p[3 * i] != p[3 * i + 1] || p[3 * i + 1] != p[3 * i + 2];
        if (grauRegel && !bunt)
            return std::nullopt;
        // A masked image stays as the engine keeps it: in colour, counted.
        if (d.wert("/SMask") || d.wert("/Mask"))
            return false;
        QHash<quint32, quint32> zwischen;
        QByteArray aus(grauRegel ? w * h : w * h * 3, Qt::Uninitialized);
        auto* z = reinterpret_cast<uchar*>(aus.data());
        for (qint64 i = 0; i < w * h; ++i, p += 3) {
            const quint32 alt = quint32(p[0]) << 16 | quint32(p[1]) << 8 | p[2];
            auto it = zwischen.constFind(alt);
            if (it == zwischen.cend())
                it = zwischen.insert(alt, _farbe(p[0], p[1], p[2]));
            if (grauRegel) {
                *z++ = uchar(it.value() & 0xFF);
            } else {
                *z++ = uchar(it.value() >> 16), *z++ = uchar(it.value() >> 8), *z++ = uchar(it.value());
            }
        }
        std::optional<QByteArray> rest = _roh.dict(nummer);
        for (const char* schluessel : {"/Filter", "/DecodeParms", "/Length", "/ColorSpace", "/BitsPerComponent"})
            rest = rest ? pdf_nachtrag::ohneSchluessel(*rest, schluessel) : std::nullopt;
        if (!rest)
            return false;
        const QByteArray gepackt = qCompress(aus, 6).mid(4);
        _aenderungen.setzen(nummer, pdf_nachtrag::mitEintraegen(
                                        *rest, QByteArray(grauRegel ? "/ColorSpace /DeviceGray" : "/ColorSpace /DeviceRGB") +
                                                   " /BitsPerComponent 8 /Filter /FlateDecode /Length " +
                                                   QByteArray::number(gepackt.size())) +
                                        "\nstream\n" + gepackt + "\nendstream");
        return true;
    }

    static bool haeltText(const QByteArray& daten) {
        for (qsizetype p = 0; (p = daten.indexOf("BT", p)) >= 0; p += 2)
            if ((p == 0 || trenner(daten[p - 1])) && (p + 2 >= daten.size() || trenner(daten[p + 2])))
                return true;
        return false;
    }

    // The forms among the resources' XObjects; whether any holds text.
    bool formenIn(const std::shared_ptr<const PdfDict>& ressourcen, bool unterText, int tiefe) {
        const PdfWert* x = ressourcen ? ressourcen->wert("/XObject") : nullptr;
        const std::shared_ptr<const PdfDict> xobjekte = x ? _objekte.dict(*x) : nullptr;
        bool text = false;
        if (!xobjekte)
            return false;
        for (const auto& [name, wert] : *xobjekte)
            if (const std::optional<PdfVerweis> v = wert.verweis())
                text = form(v->nummer, unterText, tiefe) || text;
        return text;
    }

    Farbraeume raeume(const std::shared_ptr<const PdfDict>& ressourcen) const {
        Farbraeume raeume;
        const PdfWert* c = ressourcen ? ressourcen->wert("/ColorSpace") : nullptr;
        const std::shared_ptr<const PdfDict> liste = c ? _objekte.dict(*c) : nullptr;
        if (!liste)
            return raeume;
        for (const auto& [name, wert] : *liste) {
            const std::optional<PdfWert> w = _objekte.aufloesen(wert);
            if (!w)
                continue;
            if (const PdfNameWert* nw = w->name()) {
                if (const std::optional<int> k = geraeteRaum(nw->name))
                    raeume.insert(name, *k);
                continue;
            }
            const std::shared_ptr<const PdfListe> teile = w->liste();
            if (!teile || teile->isEmpty() || !teile->first().name())
                continue;
            const QByteArray& art = teile->first().name()->name;
            if ((art == "/CalRGB" || art == "/CalGray") && teile->size() >= 1) {
                raeume.insert(name, art == "/CalRGB" ? 3 : 1);
            } else if (art == "/ICCBased" && teile->size() >= 2) {
                const std::shared_ptr<const PdfDict> profil = _objekte.dict(teile->at(1));
                const PdfWert* komponenten = profil ? profil->wert("/N") : nullptr;
                const std::optional<qint64> k = komponenten ? komponenten->ganzzahl() : std::nullopt;
                if (k && (*k == 1 || *k == 3 || *k == 4))
                    raeume.insert(name, int(*k));
            }
        }
        return raeume;
    }

    // Rewrites one content stream; the XObjects it draws, by name.
    QHash<QByteArray, int> umschreiben(qint64 nummer, const QByteArray& daten,
                                       const std::shared_ptr<const PdfDict>& ressourcen) {
        return ablegen(nummer, daten, inhaltUmfaerben(daten, raeume(ressourcen), _farbe, _bilder));
    }

    // Stores the rewritten stream when it differs from the file's `daten`;
    // none counts the stream as not rewritten.
    QHash<QByteArray, int> ablegen(qint64 nummer, const QByteArray& daten, std::optional<InhaltErgebnis> neu) {
        const std::optional<QByteArray> dict = _roh.dict(nummer);
        std::optional<QByteArray> rest = dict;
        for (const char* schluessel : {"/Filter", "/DecodeParms", "/Length"})
            rest = rest ? pdf_nachtrag::ohneSchluessel(*rest, schluessel) : std::nullopt;
        if (!neu || !rest) {
            ++_uebersprungen;
            return {};
        }
        _uebersprungen += neu->bilderUebrig;
        if (neu->inhalt == daten)
            return neu->gezeichnet;
        const QByteArray gepackt = qCompress(neu->inhalt, 6).mid(4);
        _aenderungen.setzen(nummer, pdf_nachtrag::mitEintraegen(*rest, "/Filter /FlateDecode /Length " +
                                                                           QByteArray::number(gepackt.size())) +
                                        "\nstream\n" + gepackt + "\nendstream");
        return neu->gezeichnet;
    }

    const PdfRoh& _roh;
    PdfObjekte _objekte;
    PdfAenderungen _aenderungen;
    const Abbildung& _farbe;
    Bilder _bilder;
    // Form to whether it holds text, and the forms done.
    QHash<qint64, bool> _besucht;
    QSet<qint64> _umgeschrieben;
    // Image to its outcome: replaced, left, nothing to do.
    QHash<qint64, std::optional<bool>> _bildErgebnis;
    int _uebersprungen = 0;
    int _ersetzteBilder = 0;
    qint64 _budget = qint64(512) << 20;
};

}  // namespace

FormErgebnis formenUmfaerben(const PdfRoh& roh, const Abbildung& farbe, Bilder bilder, const QList<int>& seiten) {
    return FormGang(roh, farbe, bilder).laufen(seiten);
}

}  // namespace velmor::formen_farben
