// Rewriting pages through the engine: changes only the engine can make in
// the page content (crop, size, page objects, redaction, colour, fonts,
// images, overlays) are made by writing the pages through the save pipeline
// and loading the result back as a new source, as one undo step. Own
// annotations, unapplied redaction marks, labels and bookmarks are carried
// across so that the user keeps them on the rewritten pages.
#include "data/dokument/umschreiben/neu_schreiben.h"

#include "data/dokument/speichern/dokument_speichern.h"
#include "data/dokument/struktur/lesezeichen_bearbeitung.h"
#include "kern/fehler.h"
#include "plattform/engine_arbeiter.h"
#include "plattform/zukunft_ablauf.h"

#include <QPointer>
#include <algorithm>
#include <cmath>

namespace velmor::neu_schreiben {

namespace {

zukunft::Ablauf<QStringList> neuSchreibenAblauf(PdfBearbeitung& m, QList<int> indizes, NeuSchreibAuftrag o) {
    // The rewritten entries go back by index after the engine's work.
    const std::shared_ptr<void> vorgang = m.vorgangBeginnen();
    const QPointer<PdfBearbeitung> selbst(&m);
    for (int i : std::as_const(indizes))
        m.eintrag(i);
    // The rewritten pages keep the annotations of their entries: those
    // still being read from the file come first.
    QFuture<void> gelesenF = pdf_bearbeitung::eingelesenAbwarten(m);
    co_await zukunft::warten(gelesenF);

    // The bookmarks are read from the present sources before the rewritten
    // document joins them.
    QFuture<LesezeichenZwischenstand::Ladung> zeichenF = lesezeichen_bearbeitung::zeichenHolen(m);
    const LesezeichenZwischenstand::Ladung zeichen = co_await zukunft::warten(zeichenF);
    if (!selbst)
        throw ZustandsFehler(QStringLiteral("Dokument ist geschlossen"));

    const auto* schwaerzung = schreib_auftrag::finden<umschreibung::Schwaerzen>(o.umschreibungen);
    const auto* zuschnitte = schreib_auftrag::finden<umschreibung::Zuschnitt>(o.umschreibungen);
    const auto* groessen = schreib_auftrag::finden<umschreibung::Groesse>(o.umschreibungen);

    const QList<SeitenEintragPtr> vorher = m.eintraege();
    // Page additions count their page among the pages written: unless the
    // whole document is written in its order, they stay pending on the new
    // entries and are drawn when it is.
    bool ganz = indizes.size() == vorher.size();
    for (int j = 0; j < indizes.size() && ganz; ++j)
        ganz = indizes[j] == j;
    QList<SeitenEintragPtr> geschrieben;
    for (int i : std::as_const(indizes)) {
        SeitenEintragPtr e = vorher[i];
        if (!ganz && !e->zusaetze.isEmpty())
            e = e->mit({.zusaetze = QList<SeitenZusatz>{}});
        const QList<PdfRechteck> bereiche = schwaerzung ? schwaerzung->flaechen.value(i) : QList<PdfRechteck>{};
        if (bereiche.isEmpty() || o.anmerkungenBehalten) {
            geschrieben.append(e);
            continue;
        }
        geschrieben.append(e->mit({.anmerkungen = nebenFlaechen(e->anmerkungen, bereiche)}));
    }

    SchreibAuftrag s;
    s.mitAnhaengen = false;
    s.mitAnmerkungen = true;
    for (const Umschreibung& u : std::as_const(o.umschreibungen))
        s.umschreibungen.append(schreib_auftrag::aufPositionen(u, indizes));

    QFuture<SpeicherErgebnis> schreibenF = dokument_speichern::schreiben(m, geschrieben, s);
    const SpeicherErgebnis bytes = co_await zukunft::warten(schreibenF);
    QFuture<LadeErgebnis> ladenF = alsQuelleLaden(m, bytes.pdf, QStringLiteral("Neu geschrieben"), indizes.size());
    const LadeErgebnis geladen = co_await zukunft::warten(ladenF);

    QList<SeitenEintragPtr> liste = m.eintraege();
    QList<QPair<QuellSeitePtr, QuellSeitePtr>> ersatz;
    QList<LesezeichenLage> lagen;
    for (int j = 0; j < indizes.size(); ++j) {
        const int i = indizes[j];
        const SeitenEintragPtr& alt = vorher[i];
        SeitenEintragsFelder f = *geladen.eintraege[j];
        const std::optional<PdfRechteck> zuschnitt =
            zuschnitte && zuschnitte->boxen.contains(i) ? std::optional(zuschnitte->boxen.value(i)) : std::nullopt;
        const std::optional<GroessenAnpassung> groesse =
            groessen && groessen->seiten.contains(i) ? std::optional(groessen->seiten.value(i)) : std::nullopt;
        for (AnmerkungPtr& a : f.anmerkungen) {
            if (zuschnitt)
                a = a->verschoben(-zuschnitt->links, -zuschnitt->unten);
            if (groesse)
                a = a->transformiert(groesse->faktor, groesse->dx, groesse->dy);
        }
        // Redaction marks are never written: unless this rewrite applied
        // them, they come along, moved with the page.
        if (o.markenBehalten || !schwaerzung || schwaerzung->flaechen.value(i).isEmpty())
            for (const AnmerkungPtr& a : alt->anmerkungen) {
                if (a->art != AnmerkungsArt::schwaerzung)
                    continue;
                if (groesse)
                    f.anmerkungen.append(a->transformiert(groesse->faktor, groesse->dx, groesse->dy));
                else if (zuschnitt)
                    f.anmerkungen.append(a->verschoben(-zuschnitt->links, -zuschnitt->unten));
                else
                    f.anmerkungen.append(a);
            }
        // The new page stands for the page the old one stood for, moved by
        // this write: links and names of the file still lead to it. A
        // redacted one takes nothing else over from there.
        {
            QuellUrsprung u = m.ursprung(*alt->seite);
            if (zuschnitt)
                u = u.nachZuschnitt(*zuschnitt);
            if (groesse)
                u = u.nachGroesse(*groesse);
            if (schwaerzung && !schwaerzung->flaechen.value(i).isEmpty())
                u.nurZiel = true;
            m.ursprungMerken(*f.seite, std::move(u));
        }
        // The label stays the page's own: read back from a file of only the
        // rewritten pages it could come back as a plain page number (a
        // label "1" on the first rewritten page is written as no label).
        f.beschriftung = alt->beschriftung;
        if (!ganz)
            f.zusaetze = alt->zusaetze;
        // Bookmarks keep their place on the page as the annotations do.
        LesezeichenLage lage;
        if (zuschnitt)
            lage = lage.dann({1, -zuschnitt->links, -zuschnitt->unten});
        if (groesse)
            lage = lage.dann({groesse->faktor, groesse->dx, groesse->dy});
        lagen.append(lage);
        ersatz.append({alt->seite, f.seite});
        liste[i] = SeitenEintrag::neu(std::move(f));
    }
    // An incomplete bookmark load is not retargeted: it is not kept either,
    // and the next load reads every source again.
    if (zeichen.vollstaendig)
        lesezeichen_bearbeitung::zeichenErsetzen(m, m.daten().lesezeichen.value_or(zeichen.liste), ersatz, lagen);
    m.seitenSetzen(liste);
    co_return bytes.uebersprungen;
}

zukunft::Ablauf<LadeErgebnis> alsQuelleLadenAblauf(PdfBearbeitung& m, QByteArray pdf, QString name,
                                                   qsizetype seiten) {
    const QPointer<PdfBearbeitung> selbst(&m);
    QFuture<LadeErgebnis> ladenF = dokument_laden::laden(pdf, name);
    const LadeErgebnis geladen = co_await zukunft::warten(ladenF);
    if (!selbst) {
        // Nobody takes the document over: it is closed here.
        EngineArbeiter::instanz().dokumentSchliessen(geladen.dokument->handle());
        throw ZustandsFehler(QStringLiteral("Dokument ist geschlossen"));
    }
    if (geladen.eintraege.size() != seiten) {
        EngineArbeiter::instanz().dokumentSchliessen(geladen.dokument->handle());
        throw ZustandsFehler(QStringLiteral("Seiten ließen sich nicht neu schreiben"));
    }
    m.quelleHinzufuegen(geladen.dokument);
    co_return geladen;
}

}  // namespace

QFuture<QStringList> neuSchreiben(PdfBearbeitung& m, const QList<int>& indizes, const NeuSchreibAuftrag& auftrag) {
    if (indizes.isEmpty())
        return QtFuture::makeReadyFuture(QStringList{});
    return neuSchreibenAblauf(m, indizes, auftrag);
}

QFuture<LadeErgebnis> alsQuelleLaden(PdfBearbeitung& m, QByteArray pdf, QString name, qsizetype seiten) {
    return alsQuelleLadenAblauf(m, std::move(pdf), std::move(name), seiten);
}

QList<AnmerkungPtr> nebenFlaechen(const QList<AnmerkungPtr>& anmerkungen, const QList<PdfRechteck>& bereiche) {
    // Area and outline overlap or touch.
    const auto beruehrt = [](const PdfRechteck& bereich, const PdfRechteck& umriss) {
        return bereich.links <= umriss.rechts && umriss.links <= bereich.rechts && bereich.unten <= umriss.oben &&
               umriss.unten <= bereich.oben;
    };
    QList<AnmerkungPtr> bleiben;
    for (const AnmerkungPtr& a : anmerkungen) {
        if (a->art == AnmerkungsArt::schwaerzung)
            continue;
        const PdfRechteck umriss = a->umriss();
        if (std::none_of(bereiche.begin(), bereiche.end(), [&](const PdfRechteck& b) { return beruehrt(b, umriss); }))
            bleiben.append(a);
    }
    return bleiben;
}

}  // namespace velmor::neu_schreiben
