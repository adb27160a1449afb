// Rewriting pages through the engine: changes only the engine can make in
// the page content (crop, size, page objects, redaction, colour, fonts,
// images, overlays) are made by writing the pages through the save pipeline
// and loading the result back as a new source, as one undo step. Own
// annotations, unapplied redaction marks, labels and bookmarks are carried
// across so that the user keeps them on the rewritten pages.
#include "data/dokument/pdf_bearbeitung.h"

#include "kern/fehler.h"
#include "plattform/engine_arbeiter.h"
#include "plattform/zukunft_ablauf.h"

#include <algorithm>
#include <cmath>

namespace velmor {

namespace {

template <typename T>
std::optional<QMap<int, T>> neuVerschluesselt(const std::optional<QMap<int, T>>& nachIndex, const QList<int>& indizes) {
    if (!nachIndex)
        return std::nullopt;
    QMap<int, T> nachPosition;
    for (int j = 0; j < indizes.size(); ++j)
        if (const auto it = nachIndex->constFind(indizes[j]); it != nachIndex->constEnd())
            nachPosition.insert(j, *it);
    return nachPosition;
}

}  // namespace

QFuture<QStringList> PdfBearbeitung::_neuSchreiben(const QList<int>& indizes, const NeuSchreibOptionen& optionen) {
    if (indizes.isEmpty())
        return QtFuture::makeReadyFuture(QStringList{});
    return _neuSchreibenAblauf(indizes, optionen);
}

zukunft::Ablauf<QStringList> PdfBearbeitung::_neuSchreibenAblauf(QList<int> indizes, NeuSchreibOptionen o) {
    // The rewritten entries go back by index after the engine's work.
    const std::shared_ptr<void> vorgang = _vorgangBeginnen();
    const QPointer<PdfBearbeitung> selbst(this);
    for (int i : std::as_const(indizes))
        _eintrag(i);

    // The bookmarks are read from the present sources before the rewritten
    // document joins them.
    QFuture<ZeichenLadung> zeichenF = _zeichenHolen().future();
    const ZeichenLadung zeichen = co_await zukunft::warten(zeichenF);
    if (!selbst)
        throw ZustandsFehler(QStringLiteral("Dokument ist geschlossen"));

    const QList<SeitenEintragPtr> vorher = eintraege();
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
            e = e->_mit({.zusaetze = QList<SeitenZusatz>{}});
        const QList<PdfRechteck> bereiche = o.schwaerzung ? o.schwaerzung->value(i) : QList<PdfRechteck>{};
        if (bereiche.isEmpty() || o.anmerkungenBehalten) {
            geschrieben.append(e);
            continue;
        }
        geschrieben.append(e->_mit({.anmerkungen = _nebenFlaechen(e->anmerkungen, bereiche)}));
    }

    SchreibOptionen s;
    s.alsBild = o.alsBild;
    s.alsBildDpi = o.alsBildDpi;
    s.einfaerben = o.einfaerben;
    s.grau = o.grau;
    s.graustufen = o.graustufen;
    s.groesse = neuVerschluesselt(o.groesse, indizes);
    s.mitAnhaengen = false;
    s.mitAnmerkungen = true;
    s.objekte = neuVerschluesselt(std::optional(o.objekte), indizes).value_or(QMap<int, QList<SeitenObjektAenderung>>{});
    s.optimieren = o.optimieren;
    s.optimiert = o.optimiert;
    s.schriftErgebnis = o.schriftErgebnis;
    s.schriften = o.schriften;
    s.schwaerzung = neuVerschluesselt(o.schwaerzung, indizes);
    s.schwaerzRest = o.schwaerzRest;
    s.schwaerzBild = o.schwaerzBild;
    s.zuschnitt = neuVerschluesselt(o.zuschnitt, indizes);
    if (o.ueberlagerung) {
        Ueberlagerung u = *o.ueberlagerung;
        u.seiten = neuVerschluesselt(std::optional(o.ueberlagerung->seiten), indizes).value_or(QMap<int, int>{});
        s.ueberlagerung = u;
    }

