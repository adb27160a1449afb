// The form of a flattened copy. Flattening draws the widgets into the page
// content and takes them off the pages, but the form still lists their
// fields: a reader then finds a form whose fields stand nowhere, and the
// widgets stay in the file with everything they carried.
#include "data/formular/formular_nachtrag.h"

#include "kern/fehler.h"
#include "data/pdf/pdf_aufbau.h"
#include "data/pdf/pdf_nachtrag_bearbeiten.h"

#include <QHash>
#include <QSet>

namespace velmor::formular_nachtrag {

namespace {

QByteArray verweisListeText(const QList<qint64>& nummern) {
    QByteArrayList teile;
    for (const qint64 n : nummern)
        teile << QByteArray::number(n) + " 0 R";
    return "[" + teile.join(' ') + "]";
}

// The walk over the field tree: which nodes keep a widget on a page, and
// the new /Kids of the nodes that lost some.
struct Baum {
    const PdfRoh& roh;
    const QSet<qint64>& aufSeiten;
    PdfAenderungen& aenderungen;
    QHash<qint64, bool> bleibt;
    qint64 knoten = 0;

    bool behalten(qint64 n, int tiefe) {
        if (const auto it = bleibt.constFind(n); it != bleibt.cend())
            return *it;
        // A cycle or a tree too deep to walk keeps its node: nothing is
        // dropped that was not seen to be gone.
        bleibt.insert(n, true);
        if (tiefe > 64 || ++knoten > pdf_aufbau::maxFeldKnoten)
            return true;
        bool ergebnis = aufSeiten.contains(n);
        const std::optional<QByteArray> text = pdf_nachtrag::istStrom(roh, n) ? std::nullopt : roh.dict(n);
        const std::optional<QByteArray> kids = text ? pdf_nachtrag::eintragWert(*text, "/Kids") : std::nullopt;
        if (kids) {
            const QList<qint64> alle = _verweisListe(roh, *kids);
            QList<qint64> uebrig;
            for (const qint64 k : alle)
                if (behalten(k, tiefe + 1))
                    uebrig.append(k);
            if (uebrig.size() != alle.size() && !uebrig.isEmpty())
                if (const auto ohne = pdf_nachtrag::ohneEintrag(*text, "/Kids"))
                    aenderungen.setzen(n, pdf_nachtrag::mitEintraegen(*ohne, "/Kids " + verweisListeText(uebrig)));
            ergebnis = ergebnis || !uebrig.isEmpty();
        }
        bleibt.insert(n, ergebnis);
        return ergebnis;
    }
};

}  // namespace

PdfNachtrag abgeflachteFelderEntfernen(const QByteArray& pdf) {
    const PdfRoh roh(pdf);
    const std::optional<qint64> wurzel = PdfRoh::verweis(roh.trailer(), "/Root");
    const std::optional<QByteArray> katalog = wurzel ? roh.dict(*wurzel) : std::nullopt;
    if (!katalog)
        throw FormatFehler(QStringLiteral("Kein Katalog für das Formular"));
    const std::optional<QByteArray> formularWert = pdf_nachtrag::eintragWert(*katalog, "/AcroForm");
    if (!formularWert)
        return {};
    // The form inline in the catalog, or an object of its own.
    const std::optional<qint64> formularNummer = PdfRoh::verweis(*katalog, "/AcroForm");
    const std::optional<QByteArray> formular =
        formularNummer ? roh.dict(*formularNummer)
                       : (formularWert->trimmed().startsWith("<<") ? std::optional(formularWert->trimmed())
                                                                  : std::nullopt);
    if (!formular)
        return {};

    QSet<qint64> aufSeiten;
    for (const qint64 seite : pdf_nachtrag::seitenObjekte(roh))
        for (const qint64 a : annotationenDerSeite(roh, seite))
            aufSeiten.insert(a);
    PdfAenderungen aenderungen(roh);
    Baum baum{roh, aufSeiten, aenderungen, {}, 0};
    const std::optional<QByteArray> felderWert = pdf_nachtrag::eintragWert(*formular, "/Fields");
    const QList<qint64> felder = felderWert ? _verweisListe(roh, *felderWert) : QList<qint64>();
    QList<qint64> uebrig;
    for (const qint64 f : felder)
        if (baum.behalten(f, 0))
            uebrig.append(f);

    if (uebrig.isEmpty()) {
        // No field left: no form. Its defaults and scripts served fields
        // that are page content now.
        const std::optional<QByteArray> ohne = pdf_nachtrag::ohneEintrag(*katalog, "/AcroForm");
        if (!ohne)
            throw FormatFehler(QStringLiteral("Kein Katalog für das Formular"));
        aenderungen.setzen(*wurzel, *ohne);
        return aenderungen.nachtrag();
    }
    if (uebrig.size() == felder.size() && aenderungen.leer())
        return {};
    QByteArray neu = pdf_nachtrag::ohneEintrag(*formular, "/Fields").value_or(*formular);
    neu = pdf_nachtrag::mitEintraegen(neu, "/Fields " + verweisListeText(uebrig));
    // A calculation order names fields: those gone leave it.
    if (const auto co = pdf_nachtrag::eintragWert(neu, "/CO")) {
        QList<qint64> rest;
        for (const qint64 n : _verweisListe(roh, *co))
            if (baum.bleibt.value(n, aufSeiten.contains(n)))
                rest.append(n);
        if (const auto ohne = pdf_nachtrag::ohneEintrag(neu, "/CO"))
            neu = rest.isEmpty() ? *ohne : pdf_nachtrag::mitEintraegen(*ohne, "/CO " + verweisListeText(rest));
    }
    if (formularNummer) {
        aenderungen.setzen(*formularNummer, neu);
    } else if (const auto ohne = pdf_nachtrag::ohneEintrag(*katalog, "/AcroForm")) {
        aenderungen.setzen(*wurzel, pdf_nachtrag::mitEintraegen(*ohne, "/AcroForm " + neu));
    }
    return aenderungen.nachtrag();
}

}  // namespace velmor::formular_nachtrag
