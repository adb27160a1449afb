/*
 * Paints the annotation layer of one page with QPainter and converts points between page space,
 * where y runs upwards, and the painted page, where y runs downwards. paint() derives the scale in
 * pixels per point, hands it on with the page in a Lauf, and draws in a fixed order, so later
 * items cover earlier ones. _zeichnen() picks the drawing by kind of annotation and leaves text,
 * notes, stamps and images to their own methods. The painter's pen, brush and font are shared by
 * these steps, so a step sets what it needs and takes off a brush it has set.
 */
#include "widgets/anmerkungs_maler.h"

#include "data/anmerkungen/bild_laden.h"
#include "data/dokument/seiten_werkzeuge.h"
#include "widgets/anmerkungs_maler_intern.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainterPath>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace velmor {

namespace anmerkungs_maler {

namespace {
// Brings any count of quarter turns into 0 to 3, negative ones too: C++ gives -1 % 4 = -1, so
// adding 4 and taking the remainder again yields 3, while 5 yields 1.
int vierteldrehungen(int q) { return ((q % 4) + 4) % 4; }
}  // namespace

PdfPunkt zuPdf(const QPointF& position, const AngezeigteSeite& seite, const QSizeF& gemalt) {
    const double w = seite.breite, h = seite.hoehe;
    // Points per painted pixel, taken from the height alone and used for both axes, so `gemalt`
    // must have the proportions of the page as shown and a height above zero.
    const double s = h / gemalt.height();
    // In the displayed frame, y upwards …
    const double x = position.x() * s;
    const double y = h - position.y() * s;
    // … then the page's rotation undone.
    const bool quer = vierteldrehungen(seite.drehung) % 2;
    // The size passed on is the one before rotation, so width and height swap at an odd number of
    // turns: a page shown 842 by 595 after one turn goes in as 595 by 842.
    return seiten_werkzeuge::sichtbarZuInhalt(x, y, quer ? h : w, quer ? w : h, seite.drehung);
}

QPointF zuBildschirm(const PdfPunkt& punkt, const AngezeigteSeite& seite, const QSizeF& gemalt) {
    const int q = vierteldrehungen(seite.drehung);
    // The page's size before rotation.
    const double w = q % 2 ? seite.hoehe : seite.breite;
    const double h = q % 2 ? seite.breite : seite.hoehe;
    double x = punkt.x, y = punkt.y;
    // Turns the point into the displayed frame, still with y upwards. With one clockwise turn of a
    // 595 by 842 page, the origin (0, 0) becomes x = 0, y = 595; as the page is now 595 high, the
    // flip below gives screen y = 0, the top-left corner.
    switch (q) {
    case 1: x = punkt.y; y = w - punkt.x; break;
    case 2: x = w - punkt.x; y = h - punkt.y; break;
    case 3: x = h - punkt.y; y = punkt.x; break;
    default: break;
    }
    const double s = gemalt.height() / seite.hoehe;
    return {x * s, (seite.hoehe - y) * s};
}

// The size is set in points but asked for in pixels, so it is converted with the device's
// resolution: 16 pixels at 96 dpi give 12 points. Without a device, or with a resolution that is
// not positive, 96 is used. The lower bound of 0.01 is there because Qt rejects point sizes of
// zero or less.
QFont schrift(const QPainter& maler, double pixel, bool fett) {
    QFont f;
    f.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Helvetica"), QStringLiteral("Arial"),
                   QStringLiteral("Roboto")});
    f.setStyleHint(QFont::SansSerif);
    const int dpi = maler.device() ? maler.device()->logicalDpiY() : 96;
    f.setPointSizeF(std::max(0.01, pixel * 72.0 / (dpi > 0 ? dpi : 96)));
    f.setBold(fett);
    return f;
}

