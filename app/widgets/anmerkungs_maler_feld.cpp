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

QString codeName(const QString& art) {
    if (art == u"dataMatrix")
        return QStringLiteral("DataMatrix");
    if (art == u"code128")
        return QStringLiteral("Code 128");
    return QStringLiteral("QR");
}

// Lines centred horizontally in `r`, the block centred vertically.
void zentrierteZeilen(QPainter& m, const QStringList& zeilen, const QRectF& r) {
    const QFontMetricsF fm(m.font(), m.device());
    const double zeile = fm.height();
    double y = r.center().y() - zeile * zeilen.size() / 2;
    for (const QString& z : zeilen) {
        const double breite = fm.horizontalAdvance(z);
        m.drawText(QPointF(r.center().x() - breite / 2, y + fm.ascent()), z);
        y += zeile;
    }
}

}  // namespace

void AnmerkungsMaler::_feld(QPainter& m, const Lauf& l, const FormFeld& feld) const {
    const QRectF r = _rect(l, feld.rechteck);
    const double w = r.width(), h = r.height(), z = l.z;
    const double bb = std::max(0.75, 0.75 * z);
    const QPen rand(argb(0xFF737373), bb, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    const QRectF randRechteck = r.adjusted(bb / 2, bb / 2, -bb / 2, -bb / 2);
    const auto randZeichnen = [&] {
        m.setPen(rand);
        m.setBrush(Qt::NoBrush);
        m.drawRect(randRechteck);
    };
    const double textBreite = std::max(1.0, w - 4);
    const auto schriftGroesse = [&](double faktor) {
        return feld.schriftgroesse > 0 ? feld.schriftgroesse * z : std::min(faktor * h, 12 * z);
    };

    if (feld.geaendert()) {
        m.fillRect(r, Qt::white);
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
            if (!_codeZeichnen(m, r, formular::barcodeInhalt(_e.felder, feld), feld)) {
                hinweis = true;
                hinweisText = sprache::tr("Barcode ({0}): antippen und Inhalt eingeben", {codeName(feld.beschriftung)});
            }
            break;
        case FeldTyp::bild:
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
        default: {
            if (feld.neuAngelegt)
                randZeichnen();
            const bool unterschrift = feld.typ == FeldTyp::unterschrift;
            const QString text = unterschrift && feld.neuAngelegt ? sprache::tr("Unterschrift") : feld.wert;
            if (text.isEmpty())
                break;
            m.save();
            m.setClipRect(r);
            m.setFont(anmerkungs_maler::schrift(m, schriftGroesse(0.65)));
            m.setPen(unterschrift ? argb(0xFF9E9E9E) : QColor(Qt::black));
            const QFontMetricsF fm(m.font(), m.device());
            if (feld.mehrzeilig) {
                double y = r.top() + 1;
                for (const QString& zeile : anmerkungs_maler::umbrechen(text, m.font(), textBreite)) {
                    m.drawText(QPointF(r.left() + 2, y + fm.ascent()), zeile);
                    y += fm.height();
                }
            } else {
                const QString zeile = fm.elidedText(QString(text).replace(u'\n', u' '), Qt::ElideRight, textBreite);
                m.drawText(QPointF(r.left() + 2, r.center().y() - fm.height() / 2 + fm.ascent()), zeile);
            }
            m.restore();
            break;
        }
        }
        if (hinweis) {
            m.fillRect(r, argb(0xFFF2F2F2));
            randZeichnen();
            m.setFont(anmerkungs_maler::schrift(m, std::min(0.25 * h, 11 * z)));
            m.setPen(argb(0xFF595959));
            zentrierteZeilen(m, anmerkungs_maler::umbrechen(hinweisText, m.font(), textBreite, 3), r);
        }
    }

    if (_e.felderZeigen) {
        m.fillRect(r, argb(0x2E1AA3D6));
        const bool leer = feld.pflichtLeer();
        const quint32 farbe = leer ? 0xFFD32F2F : feld.neuAngelegt ? 0xFF1AA3D6 : 0x991AA3D6;
        m.setPen(QPen(argb(farbe), leer || feld.neuAngelegt ? 1.5 : 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        m.setBrush(Qt::NoBrush);
        m.drawRect(r);
    }
}

bool AnmerkungsMaler::_codeZeichnen(QPainter& m, const QRectF& r, const QString& inhalt, const FormFeld& feld) const {
    if (QString(inhalt).remove(u'\t').trimmed().isEmpty())
        return false;
    QList<CodeBalken> balken;
    if (_e.codeBalken) {
        balken = _e.codeBalken(inhalt, feld.beschriftung, r.width(), r.height());
    } else {
        for (const BarcodeBalken& b : barcode_bild::codeBalken(inhalt, feld.beschriftung, r.width(), r.height()))
            balken.append({b.b, b.h, b.x, b.y});
    }
    if (balken.isEmpty())
        return false;
    m.fillRect(r, Qt::white);
    // The extra 0.3 pixels close hairline gaps between neighbouring bars.
    for (const CodeBalken& b : balken)
        m.fillRect(QRectF(r.left() + b.x, r.top() + b.y, b.b + 0.3, b.h + 0.3), Qt::black);
    return true;
}

}  // namespace velmor
