// Rewrites of what pages draw without changing the page structure:
// greyscale, recolouring, image recompression and pages as images. Each
// goes through the engine rewrite as one undo step; the colours of own
// annotations change in that same step.
#include "data/dokument/pdf_bearbeitung.h"

#include "data/dokument/farben_pdfium.h"
#include "kern/fehler.h"
#include "plattform/zukunft.h"
#include "plattform/zukunft_ablauf.h"

#include <algorithm>
#include <memory>

namespace velmor {

namespace {

// Without a set the result is every page, 0 to anzahl - 1. An empty set is something else and
// yields an empty list, which the callers treat as nothing to do. Indices from a set are sorted
// but not checked against anzahl: {7, 2} with anzahl 5 gives 2, 7.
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

}  // namespace

// The check for a running page operation throws here, straight at the caller, before a coroutine
// or a future exists. Without kommentare the colour function stays empty, which tells
// _farbenAblauf to leave the annotations alone.
QFuture<BildZaehlung> PdfBearbeitung::inGraustufen(std::optional<QSet<int>> indizes, bool kommentare) {
    _vorgangPruefen();
    NeuSchreibOptionen o;
    o.graustufen = true;
    std::function<quint32(quint32)> farbe;
    if (kommentare)
        farbe = [](quint32 alt) {
            const auto g = quint32(anmerkungen_schreiben::grauwert(int((alt >> 16) & 0xFF), int((alt >> 8) & 0xFF),
                                                                   int(alt & 0xFF)));
            // The one grey value fills all three channels: g = 0x80 gives 0x808080, and an old
            // colour with alpha 0x40 becomes 0x40808080.
            return mitAlpha(alt, g << 16 | g << 8 | g);
        };
    return _farbenAblauf(gewaehlt(indizes, seitenzahl()), std::move(o), std::move(farbe)).future();
}

QFuture<BildZaehlung> PdfBearbeitung::einfaerben(const Einfaerbung& einfaerbung, std::optional<QSet<int>> indizes,
                                                bool kommentare) {
    _vorgangPruefen();
    NeuSchreibOptionen o;
    o.einfaerben = einfaerbung;
    std::function<quint32(quint32)> farbe;
    if (kommentare)
        farbe = [einfaerbung](quint32 alt) {
            // The lambda holds its own copy of einfaerbung, because it runs after the rewrite,
            // when the caller's reference may be gone.
            return mitAlpha(alt, farbeFuer(einfaerbung, int((alt >> 16) & 0xFF), int((alt >> 8) & 0xFF),
                                           int(alt & 0xFF)));
        };
    return _farbenAblauf(gewaehlt(indizes, seitenzahl()), std::move(o), std::move(farbe)).future();
}

// The arguments are taken by value, since they must live across the wait for the rewrite.
zukunft::Ablauf<BildZaehlung> PdfBearbeitung::_farbenAblauf(QList<int> indizes, NeuSchreibOptionen o,
                                                            std::function<quint32(quint32)> anmerkungsFarbe) {
    const QPointer<PdfBearbeitung> selbst(this);
    auto gezaehlt = std::make_shared<BildZaehlung>();
    // The count is shared with the callback, so that it stays valid for whichever of the two lives
    // longer.
    o.grau = [gezaehlt](const BildZaehlung& z) { *gezaehlt = z; };
    if (indizes.isEmpty())
        co_return BildZaehlung{};
    QFuture<QStringList> f = _neuSchreiben(indizes, o);
    co_await zukunft::warten(f);
    // The model may have been destroyed during the wait; no member may be touched before this
    // check.
    if (!selbst)
        throw ZustandsFehler(QStringLiteral("Dokument ist geschlossen"));
    if (anmerkungsFarbe) {
        // The annotation colours change in the list the rewrite left, not
        // as a step of their own: one undo takes back pages and colours.
        QList<SeitenEintragPtr> liste = eintraege();
        bool anders = false;
        for (int i : std::as_const(indizes)) {
            // The indices may lie outside the list, as the selection is not filtered by range.
            // Pages without annotations keep their shared entry.
            if (i < 0 || i >= liste.size() || liste[i]->anmerkungen.isEmpty())
                continue;
            QList<AnmerkungPtr> neu;
            neu.reserve(liste[i]->anmerkungen.size());
            // Annotations are copied, not recoloured in place: earlier page lists on the undo
            // stack may share them and must keep the old colours.
            for (const AnmerkungPtr& a : liste[i]->anmerkungen)
                neu.append(a->kopie({.farbe = anmerkungsFarbe(a->farbe)}));
            liste[i] = liste[i]->_mit({.anmerkungen = neu});
            anders = true;
        }
        if (anders) {
            // Assigned directly instead of through _setzen, which would add a second undo step.
            _eintraege = std::make_shared<const QList<SeitenEintragPtr>>(liste);
            emit geaendert();
        }
    }
    co_return *gezaehlt;
}

QFuture<OptimierungsErgebnis> PdfBearbeitung::bilderOptimieren(const BildOptimierung& optionen) {
    _vorgangPruefen();
    return _optimierenAblauf(optionen).future();
}

zukunft::Ablauf<OptimierungsErgebnis> PdfBearbeitung::_optimierenAblauf(BildOptimierung optionen) {
    const QPointer<PdfBearbeitung> selbst(this);
    auto ergebnis = std::make_shared<OptimierungsErgebnis>();
    NeuSchreibOptionen o;
    o.optimieren = optionen;
    o.optimiert = [ergebnis](const OptimierungsErgebnis& e) { *ergebnis = e; };
    const QList<int> alle = gewaehlt(std::nullopt, seitenzahl());
    if (alle.isEmpty())
        co_return OptimierungsErgebnis{};
    // The depth before the rewrite shows whether it added a step: 3 before and 4 after means there
    // is one to take back.
    const qsizetype schritteVorher = _rueckgaengig.size();
    QFuture<QStringList> f = _neuSchreiben(alle, o);
    co_await zukunft::warten(f);
    if (!selbst)
        throw ZustandsFehler(QStringLiteral("Dokument ist geschlossen"));
    // Nothing re-encoded: the step is taken back and leaves no trace on
    // either stack (the rewrite emptied the redo stack already).
    if (ergebnis->bilder == 0 && _rueckgaengig.size() > schritteVorher) {
        // The newest undo entry is the page list from before the rewrite. Taking it restores that
        // list and shortens the stack at once, without filling the redo stack as rueckgaengig()
        // would.
        _eintraege = _rueckgaengig.takeLast();
        emit geaendert();
    }
    co_return *ergebnis;
}

QFuture<int> PdfBearbeitung::seitenAlsBild(const QSet<int>& indizes, int dpi) {
    _vorgangPruefen();
    return _alsBildAblauf(gewaehlt(indizes, seitenzahl()), dpi).future();
}

// After the wait only the shared counter is read and no member, so this needs no check that the
// model still exists.
zukunft::Ablauf<int> PdfBearbeitung::_alsBildAblauf(QList<int> indizes, int dpi) {
    auto anzahl = std::make_shared<int>(0);
    if (indizes.isEmpty())
        co_return 0;
    NeuSchreibOptionen o;
    o.alsBildDpi = dpi;
    o.alsBild = [anzahl](int n) { *anzahl = n; };
    QFuture<QStringList> f = _neuSchreiben(indizes, o);
    co_await zukunft::warten(f);
    co_return *anzahl;
}

}  // namespace velmor