// Wraps each paragraph to `breite` pixels with Qt's own line breaking, which splits inside a word
// only where the word does not fit a line. A `hoechstens` above zero limits the lines of the whole
// text, not of a paragraph; zero or less means no limit.
QStringList umbrechen(const QString& text, const QFont& schrift, double breite, int hoechstens) {
    QStringList zeilen;
    for (const QString& absatz : text.split(u'\n')) {
        QTextLayout satz(absatz, schrift);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        satz.setTextOption(option);
        satz.beginLayout();
        while (true) {
            QTextLine zeile = satz.createLine();
            if (!zeile.isValid())
                break;
            // A line has no extent until its width is set, so this must come before textStart()
            // and textLength() are used.
            zeile.setLineWidth(breite);
            // Trimming drops the blank at which a line was broken, which would otherwise count
            // towards its width and push centred lines off the middle.
            zeilen << absatz.mid(zeile.textStart(), zeile.textLength()).trimmed();
            if (hoechstens > 0 && zeilen.size() >= hoechstens)
                break;
        }
        satz.endLayout();
        if (absatz.isEmpty())
            zeilen << QString();
        if (hoechstens > 0 && zeilen.size() >= hoechstens)
            return zeilen.mid(0, hoechstens);
    }
    return zeilen;
}

// Inverse of the conversion in schrift(), with the same fallback of 96 dpi: 12 points at 96 dpi
// give 16 pixels. Both must change together, or baselines drift away from the text size.
double schriftPixel(const QPainter& m) {
    const int dpi = m.device() ? m.device()->logicalDpiY() : 96;
    return m.font().pointSizeF() * (dpi > 0 ? dpi : 96) / 72.0;
}

// drawText() takes the baseline, callers know the top of the line; `grundlinie` is the distance
// between them as a share of the font size. The font must already be set on the painter, since the
// size is read from there.
void zeileZeichnen(QPainter& m, const QString& zeile, const QPointF& oben, double grundlinie) {
    m.drawText(QPointF(oben.x(), oben.y() + grundlinie * schriftPixel(m)), zeile);
}

// fromRgba() keeps the top byte as alpha; the QColor constructor taking a QRgb would ignore it and
// make every colour opaque.
QColor argb(quint32 farbe) { return QColor::fromRgba(farbe); }

}  // namespace anmerkungs_maler

using anmerkungs_maler::argb;