    QFuture<SpeicherErgebnis> schreibenF = _schreiben(geschrieben, s);
    const SpeicherErgebnis bytes = co_await zukunft::warten(schreibenF);
    QFuture<LadeErgebnis> ladenF = _alsQuelleLaden(bytes.pdf, QStringLiteral("Neu geschrieben"), indizes.size());
    const LadeErgebnis geladen = co_await zukunft::warten(ladenF);

    QList<SeitenEintragPtr> liste = eintraege();
    QList<QPair<QuellSeitePtr, QuellSeitePtr>> ersatz;
    for (int j = 0; j < indizes.size(); ++j) {
        const int i = indizes[j];
        const SeitenEintragPtr& alt = vorher[i];
        SeitenEintragsFelder f = *geladen.eintraege[j];
        const std::optional<PdfRechteck> zuschnitt =
            o.zuschnitt && o.zuschnitt->contains(i) ? std::optional(o.zuschnitt->value(i)) : std::nullopt;
        const std::optional<GroessenAnpassung> groesse =
            o.groesse && o.groesse->contains(i) ? std::optional(o.groesse->value(i)) : std::nullopt;
        for (AnmerkungPtr& a : f.anmerkungen) {
            if (zuschnitt)
                a = a->verschoben(-zuschnitt->links, -zuschnitt->unten);
            if (groesse)
                a = a->transformiert(groesse->faktor, groesse->dx, groesse->dy);
        }
        // Redaction marks are never written: unless this rewrite applied
        // them, they come along, moved with the page.
        if (o.markenBehalten || !o.schwaerzung || o.schwaerzung->value(i).isEmpty())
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
        // this write; a redacted one takes nothing over from there.
        if (!o.schwaerzung || o.schwaerzung->value(i).isEmpty()) {
            Ursprung u = _ursprung(*alt->seite);
            if (zuschnitt)
                u = u.nachZuschnitt(*zuschnitt);
            if (groesse)
                u = u.nachGroesse(*groesse);
            _urspruenge.insert({f.seite->dokument().get(), f.seite->nummer()}, std::move(u));
        }
        // The label stays the page's own: read back from a file of only the
        // rewritten pages it could come back as a plain page number (a
        // label "1" on the first rewritten page is written as no label).
        f.beschriftung = alt->beschriftung;
        if (!ganz)
            f.zusaetze = alt->zusaetze;
        ersatz.append({alt->seite, f.seite});
        liste[i] = SeitenEintrag::neu(std::move(f));
    }
    // An incomplete bookmark load is not retargeted: it is not kept either,
    // and the next load reads every source again.
    if (zeichen.vollstaendig)
        _zeichenErsetzen(_lesezeichenListe.value_or(zeichen.liste), ersatz);
    _setzen(liste);
    co_return bytes.uebersprungen;
}

PdfBearbeitung::Ursprung PdfBearbeitung::Ursprung::nachGroesse(const GroessenAnpassung& g) const {
    // The pass maps a point p of the page to g.faktor · (p − ecke) + (g.dx,
    // g.dy), `ecke` the corner of the page's visible box, and puts that
    // box at the origin. Recorded against the source's own box corner,
    // which stood at (groesse.dx, groesse.dy) before and at `ecke` minus
    // `versatz` now: the factors multiply, the offsets follow.
    Ursprung u = *this;
    const double f = groesse ? groesse->faktor : 1.0;
    u.groesse = SeitenSkalierung{f * g.faktor, g.dx - g.faktor * versatz.x, g.dy - g.faktor * versatz.y};
    u.versatz = {-u.groesse->dx, -u.groesse->dy};
    return u;
}

PdfBearbeitung::Ursprung PdfBearbeitung::Ursprung::nachZuschnitt(const PdfRechteck& box) const {
    // The crop leaves the page's content and annotations in place and
    // moves only where the visible box begins.
    Ursprung u = *this;
    u.versatz = {versatz.x + std::min(box.links, box.rechts), versatz.y + std::min(box.unten, box.oben)};
    return u;
}

