// Rewrites of what pages draw without changing the page structure:
// greyscale, recolouring, image recompression and pages as images. Each
// goes through the engine rewrite as one undo step; the colours of own
// annotations change in that same step. And the page objects of a page,
// read and changed through the same rewrite.
#include "data/dokument/umschreiben/umschreiben.h"

#include "data/dokument/farben_pdfium.h"
#include "data/dokument/umschreiben/neu_schreiben.h"
#include "kern/fehler.h"
#include "plattform/zukunft.h"
#include "plattform/zukunft_ablauf.h"

#include <QPointer>
#include <algorithm>
#include <memory>

namespace velmor::umschreiben {

namespace {

QList<int> gewaehlt(const std::optional<QSet<int>>& indizes, int anzahl) {
    QList<int> liste;
    if (indizes) {
        liste = QList<int>(indizes->begin(), indizes->end());
        std::sort(liste.begin(), liste.end());
    } else {
        for (int i = 0; i < anzahl; ++i)
            liste.append(i);
    }
    return liste;
}

// The alpha byte stays; red, green and blue come from `rgb` (0x00RRGGBB).
quint32 mitAlpha(quint32 alt, quint32 rgb) { return (alt & 0xFF000000u) | (rgb & 0x00FFFFFFu); }

// `farbe` is the greyscale or recolouring pass of the rewrite; the pass's
// count goes into the result.
template <typename Farbe>
zukunft::Ablauf<BildZaehlung> farbenAblauf(PdfBearbeitung& m, QList<int> indizes, Farbe farbe,
                                           std::function<quint32(quint32)> anmerkungsFarbe) {
    const QPointer<PdfBearbeitung> selbst(&m);
    auto gezaehlt = std::make_shared<BildZaehlung>();
    farbe.gezaehlt = [gezaehlt](const BildZaehlung& z) { *gezaehlt = z; };
    if (indizes.isEmpty())
        co_return BildZaehlung{};
    QFuture<QStringList> f = neu_schreiben::neuSchreiben(m, indizes, {.umschreibungen = {std::move(farbe)}});
    co_await zukunft::warten(f);
    if (!selbst)
        throw ZustandsFehler(QStringLiteral("Dokument ist geschlossen"));
    if (anmerkungsFarbe) {
        // The annotation colours change in the list the rewrite left, not
        // as a step of their own: one undo takes back pages and colours.
        QList<SeitenEintragPtr> liste = m.eintraege();
        bool anders = false;
        for (int i : std::as_const(indizes)) {
            if (i < 0 || i >= liste.size() || liste[i]->anmerkungen.isEmpty())
                continue;
            QList<AnmerkungPtr> neu;
            neu.reserve(liste[i]->anmerkungen.size());
            for (const AnmerkungPtr& a : liste[i]->anmerkungen)
                neu.append(a->kopie({.farbe = anmerkungsFarbe(a->farbe)}));
            liste[i] = liste[i]->mit({.anmerkungen = neu});
            anders = true;
        }
        if (anders) {
            SeitenVerlauf verlauf = m.verlauf();
            verlauf.aktuell = std::make_shared<const QList<SeitenEintragPtr>>(liste);
            m.verlaufSetzen(std::move(verlauf));
        }
    }
    co_return *gezaehlt;
}

zukunft::Ablauf<OptimierungsErgebnis> optimierenAblauf(PdfBearbeitung& m, BildOptimierung optionen) {
    const QPointer<PdfBearbeitung> selbst(&m);
    auto ergebnis = std::make_shared<OptimierungsErgebnis>();
    umschreibung::Optimieren o{.optionen = optionen,
                               .gezaehlt = [ergebnis](const OptimierungsErgebnis& e) { *ergebnis = e; }};
    const QList<int> alle = gewaehlt(std::nullopt, m.seitenzahl());
    if (alle.isEmpty())
        co_return OptimierungsErgebnis{};
    const qsizetype schritteVorher = m.rueckgaengigStapel().size();
    QFuture<QStringList> f = neu_schreiben::neuSchreiben(m, alle, {.umschreibungen = {std::move(o)}});
    co_await zukunft::warten(f);
    if (!selbst)
        throw ZustandsFehler(QStringLiteral("Dokument ist geschlossen"));
    // Nothing re-encoded: the step is taken back and leaves no trace on
    // either stack (the rewrite emptied the redo stack already).
    if (ergebnis->bilder == 0 && m.rueckgaengigStapel().size() > schritteVorher) {
        SeitenVerlauf verlauf = m.verlauf();
        verlauf.aktuell = verlauf.rueckgaengig.takeLast();
        m.verlaufSetzen(std::move(verlauf));
    }
    co_return *ergebnis;
}

zukunft::Ablauf<int> alsBildAblauf(PdfBearbeitung& m, QList<int> indizes, int dpi) {
    auto anzahl = std::make_shared<int>(0);
    if (indizes.isEmpty())
        co_return 0;
    umschreibung::AlsBild o{.dpi = dpi, .gezaehlt = [anzahl](int n) { *anzahl = n; }};
    QFuture<QStringList> f = neu_schreiben::neuSchreiben(m, indizes, {.umschreibungen = {std::move(o)}});
    co_await zukunft::warten(f);
    co_return *anzahl;
}

}  // namespace

QFuture<BildZaehlung> inGraustufen(PdfBearbeitung& m, std::optional<QSet<int>> indizes, bool kommentare) {
    m.vorgangPruefen();
    std::function<quint32(quint32)> farbe;
    if (kommentare)
        farbe = [](quint32 alt) {
            const auto g = quint32(anmerkungen_schreiben::grauwert(int((alt >> 16) & 0xFF), int((alt >> 8) & 0xFF),
                                                                   int(alt & 0xFF)));
            return mitAlpha(alt, g << 16 | g << 8 | g);
        };
    return farbenAblauf(m, gewaehlt(indizes, m.seitenzahl()), umschreibung::Graustufen{}, std::move(farbe)).future();
}

QFuture<BildZaehlung> einfaerben(PdfBearbeitung& m, const Einfaerbung& einfaerbung, std::optional<QSet<int>> indizes,
                                 bool kommentare) {
    m.vorgangPruefen();
    std::function<quint32(quint32)> farbe;
    if (kommentare)
        farbe = [einfaerbung](quint32 alt) {
            return mitAlpha(alt, farbeFuer(einfaerbung, int((alt >> 16) & 0xFF), int((alt >> 8) & 0xFF),
                                           int(alt & 0xFF)));
        };
    return farbenAblauf(m, gewaehlt(indizes, m.seitenzahl()), umschreibung::Einfaerben{.einfaerbung = einfaerbung},
                        std::move(farbe))
        .future();
}

QFuture<OptimierungsErgebnis> bilderOptimieren(PdfBearbeitung& m, const BildOptimierung& optionen) {
    m.vorgangPruefen();
    return optimierenAblauf(m, optionen).future();
}

QFuture<int> seitenAlsBild(PdfBearbeitung& m, const QSet<int>& indizes, int dpi) {
    m.vorgangPruefen();
    return alsBildAblauf(m, gewaehlt(indizes, m.seitenzahl()), dpi).future();
}

QFuture<QList<SeitenObjekt>> objekteLesen(const PdfBearbeitung& m, int seite) {
    const QuellSeitePtr& s = m.eintrag(seite)->seite;
    return anmerkungen_schreiben::seitenObjekteLesen(s->dokument()->handle(), s->nummer() - 1);
}

QFuture<void> objekteAendern(PdfBearbeitung& m, int seite, const QList<SeitenObjektAenderung>& aenderungen) {
    m.eintrag(seite);
    if (aenderungen.isEmpty())
        return zukunft::fertig();
    umschreibung::Objekte o;
    o.seiten.insert(seite, aenderungen);
    return neu_schreiben::neuSchreiben(m, {seite}, {.umschreibungen = {std::move(o)}}).then([](const QStringList&) {});
}

}  // namespace velmor::umschreiben
