// Form fields on the annotation layer: the PDF's own rendering shows fields
// as loaded, so a field is covered with its own simple picture only once it
// is new or its value changed, and highlighting tints every field.

#include "data/anmerkungen/barcode_bild.h"
#include "l10n/sprache.h"
#include "widgets/anmerkungs_maler_intern.h"

#include <QFontMetricsF>
#include <QPainterPath>
#include <algorithm>

namespace velmor {

using anmerkungs_maler::argb;

namespace {

// Any kind other than the two named counts as QR, including an empty one.
QString codeName(const QString& art) {
    if (art == u"dataMatrix")
        return QStringLiteral("DataMatrix");
    if (art == u"code128")
        return QStringLiteral("Code 128");
    return QStringLiteral("QR");
}

// Lines centred horizontally in `r`, the block centred vertically.
void zentrierteZeilen(QPainter& m, const QStringList& zeilen, const QRectF& r) {
    // Measured with the painter's current font, so the caller sets it first.
    const QFontMetricsF fm(m.font(), m.device());
    const double zeile = fm.height();
    // Three lines of 14 pixels make a block of 42, which starts 21 above the centre. Since
    // drawText() expects a baseline, the ascent is added to each line's top.
    double y = r.center().y() - zeile * zeilen.size() / 2;
    for (const QString& z : zeilen) {
        const double breite = fm.horizontalAdvance(z);
        m.drawText(QPointF(r.center().x() - breite / 2, y + fm.ascent()), z);
        y += zeile;
    }
}

// The drop-down button at the right end of a menu field's box `innen`
// (inside its border), as the engine's own appearance of a menu draws it:
// 13 points wide, grey, with a black arrow. Gives its width in pixels.
double menueKnopf(QPainter& m, const QRectF& innen, double z) {
    // Never wider than the box itself; with no room left the function gives 0, which the caller
    // can subtract from the text's width as it stands.
    const double breite = std::min(13 * z, innen.width());
    if (breite <= 0 || innen.height() <= 0)
        return 0;
    const QRectF knopf(innen.right() - breite, innen.top(), breite, innen.height());
    m.fillRect(knopf, argb(0xFFDCDCDC));
    m.setPen(QPen(argb(0xFF808080), std::max(0.75, 0.5 * z)));
    m.setBrush(Qt::NoBrush);
    m.drawLine(knopf.topLeft(), knopf.bottomLeft());
    // The arrow is 6 points wide and 3 high and is left out on a button too small for it.
    if (breite > 6 * z && innen.height() > 6 * z) {
        const QPointF c = knopf.center();
        QPainterPath pfeil(QPointF(c.x() - 3 * z, c.y() - 1.5 * z));
        pfeil.lineTo(c.x() + 3 * z, c.y() - 1.5 * z);
        pfeil.lineTo(c.x(), c.y() + 1.5 * z);
        pfeil.closeSubpath();
        m.fillPath(pfeil, Qt::black);
    }
    return breite;
}

// A barcode read from the file shows in the copy the editor renders with
// the code of the fields' values at load; it is drawn here once the fields
// it encodes say something else.
bool barcodeGeaendert(const QList<FormFeldZeiger>& felder, const FormFeld& feld) {
    // Concerns only barcodes loaded from the file. New fields and those with an action of their
    // own are not judged here.
    if (feld.typ != FeldTyp::barcode || feld.neuAngelegt || !feld.aktion.trimmed().isEmpty())
        return false;
    // Rebuilds the fields as they were at load: a changed field is replaced by a copy with its
    // initial value, the others are shared. Comparing the encoded contents instead of the values
    // means that a change the barcode does not encode leaves it alone.
    QList<FormFeldZeiger> geladen;
    for (const FormFeldZeiger& f : felder)
        geladen << (f && f->wert != f->ausgangswert ? f->kopie({.wert = f->ausgangswert}) : f);
    return formular::barcodeInhalt(geladen, feld) != formular::barcodeInhalt(felder, feld);
}

}  // namespace

void AnmerkungsMaler::_feld(QPainter& m, const Lauf& l, const FormFeld& feld) const {
    const QRectF r = _rect(l, feld.rechteck);
    const double w = r.width(), h = r.height(), z = l.z;
    // The border scales with the zoom down to a minimum of 0.75 pixels, and its rectangle is moved
    // inwards by half of that so the stroke stays within the field.
    const double bb = std::max(0.75, 0.75 * z);
    const QPen rand(argb(0xFF737373), bb, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    const QRectF randRechteck = r.adjusted(bb / 2, bb / 2, -bb / 2, -bb / 2);
    const auto randZeichnen = [&] {
        m.setPen(rand);
        m.setBrush(Qt::NoBrush);
        m.drawRect(randRechteck);
    };
    const double textBreite = std::max(1.0, w - 4);
    // A size given by the field wins and follows the zoom. Otherwise the size comes from the
    // field's height, capped at 12 points: at scale 1 and factor 0.65, a height of 20 would give
    // 13 and is cut to 12, a height of 10 gives 6.5.
    const auto schriftGroesse = [&](double faktor) {
        return feld.schriftgroesse > 0 ? feld.schriftgroesse * z : std::min(faktor * h, 12 * z);
    };

    // An unchanged field is not painted here, so the page's own rendering shows through. The white
    // ground is needed because that rendering still holds the old value.
    if (feld.geaendert() || barcodeGeaendert(_e.felder, feld)) {
        m.fillRect(r, Qt::white);
        // A field from the file keeps the background its file gives it.
        if (feld.aussehen.hintergrund)
            m.fillRect(r, argb(*feld.aussehen.hintergrund));
        bool hinweis = false;
        QString hinweisText;
        switch (feld.typ) {
        case FeldTyp::kontrollkaestchen:
            randZeichnen();
            if (feld.an()) {
                QPainterPath haken(QPointF(r.left() + 0.2 * w, r.top() + 0.55 * h));
                haken.lineTo(r.left() + 0.42 * w, r.top() + 0.78 * h);
                haken.lineTo(r.left() + 0.82 * w, r.top() + 0.22 * h);
                m.setPen(QPen(Qt::black, 0.12 * h));
                m.drawPath(haken);
            }
            break;
        case FeldTyp::optionsfeld: {
            // The circle follows the shorter side and is centred, so it stays round in an oblong
            // field; the dot has 45 percent of that side as its diameter.
            const double d = std::min(w, h);
            m.setPen(rand);
            m.setBrush(Qt::NoBrush);
            const double radius = d / 2 - bb / 2;
            m.drawEllipse(r.center(), radius, radius);
            if (feld.an()) {
                m.setPen(Qt::NoPen);
                m.setBrush(Qt::black);
                m.drawEllipse(r.center(), 0.45 * d / 2, 0.45 * d / 2);
                m.setBrush(Qt::NoBrush);
            }
            break;
        }
        case FeldTyp::barcode:
            // A false result means that no bars were painted, and the hint takes the place of the
            // code.
            if (!_codeZeichnen(m, r, formular::barcodeInhalt(_e.felder, feld), feld)) {
                hinweis = true;
                hinweisText = sprache::tr("Barcode ({0}): antippen und Inhalt eingeben", {codeName(feld.beschriftung)});
            }
            break;
        case FeldTyp::bild:
            // The chosen picture itself is not drawn here; the hint only tells whether the field's
            // value can be read as one.
            hinweis = true;
            hinweisText = formular::bildfeldLesen(feld.wert) ? sprache::tr("Bild gewählt") : sprache::tr("Bild antippen");
            break;
        case FeldTyp::schaltflaeche: {
            m.fillRect(r, argb(0xFFD9D9D9));
            randZeichnen();
            const QString titel = feld.beschriftung.isEmpty() ? QStringLiteral("OK") : feld.beschriftung;
            m.setFont(anmerkungs_maler::schrift(m, schriftGroesse(0.55)));
            const QFontMetricsF fm(m.font(), m.device());
            m.setPen(Qt::black);
            zentrierteZeilen(m, {fm.elidedText(titel, Qt::ElideRight, textBreite)}, r);
            break;
        }
        // Takes text fields, menus, signatures and whatever has no case of its own.
        default: {
            // The border the file draws, else the own one of a new field;
            // text and drop-down button stand inside it.
            double innen = 0;
            if (feld.aussehen.rand && feld.aussehen.randbreite > 0) {
                innen = feld.aussehen.randbreite * z;
                m.setPen(QPen(argb(*feld.aussehen.rand), innen, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
                m.setBrush(Qt::NoBrush);
                m.drawRect(r.adjusted(innen / 2, innen / 2, -innen / 2, -innen / 2));
            } else if (feld.neuAngelegt) {
                randZeichnen();
            }
            // Text and button are laid out inside the border. Without a border from the file
            // `innen` stays 0, so the own border of a new field takes no room away.
            const QRectF textRechteck = r.adjusted(innen, innen, -innen, -innen);
            double knopf = 0;
            if (feld.typ == FeldTyp::menue)
                knopf = menueKnopf(m, textRechteck, z);
            const bool unterschrift = feld.typ == FeldTyp::unterschrift;
            // A new signature field shows a label in place of its value. Leaving the switch on
            // empty text happens before save(), which keeps save() and restore() paired.
            const QString text = unterschrift && feld.neuAngelegt ? sprache::tr("Unterschrift") : feld.wert;
            if (text.isEmpty())
                break;
            // Two pixels of margin on each side and the drop-down button are taken off; the
            // minimum of 1 keeps wrapping and eliding supplied with a positive width.
            const double platz = std::max(1.0, textRechteck.width() - 4 - knopf);
            m.save();
            // Wrapped text has no line limit, so lines that do not fit the height are cut off
            // here, as is anything that would run under the button.
            m.setClipRect(textRechteck.adjusted(0, 0, -knopf, 0));
            m.setFont(anmerkungs_maler::schrift(m, schriftGroesse(0.65)));
            m.setPen(unterschrift ? argb(0xFF9E9E9E) : QColor(Qt::black));
            const QFontMetricsF fm(m.font(), m.device());
            if (feld.mehrzeilig) {
                double y = textRechteck.top() + 1;
                for (const QString& zeile : anmerkungs_maler::umbrechen(text, m.font(), platz)) {
                    m.drawText(QPointF(textRechteck.left() + 2, y + fm.ascent()), zeile);
                    y += fm.height();
                }
            } else {
                // A single-line field shows line feeds as blanks and shortens what is too long
                // with an ellipsis, centred on the height of the field.
                const QString zeile = fm.elidedText(QString(text).replace(u'\n', u' '), Qt::ElideRight, platz);
                m.drawText(QPointF(textRechteck.left() + 2, r.center().y() - fm.height() / 2 + fm.ascent()), zeile);
            }
            m.restore();
            break;
        }
        }
        // Drawn after the switch, so its grey ground covers the background painted before. The
        // hint is limited to three lines, in a font of a quarter of the height but at most 11
        // points.
        if (hinweis) {
            m.fillRect(r, argb(0xFFF2F2F2));
            randZeichnen();
            m.setFont(anmerkungs_maler::schrift(m, std::min(0.25 * h, 11 * z)));
            m.setPen(argb(0xFF595959));
            zentrierteZeilen(m, anmerkungs_maler::umbrechen(hinweisText, m.font(), textBreite, 3), r);
        }
    }

    // Highlighting is independent of the picture above and also tints fields that were not
    // covered.
    if (_e.felderZeigen) {
        m.fillRect(r, argb(0x2E1AA3D6));
        const bool leer = feld.pflichtLeer();
        // An empty mandatory field comes first: it is framed red even if it is new. Other new
        // fields get the full selection colour, the rest the same colour at 60 percent.
        const quint32 farbe = leer ? 0xFFD32F2F : feld.neuAngelegt ? 0xFF1AA3D6 : 0x991AA3D6;
        m.setPen(QPen(argb(farbe), leer || feld.neuAngelegt ? 1.5 : 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        m.setBrush(Qt::NoBrush);
        m.drawRect(r);
    }
}

// Gives true only when bars were painted. Both ways out with false come before the first fill, so
// the caller can still put its hint there.
bool AnmerkungsMaler::_codeZeichnen(QPainter& m, const QRectF& r, const QString& inhalt, const FormFeld& feld) const {
    // Content made up of nothing but tabs and blanks counts as empty, so no code is asked for.
    if (QString(inhalt).remove(u'\t').trimmed().isEmpty())
        return false;
    QList<CodeBalken> balken;
    // A source passed in replaces the built-in encoder entirely; if it gives no bars, the built-in
    // one is not tried.
    if (_e.codeBalken) {
        balken = _e.codeBalken(inhalt, feld.beschriftung, r.width(), r.height());
    } else {
        for (const BarcodeBalken& b : barcode_bild::codeBalken(inhalt, feld.beschriftung, r.width(), r.height()))
            balken.append({b.b, b.h, b.x, b.y});
    }
    if (balken.isEmpty())
        return false;
    // White goes over the field's background colour, so the black bars stand on a light ground.
    // The bars' positions count from the top-left corner of `r`, in pixels.
    m.fillRect(r, Qt::white);
    // The extra 0.3 pixels close hairline gaps between neighbouring bars.
    for (const CodeBalken& b : balken)
        m.fillRect(QRectF(r.left() + b.x, r.top() + b.y, b.b + 0.3, b.h + 0.3), Qt::black);
    return true;
}

}  // namespace velmor