PdfBearbeitung::Ursprung PdfBearbeitung::_ursprung(const QuellSeite& seite) const {
    const auto it = _urspruenge.constFind({seite.dokument().get(), seite.nummer()});
    return it != _urspruenge.constEnd() ? *it : Ursprung{seite.dokument(), seite.nummer()};
}

zukunft::Ablauf<LadeErgebnis> PdfBearbeitung::_alsQuelleLaden(QByteArray pdf, QString name, qsizetype seiten) {
    const QPointer<PdfBearbeitung> selbst(this);
    QFuture<LadeErgebnis> ladenF = _laden(pdf, name);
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
    _quelleHinzufuegen(geladen.dokument);
    co_return geladen;
}

QList<AnmerkungPtr> PdfBearbeitung::_nebenFlaechen(const QList<AnmerkungPtr>& anmerkungen,
                                                   const QList<PdfRechteck>& bereiche) {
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

void PdfBearbeitung::_zeichenErsetzen(const QList<LesezeichenPtr>& liste,
                                      const QList<QPair<QuellSeitePtr, QuellSeitePtr>>& ersatz) {
    if (liste.isEmpty())
        return;
    QList<LesezeichenPtr> neu;
    neu.reserve(liste.size());
    for (const LesezeichenPtr& z : liste) {
        const auto treffer = std::find_if(ersatz.begin(), ersatz.end(), [&](const auto& paar) {
            return z->zeigtAuf({paar.first->dokument(), paar.first->nummer()});
        });
        neu.append(treffer == ersatz.end()
                       ? z
                       : z->mitErsatz({treffer->second->dokument(), treffer->second->nummer()}));
    }
    // The bookmarks lead to the same places as before: the saved file does
    // not change by this, so the counter stays.
    _lesezeichenListe = neu;
}

std::optional<GroessenAnpassung> PdfBearbeitung::_groesseFuer(int seite, double breite, double hoehe,
                                                              double ausrichtungX, double ausrichtungY,
                                                              bool skalieren) const {
    const QuellSeitePtr& s = _eintrag(seite)->seite;
    const int r = s->drehung();
    const bool quer = r % 2 == 1;
    const double w0 = quer ? s->hoehe() : s->breite();
    const double h0 = quer ? s->breite() : s->hoehe();
    const double w = quer ? hoehe : breite;
    const double hu = quer ? breite : hoehe;
    if (!(w0 > 0) || !(h0 > 0) || !(w >= 10) || !(hu >= 10))
        return std::nullopt;
    const double f = skalieren ? std::min(w / w0, hu / h0) : 1.0;
    double fx = ausrichtungX, fy = ausrichtungY;
    switch (r) {
    case 1:
        fx = 1 - ausrichtungY;
        fy = ausrichtungX;
        break;
    case 2:
        fx = 1 - ausrichtungX;
        fy = 1 - ausrichtungY;
        break;
    case 3:
        fx = ausrichtungY;
        fy = 1 - ausrichtungX;
        break;
    default:
        break;
    }
    return GroessenAnpassung{w, hu, (w - w0 * f) * fx, (hu - h0 * f) * fy, f};
}

QFuture<QList<SeitenObjekt>> PdfBearbeitung::objekteLesen(int seite) const {
    const QuellSeitePtr& s = _eintrag(seite)->seite;
    return anmerkungen_schreiben::seitenObjekteLesen(s->dokument()->handle(), s->nummer() - 1);
}

QFuture<void> PdfBearbeitung::objekteAendern(int seite, const QList<SeitenObjektAenderung>& aenderungen) {
    _eintrag(seite);
    if (aenderungen.isEmpty())
        return zukunft::fertig();
    NeuSchreibOptionen o;
    o.objekte.insert(seite, aenderungen);
    return _neuSchreiben({seite}, o).then([](const QStringList&) {});
}

}  // namespace velmor
