// What barcode and image fields hold: the content a barcode shows and the
// picture stored in an image field's value.

#include "data/formular/formular.h"

#include <QHash>
#include <QRegularExpression>

namespace velmor::formular {

namespace {

// Decides which fields feed a barcode; types that fall to the default, barcodes and image fields
// among them, add nothing to its content.
bool liefertWert(FeldTyp typ) {
    switch (typ) {
    case FeldTyp::text:
    case FeldTyp::datum:
    case FeldTyp::menue:
    case FeldTyp::liste:
    case FeldTyp::kontrollkaestchen:
    case FeldTyp::optionsfeld:
        return true;
    default:
        return false;
    }
}

}  // namespace

// A non-blank `aktion` wins and is returned untrimmed; otherwise each distinct field name gives
// one value, in the order of `felder`, not of `optionen`.
QString barcodeInhalt(const QList<FormFeldZeiger>& felder, const FormFeld& feld) {
    if (!feld.aktion.trimmed().isEmpty())
        return feld.aktion;
    QStringList namen;
    QHash<QString, QString> werte;
    for (const FormFeldZeiger& f : felder) {
        if (!f || !liefertWert(f->typ))
            continue;
        // An empty `optionen` means no filter by name.
        if (!feld.optionen.isEmpty() && !feld.optionen.contains(f->name))
            continue;
        const bool schalter = f->typ == FeldTyp::kontrollkaestchen || f->typ == FeldTyp::optionsfeld;
        const QString wert = schalter ? (f->an() ? f->exportwert : QString()) : f->wert;
        if (!werte.contains(f->name)) {
            namen << f->name;
            // Switches sharing a name fill one slot: off then on with export value "b" gives "b".
            // Other repeated fields keep the first value.
            werte.insert(f->name, wert);
        } else if (schalter && f->an()) {
            werte[f->name] = wert;
        }
    }
    QStringList teile;
    teile.reserve(namen.size());
    for (const QString& n : namen)
        teile << werte.value(n);
    // Empty values keep their place: "A", "", "B" becomes A, two tabs, B.
    return teile.join(u'\t');
}

std::optional<JpegBild> bildfeldLesen(const QString& wert) {
    // Nine digits at most keep both sizes within `int` for `toInt()` below.
    static const QRegularExpression form(QStringLiteral(R"(^jpeg:(\d{1,9})x(\d{1,9}):(.*)$)"),
                                         QRegularExpression::DotMatchesEverythingOption);
    const auto m = form.match(wert);
    if (!m.hasMatch())
        return std::nullopt;
    const auto dekodiert =
        QByteArray::fromBase64Encoding(m.captured(3).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!dekodiert)
        return std::nullopt;
    return JpegBild{m.captured(1).toInt(), m.captured(2).toInt(), *dekodiert};
}

}  // namespace velmor::formular
