// The appearances of the system's own annotations as plain geometry: the
// content streams of the drawn kinds and the page objects of the text,
// stamp, box, measurement and image kinds. No engine call happens here.

#include "data/engine/anmerkungen_schreiben_erscheinung.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace velmor::anmerkungen_schreiben {

namespace {

// Bézier factor of a quarter circle; the same rounded value everywhere, so
// that screen and file agree.
constexpr double kreisFaktor = 0.5523;

// Decimal text of |wert| rounded to two decimals, ties away from zero
// decided on the exact binary value.
QString zweiStellen(double wert) {
    const double betrag = std::fabs(wert);
    long long hundertstel = 0;
    const double skaliert = betrag * 100;
    const double bruch = skaliert - std::floor(skaliert);
    if (skaliert < 1e15 && std::fabs(bruch - 0.5) > 1e-6) {
        hundertstel = std::llround(skaliert);
    } else {
        // Near a tie, or too large for the quick path: round the exact
        // decimal expansion, which glibc prints digit for digit.
        char puffer[400];
        std::snprintf(puffer, sizeof puffer, "%.60f", betrag);
        QByteArray text(puffer);
        const qsizetype punkt = text.indexOf('.');
        QByteArray ganz = text.left(punkt);
        QByteArray nach = text.mid(punkt + 1);
        const QByteArray zwei = nach.left(2);
        // A third digit of 5 or more rounds up: an exact tie goes away from
        // zero, and anything above a tie goes up anyway.
        const bool auf = nach.size() > 2 && nach[2] >= '5';
        QByteArray summe = ganz + zwei;
        if (auf) {
            qsizetype i = summe.size() - 1;
            while (i >= 0 && summe[i] == '9')
                summe[i--] = '0';
            if (i < 0)
                summe.prepend('1');
            else
                summe[i] = char(summe[i] + 1);
        }
        const QByteArray ganzTeil = summe.left(summe.size() - 2);
        QByteArray bruchTeil = summe.right(2);
        while (bruchTeil.endsWith('0'))
            bruchTeil.chop(1);
        QString ergebnis = QString::fromLatin1(ganzTeil.isEmpty() ? QByteArray("0") : ganzTeil);
        if (!bruchTeil.isEmpty())
            ergebnis += QLatin1Char('.') + QString::fromLatin1(bruchTeil);
        return ergebnis;
    }
    const long long ganz = hundertstel / 100;
    const int rest = int(hundertstel % 100);
    QString ergebnis = QString::number(ganz);
    if (rest != 0) {
        ergebnis += QLatin1Char('.') + QString::number(rest / 10);
        if (rest % 10 != 0)
            ergebnis += QString::number(rest % 10);
    }
    return ergebnis;
}

// The token text builder of one appearance stream.
class Strom {
public:
    Strom& operator<<(const char* token) {
        trennen();
        _text += QLatin1String(token);
        return *this;
    }
    Strom& operator<<(double zahl) {
        trennen();
        _text += _z(zahl);
        return *this;
    }
    Strom& operator<<(const PdfPunkt& p) { return *this << p.x << p.y; }
    // The three channels of an ARGB colour, each / 255.
    Strom& farbe(quint32 argb) {
        return *this << ((argb >> 16) & 0xFF) / 255.0 << ((argb >> 8) & 0xFF) / 255.0 << (argb & 0xFF) / 255.0;
    }
    QString text() const { return _text; }

private:
    void trennen() {
        if (!_text.isEmpty())
            _text += QLatin1Char(' ');
    }
    QString _text;
};

// m, l …, a dot for a single point (a round cap then shows it), S.
void strich(Strom& s, const QList<PdfPunkt>& punkte) {
    if (punkte.isEmpty())
        return;
    s << punkte.first() << "m";
    for (qsizetype i = 1; i < punkte.size(); ++i)
        s << punkte[i] << "l";
    if (punkte.size() == 1)
        s << PdfPunkt{punkte.first().x + 0.01, punkte.first().y} << "l";
    s << "S";
}

void ellipse(Strom& s, const PdfRechteck& r) {
    const double cx = (r.links + r.rechts) / 2, cy = (r.unten + r.oben) / 2;
    const double rx = (r.rechts - r.links) / 2, ry = (r.oben - r.unten) / 2;
    const double k = kreisFaktor;
    s << cx + rx << cy << "m";
    s << cx + rx << cy + k * ry << cx + k * rx << cy + ry << cx << cy + ry << "c";
    s << cx - k * rx << cy + ry << cx - rx << cy + k * ry << cx - rx << cy << "c";
    s << cx - rx << cy - k * ry << cx - k * rx << cy - ry << cx << cy - ry << "c";
    s << cx + k * rx << cy - ry << cx + rx << cy - k * ry << cx + rx << cy << "c";
}

// A point of an icon: the offset from (X, B).
PdfPunkt ab(const PdfPunkt& basis, double dx, double dy) { return {basis.x + dx, basis.y + dy}; }

// The pale square behind the attachment and sound icons.
void symbolFeld(Strom& s, const PdfPunkt& basis) {
    s << "1 1 0.85 rg 0.35 0.35 0.35 RG 0.8 w" << ab(basis, 0.5, 0.5) << "19 19 re B";
}

void symbol(Strom& s, const Anmerkung& a) {
    const PdfPunkt oben = a.punkte.isEmpty() ? PdfPunkt{} : a.punkte.first();
    const PdfPunkt basis{oben.x, oben.y - 20};
    switch (a.art) {
    case AnmerkungsArt::notiz:
        s.farbe(a.farbe) << "rg 0.45 0.36 0 RG 1 w" << ab(basis, 0.5, 0.5) << "19 19 re B 1.2 w";
        for (const auto& [y, ende] : {std::pair{6.0, 16.0}, {10.0, 16.0}, {14.0, 12.0}})
            s << PdfPunkt{oben.x + 4, oben.y - y} << "m" << PdfPunkt{oben.x + ende, oben.y - y} << "l";
        s << "S";
        break;
    case AnmerkungsArt::anhang:
        symbolFeld(s, basis);
        s.farbe(a.farbe) << "RG 1.3 w 1 J 1 j";
        s << ab(basis, 12, 5) << "m" << ab(basis, 12, 15.6) << "l";
        s << ab(basis, 10, 17.6) << ab(basis, 6.4, 17.6) << ab(basis, 6.4, 15) << "c";
        s << ab(basis, 6.4, 6) << "l";
        s << ab(basis, 6.4, 3.6) << ab(basis, 9.6, 3.6) << ab(basis, 9.6, 6) << "c";
        s << ab(basis, 9.6, 13) << "l S";
        break;
    case AnmerkungsArt::ton:
        symbolFeld(s, basis);
        s.farbe(a.farbe) << "rg";
        s << ab(basis, 3.6, 7.6) << "m" << ab(basis, 6.4, 7.6) << "l" << ab(basis, 10.4, 4) << "l"
          << ab(basis, 10.4, 16) << "l" << ab(basis, 6.4, 12.4) << "l" << ab(basis, 3.6, 12.4) << "l h f";
        s.farbe(a.farbe) << "RG 1.1 w 1 J";
        s << ab(basis, 12.4, 7.6) << "m" << ab(basis, 13.6, 8.8) << ab(basis, 13.6, 11.2) << ab(basis, 12.4, 12.4)
          << "c S";
        s << ab(basis, 14, 5.6) << "m" << ab(basis, 16.4, 8) << ab(basis, 16.4, 12) << ab(basis, 14, 14.4) << "c S";
        break;
    default:
        break;
    }
}

// ---- Page objects ---------------------------------------------------------------

PfadSchritt bewegen(const PdfPunkt& p) { return {PfadSchritt::bewegen, p}; }
PfadSchritt linie(const PdfPunkt& p) { return {PfadSchritt::linie, p}; }
PfadSchritt kurve(const PdfPunkt& a, const PdfPunkt& b, const PdfPunkt& c) { return {PfadSchritt::kurve, a, b, c}; }
PfadSchritt schliessen() { return {PfadSchritt::schliessen}; }

// One stroked path through several polylines.
ErscheinungsPfad linienPfad(const QList<Linienzug>& zuege, quint32 farbe, double breite) {
    ErscheinungsPfad pfad;
    pfad.start = zuege.first().first();
    for (const Linienzug& zug : zuege) {
        if (zug.isEmpty())
            continue;
        pfad.schritte << bewegen(zug.first());
        for (qsizetype i = 1; i < zug.size(); ++i)
            pfad.schritte << linie(zug[i]);
    }
    pfad.kontur = farbe;
    pfad.breite = breite;
    pfad.verbindung = 1;
    return pfad;
}

ErscheinungsObjekt objekt(ErscheinungsPfad pfad) { return {std::move(pfad), std::nullopt}; }
ErscheinungsObjekt objekt(ErscheinungsText text) { return {std::move(text), std::nullopt}; }

// A line of text `unter` below and `rechts` right of the anchor as the
// annotation is read: on a page shown turned, set upright for the reader
// and turned into page space about the anchor.
ErscheinungsObjekt gelesenerText(const Anmerkung& a, const PdfPunkt& anker, ErscheinungsText text, double rechts,
                                 double unter) {
    const int q = ((a.drehung % 4) + 4) % 4;
    if (q == 0) {
        text.position = {anker.x + rechts, anker.y - unter};
        return objekt(std::move(text));
    }
    text.position = {rechts, -unter};
    const auto [r, u] = anmerkung::leseAchsen(q);
    return {std::move(text), ErscheinungsMatrix{r.x, r.y, -u.x, -u.y, anker.x, anker.y}};
}

// Free text: one regular line per text line, the first baseline 0.9 s below
// the anchor, a leading of 1.2 s.
QList<ErscheinungsObjekt> freitext(const Anmerkung& a) {
    const PdfPunkt p = a.punkte.first();
    const double s = a.groesse;
    const quint32 farbe = _mitDeckkraft(a.farbe, a.deckkraft);
    QList<ErscheinungsObjekt> objekte;
    const QStringList zeilen = a.text.split(u'\n');
    for (qsizetype i = 0; i < zeilen.size(); ++i)
        objekte << gelesenerText(a, p, ErscheinungsText{zeilen[i], s, false, farbe, {}}, 0, (1.2 * double(i) + 0.9) * s);
    return objekte;
}

// Text box and callout: the pointer (when it leaves the box), the white box
// and the lines inside it.
QList<ErscheinungsObjekt> kasten(const Anmerkung& a) {
    const quint32 k = _mitDeckkraft(a.farbe, a.deckkraft);
    const quint32 alpha = k & 0xFF000000u;
    QList<ErscheinungsObjekt> objekte;
    const QList<Linienzug> pfeil = a.legendenPfeil();
    if (!pfeil.isEmpty())
        objekte << objekt(linienPfad(pfeil, k, a.breite));

    const PdfRechteck box = a.kastenRechteck();
    ErscheinungsPfad rahmen;
    rahmen.start = {box.links, box.unten};
    rahmen.rechteck = box;
    rahmen.fuellung = alpha | 0x00FFFFFFu;
    rahmen.fuellRegel = 2;
    rahmen.kontur = k;
    rahmen.breite = a.breite;
    objekte << objekt(rahmen);

    // The box starts at the first point, whichever corner that is in page
    // space.
    const double s = a.groesse;
    const QStringList zeilen = a.text.split(u'\n');
    for (qsizetype i = 0; i < zeilen.size(); ++i)
        objekte << gelesenerText(a, a.punkte.first(), ErscheinungsText{zeilen[i], s, false, k, {}}, 0.4 * s,
                                 0.4 * s + (1.2 * double(i) + 0.9) * s);
    return objekte;
}

// A stamp laid out upright around the origin, then turned by its quarter
// turns (counter-clockwise) and moved to the centre of its box.
QList<ErscheinungsObjekt> stempel(const Anmerkung& a) {
    const PdfRechteck box = a.rahmen();
    const PdfPunkt mitte = box.mitte();
    const int q = ((a.drehung % 4) + 4) % 4;
    const double w = box.rechts - box.links, h = box.oben - box.unten;
    const double breite = q % 2 ? h : w;
    const double hoehe = q % 2 ? w : h;
    const quint32 k = _mitDeckkraft(a.farbe, a.deckkraft);
    const auto [titel, zweite] = a.stempelZeilen();
    const double nT = double(titel.size()), nU = double(zweite.size());

    // The frame: a rounded rectangle on the inner edges of its line.
    const double rand = std::max(1.0, 0.06 * hoehe);
    const double m = breite / 2 - rand / 2, o = -breite / 2 + rand / 2;
    const double t = hoehe / 2 - rand / 2, l = -hoehe / 2 + rand / 2;
    const double v = std::min({0.15 * hoehe, (m - o) / 2, (t - l) / 2});
    const double c = kreisFaktor * v;
    ErscheinungsPfad rahmen;
    rahmen.start = {o + v, l};
    rahmen.schritte = {
        linie({m - v, l}),
        kurve({m - v + c, l}, {m, l + v - c}, {m, l + v}),
        linie({m, t - v}),
        kurve({m, t - v + c}, {m - v + c, t}, {m - v, t}),
        linie({o + v, t}),
        kurve({o + v - c, t}, {o, t - v + c}, {o, t - v}),
        linie({o, l + v}),
        kurve({o, l + v - c}, {o + v - c, l}, {o + v, l}),
        schliessen(),
    };
    rahmen.kontur = k;
    rahmen.breite = rand;

    // Both lines fitted and centred by fixed character widths: 0.68 of the
    // size for the bold title, 0.52 for the regular second line.
    const double frei = breite - 0.4 * hoehe;
    const bool mitZweiter = !zweite.isEmpty();
    const double g = std::min(mitZweiter ? 0.4 * hoehe : 0.5 * hoehe, frei / std::max(1.0, 0.68 * nT));
    const double titelY = mitZweiter ? 0.33 * hoehe - 0.8 * g : -0.36 * g;
    QList<ErscheinungsObjekt> objekte{objekt(rahmen),
                                      objekt(ErscheinungsText{titel, g, true, k, {-(0.68 * nT * g) / 2, titelY}})};
    if (mitZweiter) {
        const double groesse = std::min(0.18 * hoehe, frei / std::max(1.0, 0.52 * nU));
        objekte << objekt(ErscheinungsText{
            zweite, groesse, false, k, {-(0.52 * nU * groesse) / 2, hoehe / 2 - 0.66 * hoehe - 0.8 * groesse}});
    }
    // Exact values for the quarter turns, so that an upright stamp keeps
    // exact coordinates.
    const double cosPhi = q == 0 ? 1 : q == 2 ? -1 : 0;
    const double sinPhi = q == 1 ? 1 : q == 3 ? -1 : 0;
    const ErscheinungsMatrix drehung{cosPhi, sinPhi, -sinPhi, cosPhi, mitte.x, mitte.y};
    for (ErscheinungsObjekt& o : objekte)
        o.drehung = drehung;
    return objekte;
}

// The six measurement kinds: a filled area, the lines with ticks and arc,
// the count markers with their numbers, and the label.
QList<ErscheinungsObjekt> messung(const Anmerkung& a) {
    const quint32 farbe = a.farbe;
    QList<ErscheinungsObjekt> objekte;
    if (a.art == AnmerkungsArt::flaeche && a.punkte.size() > 2) {
        ErscheinungsPfad flaeche;
        flaeche.start = a.punkte.first();
        for (qsizetype i = 1; i < a.punkte.size(); ++i)
            flaeche.schritte << linie(a.punkte[i]);
        flaeche.schritte << schliessen();
        flaeche.fuellung = (farbe & 0x00FFFFFFu) | (46u << 24);
        flaeche.fuellRegel = 1;
        objekte << objekt(flaeche);
    }

    QList<Linienzug> linien = a.messLinien();
    if (a.art == AnmerkungsArt::messung)
        linien << a.messEnden();
    if (const Linienzug bogen = a.winkelBogen(); !bogen.isEmpty())
        linien << bogen;
    if (!linien.isEmpty() && !linien.first().isEmpty())
        objekte << objekt(linienPfad(linien, farbe, a.breite));

    if (a.art == AnmerkungsArt::zaehlen) {
        const double r = std::max(6.0, 3 * a.breite);
        const quint32 alpha = farbe & 0xFF000000u;
        for (qsizetype j = 0; j < a.punkte.size(); ++j) {
            const PdfPunkt p = a.punkte[j];
            ErscheinungsPfad kreis = _kreisPfad(p.x, p.y, r);
            kreis.fuellung = farbe;
            kreis.fuellRegel = 2;
            kreis.kontur = alpha | 0x00FFFFFFu;
            kreis.breite = std::max(0.5, r / 6);
            objekte << objekt(kreis);
            const QString nummer = QString::number(j + 1);
            const double n = double(nummer.size());
            const double z = r * (n == 1 ? 1.2 : n == 2 ? 0.95 : 0.7);
            objekte << objekt(ErscheinungsText{nummer, z, false, 0xFFFFFFFFu, {p.x - 0.28 * n * z, p.y - 0.35 * z}});
        }
    }

    const double s = std::max(9.0, 4 * a.breite);
    const PdfPunkt anker = a.messBeschriftungsPunkt();
    objekte << objekt(ErscheinungsText{a.messText(), s, false, farbe, {anker.x, anker.y + 0.2 * s}});
    return objekte;
}

// The image: its lower-left corner at the content's bottom-left, whatever
// the turn.
QList<ErscheinungsObjekt> bild(const Anmerkung& a) {
    const PdfPunkt p = a.inhaltPunkt(0, 1), q = a.inhaltPunkt(1, 1), r = a.inhaltPunkt(0, 0);
    ErscheinungsBild b;
    b.matrix = {q.x - p.x, q.y - p.y, r.x - p.x, r.y - p.y, p.x, p.y};
    if (a.deckkraft < 1)
        b.alpha = _alphaAus(a.deckkraft);
    return {ErscheinungsObjekt{b, std::nullopt}};
}

}  // namespace