namespace {

constexpr double textZeilenHoehe = 1.2;

QPen strich(const QColor& farbe, double breite, Qt::PenCapStyle ende = Qt::RoundCap,
            Qt::PenJoinStyle ecke = Qt::RoundJoin) {
    QPen p(farbe, breite, Qt::SolidLine, ende, ecke);
    return p;
}

// Replaces the colour's alpha instead of multiplying it, so an opacity already set on `c` is lost.
QColor mitAlpha(QColor c, double alpha) {
    c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

// Leaves the painter with neither pen nor brush, so a caller that strokes afterwards has to set
// its pen again.
void scheibe(QPainter& m, const QPointF& mitte, double radius, const QColor& farbe) {
    m.setPen(Qt::NoPen);
    m.setBrush(farbe);
    m.drawEllipse(mitte, radius, radius);
    m.setBrush(Qt::NoBrush);
}

// A speech-less loudspeaker and a paper clip, drawn in a square of side
// `s` centred on `mitte`: the glyphs of sound and attachment icons.
void lautsprecher(QPainter& m, const QPointF& mitte, double s, const QColor& farbe) {
    const double x = mitte.x() - s / 2, y = mitte.y() - s / 2;
    QPainterPath korb;
    korb.moveTo(x + 0.12 * s, y + 0.36 * s);
    korb.lineTo(x + 0.32 * s, y + 0.36 * s);
    korb.lineTo(x + 0.56 * s, y + 0.14 * s);
    korb.lineTo(x + 0.56 * s, y + 0.86 * s);
    korb.lineTo(x + 0.32 * s, y + 0.64 * s);
    korb.lineTo(x + 0.12 * s, y + 0.64 * s);
    korb.closeSubpath();
    m.setPen(Qt::NoPen);
    m.setBrush(farbe);
    m.drawPath(korb);
    m.setBrush(Qt::NoBrush);
    m.setPen(strich(farbe, std::max(1.0, 0.07 * s)));
    // Angles count in sixteenths of a degree, from three o'clock and counter-clockwise, so both
    // sound waves run from -50 to +50 degrees and bulge to the right, away from the cone.
    m.drawArc(QRectF(x + 0.46 * s, y + 0.34 * s, 0.24 * s, 0.32 * s), -50 * 16, 100 * 16);
    m.drawArc(QRectF(x + 0.40 * s, y + 0.20 * s, 0.46 * s, 0.60 * s), -50 * 16, 100 * 16);
}

void bueroklammer(QPainter& m, const QPointF& mitte, double s, const QColor& farbe) {
    const double x = mitte.x() - s / 2, y = mitte.y() - s / 2;
    QPainterPath draht;
    // Inner leg up, round top, outer leg down, round bottom, back up.
    draht.moveTo(x + 0.42 * s, y + 0.62 * s);
    draht.lineTo(x + 0.42 * s, y + 0.30 * s);
    // Unlike drawArc(), arcTo() takes whole degrees. Starting at 180 with a sweep of -180 goes
    // clockwise over the top from the left side to the right one; the path must arrive near the
    // arc's start, as arcTo() joins any gap with a straight line.
    draht.arcTo(QRectF(x + 0.42 * s, y + 0.18 * s, 0.20 * s, 0.24 * s), 180, -180);
    draht.lineTo(x + 0.62 * s, y + 0.74 * s);
    draht.arcTo(QRectF(x + 0.30 * s, y + 0.60 * s, 0.32 * s, 0.30 * s), 0, -180);
    draht.lineTo(x + 0.30 * s, y + 0.22 * s);
    draht.arcTo(QRectF(x + 0.30 * s, y + 0.06 * s, 0.44 * s, 0.34 * s), 180, -180);
    draht.lineTo(x + 0.74 * s, y + 0.62 * s);
    m.setPen(strich(farbe, std::max(1.0, 0.07 * s)));
    m.setBrush(Qt::NoBrush);
    m.drawPath(draht);
}

}  // namespace

AnmerkungsMaler::AnmerkungsMaler(QList<AnmerkungPtr> anmerkungen, AngezeigteSeite seite, MalerEingaben eingaben)
    : _anmerkungen(std::move(anmerkungen)), _seite(seite), _e(std::move(eingaben)) {}

// Annotations and fields are compared by pointer, so a change has to come as a new object; one
// altered in place goes unnoticed. `codeBalken` takes no part, because std::function values cannot
// be compared with each other. A new input that affects the picture belongs here and in leer().
bool AnmerkungsMaler::shouldRepaint(const AnmerkungsMaler& alt) const {
    return _anmerkungen != alt._anmerkungen || _e.entwurf != alt._e.entwurf ||
           _e.ausgewaehlt != alt._e.ausgewaehlt || _e.weitere != alt._e.weitere || !(_seite == alt._seite) ||
           _e.felder != alt._e.felder || _e.felderZeigen != alt._e.felderZeigen ||
           _e.feldEntwurf != alt._e.feldEntwurf || _e.objektRahmen != alt._e.objektRahmen;
}

// Two opposite corners are enough, as pages turn by quarter turns only. Flipping y and rotating
// change which corner lies top left, hence normalized().
QRectF AnmerkungsMaler::_rect(const Lauf& l, const PdfRechteck& r) const {
    const auto [a, b] = r.ecken();
    return QRectF(l.punkt(a), l.punkt(b)).normalized();
}

void AnmerkungsMaler::paint(QPainter& m, const QSizeF& gemalt) const {
    // The comparisons are written negated so that NaN is turned away along with zero and negative
    // sizes, before anything is divided by them.
    if (!(_seite.breite > 0) || !(_seite.hoehe > 0) || !(gemalt.width() > 0) || !(gemalt.height() > 0))
        return;
    const Lauf l{gemalt, _seite, gemalt.width() / _seite.breite};
    m.save();
    m.setRenderHint(QPainter::Antialiasing);
    m.setRenderHint(QPainter::TextAntialiasing);

    // Fields come first and therefore lie beneath the annotations; the draft and the selection
    // frame follow and stay visible above both. Null entries in the lists are skipped.
    for (const FormFeldZeiger& f : _e.felder)
        if (f)
            _feld(m, l, *f);
    for (const AnmerkungPtr& a : _anmerkungen)
        if (a)
            _zeichnen(m, l, *a);
    if (_e.entwurf)
        _zeichnen(m, l, *_e.entwurf, true);
    if (_e.ausgewaehlt)
        _rahmen(m, l, *_e.ausgewaehlt);

    const QPen rahmenStrich = strich(argb(auswahlFarbe), 1.5, Qt::SquareCap, Qt::MiterJoin);
    m.setBrush(Qt::NoBrush);
    for (const AnmerkungPtr& a : _e.weitere) {
        if (!a)
            continue;
        m.setPen(rahmenStrich);
        // The margin is added in page space and so grows with the zoom, while the pen stays 1.5
        // units wide at any zoom.
        m.drawRect(_rect(l, a->umriss().erweitert(3)));
    }
    for (const PdfRechteck& r : _e.objektRahmen) {
        const QRectF q = _rect(l, r.erweitert(2));
        // The selection colour again, with alpha 0x22, about 13 percent, so that the object
        // beneath stays readable; the field draft below uses 0x33, which is 20 percent.
        m.fillRect(q, argb(0x221AA3D6));
        m.setPen(rahmenStrich);
        m.drawRect(q);
    }
    if (_e.feldEntwurf) {
        const QRectF q = _rect(l, *_e.feldEntwurf);
        m.fillRect(q, argb(0x331AA3D6));
        m.setPen(rahmenStrich);
        m.drawRect(q);
    }
    m.restore();
}

// Goes through the same inputs as paint() and counts null entries as nothing. `felderZeigen` and
// `codeBalken` are left out because they only affect how fields look. The answer is cautious: an
// annotation without points makes it false although nothing gets painted for it.
bool AnmerkungsMaler::leer() const {
    const auto keine = [](const auto& liste) {
        return std::none_of(liste.begin(), liste.end(), [](const auto& z) { return bool(z); });
    };
    return keine(_e.felder) && keine(_anmerkungen) && !_e.entwurf && !_e.ausgewaehlt && keine(_e.weitere) &&
           _e.objektRahmen.isEmpty() && !_e.feldEntwurf;
}

void AnmerkungsMaler::_zeichnen(QPainter& m, const Lauf& l, const Anmerkung& a, bool entwurf) const {
    // The cases below use first() and last() of the points, which need at least one.
    if (a.punkte.isEmpty())
        return;
    const double z = l.z;
    QColor c = argb(a.farbe);
    // An opacity below 1 replaces the alpha of the annotation's colour; at 1 or above the colour
    // keeps its own alpha. Kinds without opacity ignore the value.
    if (a.art.hatDeckkraft() && a.deckkraft < 1)
        c.setAlphaF(float(std::max(0.0, a.deckkraft)));
    // Strokes scale with the zoom but never get thinner than one pixel: a width of 0.5 at scale 1
    // is drawn as 1, at scale 4 as 2.
    const double sb = std::max(1.0, a.breite * z);
    const QPen s = strich(c, sb);

    // The polyline is stroked as one path, so a translucent colour does not darken where its
    // segments meet. The pen is set on each call because scheibe() removes it.
    const auto linienzug = [&](const Linienzug& punkte) {
        if (punkte.isEmpty())
            return;
        QPainterPath pfad(l.punkt(punkte.first()));
        for (qsizetype i = 1; i < punkte.size(); ++i)
            pfad.lineTo(l.punkt(punkte[i]));
        m.setPen(s);
        m.setBrush(Qt::NoBrush);
        m.drawPath(pfad);
        // A tap leaves a dot as wide as the stroke.
        if (punkte.size() == 1)
            scheibe(m, l.punkt(punkte.first()), sb / 2, c);
    };
    const auto rechteckDerPunkte = [&] {
        return QRectF(l.punkt(a.punkte.first()), l.punkt(a.punkte.last())).normalized();
    };
    // _text() hangs its text below the anchor, so the anchor is raised along the page's upward y.
    // With a width of 3 the size is 12 and the lift 13.2; a single line is 14.4 high and ends 1.2
    // points below the label point. Widths up to 2.25 stay at size 9.
    const auto beschriftung = [&] {
        const double groesse = std::max(9.0, 4 * a.breite);
        const PdfPunkt p = a.messBeschriftungsPunkt();
        _text(m, l, a.messText(), c, l.punkt({p.x, p.y + 1.1 * groesse}), groesse, true);
    };
    // Only fills the area; the outline is drawn separately from messLinien().
    const auto vieleck = [&](const QColor& fuellung) {
        QPolygonF ecken;
        for (const PdfPunkt& p : a.punkte)
            ecken << l.punkt(p);
        QPainterPath pfad;
        pfad.addPolygon(ecken);
        pfad.closeSubpath();
        m.fillPath(pfad, fuellung);
    };

    switch (a.art) {
    case AnmerkungsArt::freihand:
    case AnmerkungsArt::linie:
        linienzug(a.punkte);
        break;
    case AnmerkungsArt::pfeil:
        linienzug(a.punkte);
        if (a.punkte.size() >= 2)
            for (const Linienzug& schenkel : a.pfeilSpitze())
                linienzug(schenkel);
        break;
    case AnmerkungsArt::rechteck: {
        // First and last point are opposite corners in any order, depending on how the rectangle
        // was drawn; the lambda normalizes them.
        const QRectF r = rechteckDerPunkte();
        if (a.gefuellt)
            m.fillRect(r, c);
        m.setPen(strich(c, sb, Qt::RoundCap, Qt::MiterJoin));
        m.setBrush(Qt::NoBrush);
        m.drawRect(r);
        break;
    }
    case AnmerkungsArt::ellipse: {
        const QRectF r = rechteckDerPunkte();
        m.setPen(s);
        m.setBrush(a.gefuellt ? QBrush(c) : QBrush(Qt::NoBrush));
        m.drawEllipse(r);
        m.setBrush(Qt::NoBrush);
        break;
    }
    case AnmerkungsArt::hervorheben: {
        m.save();
        // Multiplying can only darken, so dark text already on the same device stays readable
        // under the colour. The mode is confined by save() and restore(), or later annotations
        // would be blended the same way.
        m.setCompositionMode(QPainter::CompositionMode_Multiply);
        for (const PdfRechteck& r : a.markierungsRechtecke())
            m.fillRect(_rect(l, r), c);
        m.restore();
        break;
    }
    case AnmerkungsArt::unterstreichen:
    case AnmerkungsArt::durchstreichen:
    case AnmerkungsArt::ersetzen:
        for (const PdfRechteck& r : a.markierungsRechtecke()) {
            // Measured in page units, with `unten` the smaller value. For a height of 28 the
            // stroke is 2 thick; an underline runs 2 above the lower edge, a strike-through 12.6
            // above it. Flat caps keep the line from reaching past the marked text.
            const double h = r.oben - r.unten;
            const double t = std::max(1.0, h / 14);
            if (entwurf)
                m.fillRect(_rect(l, r), mitAlpha(c, 0.12));
            const double y = a.art == AnmerkungsArt::unterstreichen ? r.unten + t : r.unten + 0.45 * h;
            m.setPen(strich(c, std::max(1.0, t * z), Qt::FlatCap));
            m.drawLine(l.punkt({r.links, y}), l.punkt({r.rechts, y}));
        }
        break;
    case AnmerkungsArt::text:
        _text(m, l, a.text, c, l.punkt(a.punkte.first()), a.groesse, false, a.drehung);
        break;
    case AnmerkungsArt::notiz:
        _notiz(m, l, a);
        break;
    case AnmerkungsArt::messung:
        if (a.punkte.size() >= 2) {
            linienzug(a.punkte);
            for (const Linienzug& ende : a.messEnden())
                linienzug(ende);
            beschriftung();
        }
        break;
    case AnmerkungsArt::unterschrift:
        for (const Linienzug& zug : a.pdfStriche())
            linienzug(zug);
        break;
    case AnmerkungsArt::bild:
        _bild(m, l, a);
        break;
    case AnmerkungsArt::flaeche:
    case AnmerkungsArt::umfang:
    case AnmerkungsArt::winkel:
    case AnmerkungsArt::polylinie:
    case AnmerkungsArt::vieleck: {
        if (a.art == AnmerkungsArt::vieleck && a.gefuellt && a.punkte.size() >= 3)
            vieleck(c);
        // The tint of a measured area uses a fixed alpha of 0.18 in place of the annotation's
        // opacity, so the page shows through.
        if (a.art == AnmerkungsArt::flaeche && a.punkte.size() >= 3)
            vieleck(mitAlpha(c, 0.18));
        for (const Linienzug& zug : a.messLinien())
            linienzug(zug);
        if (const Linienzug bogen = a.winkelBogen(); !bogen.isEmpty())
            linienzug(bogen);
        // While drafting, every point is marked: the first with an open ring, the others with
        // discs. Half the stroke width is added to the radii so that thick lines do not swallow
        // the marks.
        if (entwurf) {
            for (qsizetype i = 0; i < a.punkte.size(); ++i) {
                const QPointF p = l.punkt(a.punkte[i]);
                if (i == 0) {
                    const double r = 5 + sb / 2;
                    m.setPen(strich(c, 2));
                    m.setBrush(Qt::NoBrush);
                    m.drawEllipse(p, r, r);
                } else {
                    scheibe(m, p, 3.5 + sb / 2, c);
                }
            }
        }
        if (!a.messText().isEmpty())
            beschriftung();
        break;
    }
    case AnmerkungsArt::zaehlen: {
        const double r = std::max(6.0, 3 * a.breite) * z;
        for (qsizetype i = 0; i < a.punkte.size(); ++i) {
            const QPointF p = l.punkt(a.punkte[i]);
            // The number is the position in the list, so removing a point renumbers those after
            // it.
            const qsizetype nummer = i + 1;
            scheibe(m, p, r, c);
            m.setPen(strich(Qt::white, std::max(1.0, r / 6)));
            m.drawEllipse(p, r, r);
            // More digits need a smaller font to stay inside the disc: at a radius of 10 pixels,
            // 12 for one digit, 9.5 for two and 7 for three or more.
            const double faktor = nummer < 10 ? 1.2 : nummer < 100 ? 0.95 : 0.7;
            m.setFont(anmerkungs_maler::schrift(m, r * faktor, true));
            m.setPen(Qt::white);
            m.drawText(QRectF(p.x() - 2 * r, p.y() - 2 * r, 4 * r, 4 * r), Qt::AlignCenter,
                       QString::number(nummer));
        }
        beschriftung();
        break;
    }
    case AnmerkungsArt::stempel:
        _stempel(m, l, a, c);
        break;
    case AnmerkungsArt::wolke: {
        const auto boegen = a.wolkenBoegen();
        if (boegen.isEmpty())
            break;
        // Each arc holds a start point, two control points and an end point. Only the first start
        // is used, so every arc has to begin where the one before ended.
        QPainterPath pfad(l.punkt(boegen.first()[0]));
        for (const auto& b : boegen)
            pfad.cubicTo(l.punkt(b[1]), l.punkt(b[2]), l.punkt(b[3]));
        m.setPen(s);
        m.setBrush(Qt::NoBrush);
        m.drawPath(pfad);
        break;
    }
    case AnmerkungsArt::textkasten:
    case AnmerkungsArt::legende: {
        for (const Linienzug& zug : a.legendenPfeil())
            linienzug(zug);
        const QRectF kasten = _rect(l, a.kastenRechteck());
        m.fillRect(kasten, Qt::white);
        // drawRect() also fills with the current brush. This is why cases that set a brush take it
        // off again; a leftover one would cover the white box.
        m.setPen(strich(c, sb, Qt::RoundCap, Qt::MiterJoin));
        m.drawRect(kasten);
        // The box reads from its first point as the page was shown when it
        // was typed; the page turned since turns it along.
        const double rand = 0.4 * a.groesse * z;
        // The inner margin must point into the box after rotation too. With size 10 at scale 2 it
        // is (8, 8); one further clockwise turn moves the first point to the top right, and the
        // offset becomes (-8, 8), to the left and down.
        const QPointF versatz = QTransform().rotate(90.0 * (l.seite.drehung - a.drehung)).map(QPointF(rand, rand));
        _text(m, l, a.text, c, l.punkt(a.punkte.first()) + versatz, a.groesse, false, a.drehung);
        break;
    }
    case AnmerkungsArt::einfuegen: {
        const auto e = a.einfuegeZeichen();
        QPainterPath pfad(l.punkt(e[0]));
        pfad.lineTo(l.punkt(e[1]));
        pfad.lineTo(l.punkt(e[2]));
        m.setPen(strich(c, std::max(1.5, 0.75 * a.breite * z)));
        m.setBrush(Qt::NoBrush);
        m.drawPath(pfad);
        break;
    }
    case AnmerkungsArt::anhang:
    case AnmerkungsArt::ton: {
        const QRectF r = _rect(l, a.umriss());
        m.setBrush(argb(0xFFFFFFD9));
        // A pen of width 0 is cosmetic in Qt: one pixel wide at every scale.
        m.setPen(QPen(argb(0xFF595959), 0));
        m.drawRoundedRect(r, 3, 3);
        m.setBrush(Qt::NoBrush);
        const double g = 0.8 * r.height();
        if (a.art == AnmerkungsArt::ton)
            lautsprecher(m, r.center(), g, c);
        else
            bueroklammer(m, r.center(), g, c);
        break;
    }
    case AnmerkungsArt::link:
    case AnmerkungsArt::schwaerzung: {
        const bool link = a.art == AnmerkungsArt::link;
        const QRectF r = rechteckDerPunkte();
        // Both kinds use fixed colours instead of the annotation's own. A redaction is painted
        // here only as a mark, black at 60 percent in a red frame, with the content beneath still
        // showing; nothing is removed from the page.
        m.fillRect(r, argb(link ? 0x221565C0 : 0x99000000));
        m.setPen(strich(argb(link ? 0xFF1565C0 : 0xFFD32F2F), link ? 1 : 2, Qt::SquareCap, Qt::MiterJoin));
        m.drawRect(r);
        break;
    }
    }
}

// Draws in a coordinate system moved to the anchor and turned by the quarter turns made since the
// text was typed, so lines can be laid out as if unrotated. Lines break only at line feeds,
// nothing is wrapped. At size 10 and scale 1.5 the font is 15 pixels high and the lines are 18
// apart.
void AnmerkungsMaler::_text(QPainter& m, const Lauf& l, const QString& text, const QColor& farbe,
                            const QPointF& anker, double groesse, bool hintergrund, int gelesen) const {
    if (text.isEmpty())
        return;
    const double pixel = groesse * l.z;
    const QFont f = anmerkungs_maler::schrift(m, pixel);
    const QFontMetricsF fm(f, m.device());
    const QStringList zeilen = text.split(u'\n');
    const double zeile = textZeilenHoehe * pixel;
    m.save();
    m.translate(anker);
    m.rotate(90.0 * (l.seite.drehung - gelesen));
    m.setFont(f);
    if (hintergrund) {
        // The background is as wide as the widest line, so all lines are measured before the first
        // is drawn.
        double breite = 0;
        for (const QString& z : zeilen)
            breite = std::max(breite, fm.horizontalAdvance(z));
        m.fillRect(QRectF(0, 0, breite, zeile * zeilen.size()), argb(0xCCFFFFFF));
    }
    m.setPen(farbe);
    for (qsizetype i = 0; i < zeilen.size(); ++i)
        anmerkungs_maler::zeileZeichnen(m, zeilen[i], QPointF(0, zeile * i), anmerkungs_maler::grundlinieText);
    m.restore();
}

// The vertical positions are also shares of the width, which suits an outline that is about
// square. The fill is the annotation's colour without its opacity.
void AnmerkungsMaler::_notiz(QPainter& m, const Lauf& l, const Anmerkung& a) const {
    const QRectF r = _rect(l, a.umriss());
    const double w = r.width();
    const QColor rand = argb(0xFF735C00);
    const double rb = std::max(1.0, w / 20);
    m.setBrush(argb(a.farbe));
    m.setPen(strich(rand, rb));
    m.drawRoundedRect(r, w / 10, w / 10);
    m.setBrush(Qt::NoBrush);
    const double x0 = r.left() + 0.2 * w;
    m.drawLine(QPointF(x0, r.top() + 0.3 * w), QPointF(r.left() + 0.8 * w, r.top() + 0.3 * w));
    m.drawLine(QPointF(x0, r.top() + 0.5 * w), QPointF(r.left() + 0.8 * w, r.top() + 0.5 * w));
    m.drawLine(QPointF(x0, r.top() + 0.7 * w), QPointF(r.left() + 0.6 * w, r.top() + 0.7 * w));
}

void AnmerkungsMaler::_stempel(QPainter& m, const Lauf& l, const Anmerkung& a, const QColor& farbe) const {
    const QRectF r = _rect(l, PdfRechteck::ausPunkten(a.punkte));
    const double h = r.height(), w = r.width();
    const auto [titel, zweite] = a.stempelZeilen();

    const double f = std::max(1.0, 0.06 * h);
    m.setPen(strich(farbe, f));
    m.setBrush(Qt::NoBrush);
    // The frame is moved inwards by half its stroke so that the stroke's outer edge lies on the
    // stamp's bounds.
    m.drawRoundedRect(r.adjusted(f / 2, f / 2, -f / 2, -f / 2), 0.15 * h, 0.15 * h);

    const double raum = w - 0.4 * h;
    // The font size at which `text` fits the room on one line.
    const auto passend = [&](const QString& text, double groesse, bool fett) {
        const double breite = QFontMetricsF(anmerkungs_maler::schrift(m, groesse, fett), m.device())
                                  .horizontalAdvance(text);
        // Text width grows in proportion to the font size, so one division is enough: 150 pixels
        // of text in a room of 120 bring size 40 down to 32. If the stamp is too narrow for any
        // room, the size becomes 0 and schrift() raises it to its minimum.
        if (breite > raum && breite > 0)
            groesse *= std::max(0.0, raum) / breite;
        return anmerkungs_maler::schrift(m, groesse, fett);
    };
    const auto zentriert = [&](const QString& text, const QFont& schrift, double oben, double grundlinie) {
        m.setFont(schrift);
        const double breite = QFontMetricsF(schrift, m.device()).horizontalAdvance(text);
        anmerkungs_maler::zeileZeichnen(m, text, QPointF(r.center().x() - breite / 2, oben), grundlinie);
    };
    m.setPen(farbe);
    if (zweite.isEmpty()) {
        // A lone title is centred by its capitals (0.72 of the size high),
        // which is where the eye finds its middle.
        zentriert(titel, passend(titel, 0.5 * h, true), r.center().y(), 0.36);
        return;
    }
    zentriert(titel, passend(titel, 0.4 * h, true), r.top() + 0.17 * h, anmerkungs_maler::grundlinieStempel);
    zentriert(zweite, passend(zweite, 0.18 * h, false), r.top() + 0.66 * h, anmerkungs_maler::grundlinieStempel);
}

void AnmerkungsMaler::_bild(QPainter& m, const Lauf& l, const Anmerkung& a) const {
    if (!a.bild)
        return;
    // Origin and the two edge vectors of the picture on screen. Mapping three corners covers
    // position, size and any rotation at once.
    const QPointF o = l.punkt(a.inhaltPunkt(0, 0));
    const QPointF u = l.punkt(a.inhaltPunkt(1, 0)) - o;
    const QPointF v = l.punkt(a.inhaltPunkt(0, 1)) - o;
    const QImage bild = BildSpeicher::instanz().bild(a.bild);
    // Without a decoded image a grey area holds the place; the picture appears with a repaint
    // after decoding has finished.
    if (bild.isNull()) {
        QPainterPath platzhalter(o);
        platzhalter.lineTo(o + u);
        platzhalter.lineTo(o + u + v);
        platzhalter.lineTo(o + v);
        platzhalter.closeSubpath();
        m.fillPath(platzhalter, argb(0x22000000));
        return;
    }
    const double iw = bild.width(), ih = bild.height();
    m.save();
    // Maps image pixels onto the edges: pixel (iw, 0) lands on o + u and (0, ih) on o + v. With u
    // = (200, 0) and an image 400 wide, the horizontal scale is 0.5. `true` combines this with the
    // painter's present transform; replacing it would lose the page's offset.
    m.setTransform(QTransform(u.x() / iw, u.y() / iw, v.x() / ih, v.y() / ih, o.x(), o.y()), true);
    m.setRenderHint(QPainter::SmoothPixmapTransform);
    m.setOpacity(std::clamp(a.deckkraft, 0.0, 1.0));
    m.drawImage(QPointF(0, 0), bild);
    m.restore();
}

void AnmerkungsMaler::_rahmen(QPainter& m, const Lauf& l, const Anmerkung& a) const {
    const QRectF f = _rect(l, a.umriss().erweitert(3));
    const QColor blau = argb(auswahlFarbe);
    m.setPen(strich(blau, 1.5, Qt::SquareCap, Qt::MiterJoin));
    m.setBrush(Qt::NoBrush);
    m.drawRect(f);
    // Kinds with corner handles get white discs with a blue ring, 3 pixels wide, at the corners of
    // the annotation itself; the others get small dots on the frame. The radii are fixed and do
    // not follow the zoom.
    if (a.art.hatEckgriffe()) {
        for (const PdfPunkt& ecke : a.rahmenEcken()) {
            const QPointF p = l.punkt(ecke);
            scheibe(m, p, 8, blau);
            scheibe(m, p, 5, Qt::white);
        }
        return;
    }
    for (const QPointF& p : {f.topLeft(), f.topRight(), f.bottomLeft(), f.bottomRight()})
        scheibe(m, p, 4, blau);
}

}  // namespace velmor