QString _z(double wert) {
    if (!std::isfinite(wert))
        return QStringLiteral("0");
    const QString betrag = zweiStellen(wert);
    return std::signbit(wert) ? QLatin1Char('-') + betrag : betrag;
}

int _alphaAus(double deckkraft) {
    if (std::isnan(deckkraft))
        return 255;
    return int(std::clamp<long long>(std::llround(std::clamp(deckkraft, -1.0, 2.0) * 255), 0, 255));
}

quint32 _mitDeckkraft(quint32 farbe, double deckkraft) {
    return (quint32(_alphaAus(deckkraft)) << 24) | (farbe & 0x00FFFFFFu);
}

QString erscheinungsbild(const Anmerkung& a) {
    Strom s;
    s << "q";
    if (a.art.hatDeckkraft() && a.deckkraft < 1)
        s << "/GS gs";
    const bool flaechig =
        a.gefuellt && (a.art == AnmerkungsArt::rechteck || a.art == AnmerkungsArt::ellipse || a.art == AnmerkungsArt::vieleck);
    if (flaechig)
        s.farbe(a.farbe) << "rg";

    auto stift = [&](const char* kappeUndFuge) {
        s.farbe(a.farbe) << "RG" << a.breite << "w";
        if (kappeUndFuge)
            s << kappeUndFuge;
    };
    switch (a.art) {
    case AnmerkungsArt::freihand:
    case AnmerkungsArt::linie:
        stift("1 J 1 j");
        strich(s, a.punkte);
        break;
    case AnmerkungsArt::pfeil:
        stift("1 J 1 j");
        strich(s, a.punkte);
        for (const Linienzug& schenkel : a.pfeilSpitze())
            strich(s, schenkel);
        break;
    case AnmerkungsArt::rechteck: {
        stift("0 J 0 j");
        const PdfRechteck r = a.rahmen();
        s << r.links << r.unten << r.rechts - r.links << r.oben - r.unten << "re" << (a.gefuellt ? "B" : "S");
        break;
    }
    case AnmerkungsArt::ellipse:
        stift(nullptr);
        ellipse(s, a.rahmen());
        s << (a.gefuellt ? "B" : "S");
        break;
    case AnmerkungsArt::unterschrift:
        stift("1 J 1 j");
        for (const Linienzug& zug : a.pdfStriche())
            strich(s, zug);
        break;
    case AnmerkungsArt::wolke: {
        stift("1 J 1 j");
        const QList<std::array<PdfPunkt, 4>> boegen = a.wolkenBoegen();
        if (!boegen.isEmpty()) {
            s << boegen.first()[0] << "m";
            for (const auto& bogen : boegen)
                s << bogen[1] << bogen[2] << bogen[3] << "c";
        }
        s << "h S";
        break;
    }
    case AnmerkungsArt::vieleck:
        if (a.punkte.size() < 2)
            break;
        stift("0 J 1 j");
        s << a.punkte.first() << "m";
        for (qsizetype i = 1; i < a.punkte.size(); ++i)
            s << a.punkte[i] << "l";
        if (a.punkte.size() == 2)
            s << "S";
        else
            s << (a.gefuellt ? "h B" : "h S");
        break;
    case AnmerkungsArt::einfuegen: {
        s.farbe(a.farbe) << "RG" << std::max(0.9, a.breite * 0.5) << "w 1 J 1 j";
        const auto p = a.einfuegeZeichen();
        s << p[0] << "m" << p[1] << "l" << p[2] << "l S";
        break;
    }
    case AnmerkungsArt::notiz:
    case AnmerkungsArt::anhang:
    case AnmerkungsArt::ton:
        symbol(s, a);
        break;
    default:
        break;
    }
    s << "Q";
    return s.text();
}

QList<ErscheinungsObjekt> erscheinungsObjekte(const Anmerkung& a) {
    if (a.punkte.isEmpty())
        return {};
    if (a.art.istMessung())
        return messung(a);
    switch (a.art) {
    case AnmerkungsArt::text:
        return freitext(a);
    case AnmerkungsArt::textkasten:
    case AnmerkungsArt::legende:
        return kasten(a);
    case AnmerkungsArt::stempel:
        return stempel(a);
    case AnmerkungsArt::bild:
        return bild(a);
    default:
        return {};
    }
}

ErscheinungsPfad _kreisPfad(double x, double y, double r) {
    const double k = kreisFaktor * r;
    ErscheinungsPfad pfad;
    pfad.start = {x + r, y};
    pfad.schritte = {
        kurve({x + r, y + k}, {x + k, y + r}, {x, y + r}),
        kurve({x - k, y + r}, {x - r, y + k}, {x - r, y}),
        kurve({x - r, y - k}, {x - k, y - r}, {x, y - r}),
        kurve({x + k, y - r}, {x + r, y - k}, {x + r, y}),
        schliessen(),
    };
    return pfad;
}

}  // namespace velmor::anmerkungen_schreiben
