// Splitting pages into tiles, cropping, resizing and normalising pages.
// Each hands its per-page decision to the engine rewrite; a split first
// puts the tile entries in place so that the rewrite knows which page each
// tile becomes.
#include "data/dokument/geometrie/geometrie_bearbeitung.h"

#include "data/dokument/seiten_werkzeuge.h"
#include "data/dokument/umschreiben/neu_schreiben.h"
#include "kern/fehler.h"
#include "plattform/engine_arbeiter.h"
#include "plattform/engine_objekte.h"
#include "plattform/zukunft.h"
#include "plattform/zukunft_ablauf.h"

#include <QPointer>
#include <algorithm>
#include <cmath>
#include <vector>

namespace velmor {

namespace {

QList<int> aufsteigend(const QSet<int>& seiten) {
    QList<int> liste(seiten.begin(), seiten.end());
    std::sort(liste.begin(), liste.end());
    return liste;
}

// Markup that other programs draw or select by its own points follows the
// content like its rectangle: quadrilaterals and ink strokes are mapped
// here; the line, vertices and callout points, which the engine cannot
// write, are marked with the matrix for the save pass that maps them.
void markupAbbilden(FPDF_ANNOTATION a, double f, double ex, double ey) {
    const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
    const auto x = [&](float v) { return float(v * f + ex); };
    const auto y = [&](float v) { return float(v * f + ey); };
    const size_t vierecke = pd.FPDFAnnot_CountAttachmentPoints(a);
    for (size_t k = 0; k < vierecke; ++k) {
        FS_QUADPOINTSF q{};
        if (!pd.FPDFAnnot_GetAttachmentPoints(a, k, &q))
            continue;
        const FS_QUADPOINTSF neu{x(q.x1), y(q.y1), x(q.x2), y(q.y2), x(q.x3), y(q.y3), x(q.x4), y(q.y4)};
        pd.FPDFAnnot_SetAttachmentPoints(a, k, &neu);
    }
    if (const unsigned long striche = pd.FPDFAnnot_GetInkListCount(a); striche > 0) {
        std::vector<std::vector<FS_POINTF>> pfade;
        for (unsigned long k = 0; k < striche; ++k) {
            std::vector<FS_POINTF> punkte(pd.FPDFAnnot_GetInkListPath(a, k, nullptr, 0));
            if (!punkte.empty() &&
                pd.FPDFAnnot_GetInkListPath(a, k, punkte.data(), (unsigned long)punkte.size()) != punkte.size())
                punkte.clear();
            for (FS_POINTF& p : punkte)
                p = {x(p.x), y(p.y)};
            pfade.push_back(std::move(punkte));
        }
        pd.FPDFAnnot_RemoveInkList(a);
        for (const std::vector<FS_POINTF>& punkte : pfade)
            if (!punkte.empty())
                pd.FPDFAnnot_AddInkStroke(a, punkte.data(), punkte.size());
    }
    if (pd.FPDFAnnot_HasKey(a, "L") || pd.FPDFAnnot_HasKey(a, "Vertices") || pd.FPDFAnnot_HasKey(a, "CL")) {
        EngineArena arena;
        const QString matrix = QStringLiteral("%1 %2 %3").arg(f, 0, 'g', 17).arg(ex, 0, 'g', 17).arg(ey, 0, 'g', 17);
        pd.FPDFAnnot_SetStringValue(a, "VelmorGroesse", engine_objekte::breitText(matrix, arena));
    }
}

}  // namespace

QFuture<void> anmerkungen_schreiben::zuschnittInDokument(qint64 handle, const QMap<int, PdfRechteck>& zuschnitt) {
    if (zuschnitt.isEmpty())
        return zukunft::fertig();
    return EngineArbeiter::instanz().mitDokument(handle, [zuschnitt](FPDF_DOCUMENT dokument) {
        const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
        const int anzahl = pd.FPDF_GetPageCount(dokument);
        // A page the document does not have, or one that does not load, is
        // passed over: the other pages still get their boxes.
        for (auto it = zuschnitt.cbegin(); it != zuschnitt.cend(); ++it) {
            if (it.key() < 0 || it.key() >= anzahl)
                continue;
            EngineSeite seite(dokument, it.key());
            if (!seite)
                continue;
            // Boxes are in page space, from the page's present origin.
            const PdfPunkt ursprung = engine_objekte::seitenUrsprung(seite.get());
            const PdfRechteck& b = it.value();
            const float l = float(b.links + ursprung.x), u = float(b.unten + ursprung.y);
            const float r = float(b.rechts + ursprung.x), o = float(b.oben + ursprung.y);
            pd.FPDFPage_SetCropBox(seite.get(), l, u, r, o);
            // The trim, bleed and art boxes the page has lie inside its crop
            // box: each is cut to the new one (one that lay wholly outside
            // becomes the crop box).
            using Lesen = FPDF_BOOL (*)(FPDF_PAGE, float*, float*, float*, float*);
            using Setzen = void (*)(FPDF_PAGE, float, float, float, float);
            const std::pair<Lesen, Setzen> boxen[] = {{pd.FPDFPage_GetTrimBox, pd.FPDFPage_SetTrimBox},
                                                      {pd.FPDFPage_GetBleedBox, pd.FPDFPage_SetBleedBox},
                                                      {pd.FPDFPage_GetArtBox, pd.FPDFPage_SetArtBox}};
            for (const auto& [lesen, setzen] : boxen) {
                float bl = 0, bu = 0, br = 0, bo = 0;
                if (!lesen(seite.get(), &bl, &bu, &br, &bo))
                    continue;
                float nl = std::max(std::min(bl, br), l), nu = std::max(std::min(bu, bo), u);
                float nr = std::min(std::max(bl, br), r), no = std::min(std::max(bu, bo), o);
                if (!(nr > nl) || !(no > nu)) {
                    nl = l, nu = u, nr = r, no = o;
                }
                if (nl != bl || nu != bu || nr != br || no != bo)
                    setzen(seite.get(), nl, nu, nr, no);
            }
        }
    });
}

QFuture<void> anmerkungen_schreiben::groesseInDokument(qint64 handle, const QMap<int, GroessenAnpassung>& groesse) {
    if (groesse.isEmpty())
        return zukunft::fertig();
    return EngineArbeiter::instanz().mitDokument(handle, [groesse](FPDF_DOCUMENT dokument) {
        const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
        const int anzahl = pd.FPDF_GetPageCount(dokument);
        for (auto it = groesse.cbegin(); it != groesse.cend(); ++it) {
            const GroessenAnpassung& g = it.value();
            if (it.key() < 0 || it.key() >= anzahl)
                continue;
            const bool endlich = std::isfinite(g.breite) && std::isfinite(g.hoehe) && std::isfinite(g.dx) &&
                                 std::isfinite(g.dy) && std::isfinite(g.faktor);
            if (!endlich || g.breite <= 0 || g.hoehe <= 0 || g.faktor <= 0)
                throw ZustandsFehler(QStringLiteral("Ungültige Seitengröße für Seite {0}"), {QString::number(it.key() + 1)});
            EngineSeite seite(dokument, it.key());
            if (!seite)
                continue;
            // The old visible box: crop box, else media box, normalised.
            float l = 0, u = 0, r = 0, o = 0;
            if (!pd.FPDFPage_GetCropBox(seite.get(), &l, &u, &r, &o) &&
                !pd.FPDFPage_GetMediaBox(seite.get(), &l, &u, &r, &o))
                l = u = r = o = 0;
            const double x0 = std::min(l, r), x1 = std::max(l, r), y0 = std::min(u, o), y1 = std::max(u, o);
            // Scale the content and put the old box's lower-left corner at
            // (dx, dy); the clip keeps what lay outside the old box hidden.
            const double ex = g.dx - g.faktor * x0, ey = g.dy - g.faktor * y0;
            const FS_MATRIX m{float(g.faktor), 0, 0, float(g.faktor), float(ex), float(ey)};
            const FS_RECTF clip{float(g.dx), float(g.dy + (y1 - y0) * g.faktor), float(g.dx + (x1 - x0) * g.faktor),
                                float(g.dy)};
            pd.FPDFPage_TransFormWithClip(seite.get(), &m, &clip);
            const int anmerkungen = pd.FPDFPage_GetAnnotCount(seite.get());
            for (int i = 0; i < anmerkungen; ++i) {
                EngineAnmerkung a(seite.get(), i);
                FS_RECTF rect{};
                if (!a || !pd.FPDFAnnot_GetRect(a.get(), &rect))
                    continue;
                // Before the rectangle: the engine widens a rectangle that
                // new quadrilaterals do not fit in.
                markupAbbilden(a.get(), g.faktor, ex, ey);
                const FS_RECTF neu{float(rect.left * g.faktor + ex), float(rect.top * g.faktor + ey),
                                   float(rect.right * g.faktor + ex), float(rect.bottom * g.faktor + ey)};
                pd.FPDFAnnot_SetRect(a.get(), &neu);
            }
            const float b = float(g.breite), h = float(g.hoehe);
            pd.FPDFPage_SetMediaBox(seite.get(), 0, 0, b, h);
            pd.FPDFPage_SetCropBox(seite.get(), 0, 0, b, h);
            pd.FPDFPage_SetTrimBox(seite.get(), 0, 0, b, h);
            pd.FPDFPage_SetBleedBox(seite.get(), 0, 0, b, h);
            pd.FPDFPage_SetArtBox(seite.get(), 0, 0, b, h);
        }
    });
}

namespace geometrie_bearbeitung {

namespace {

zukunft::Ablauf<void> aufteilenAblauf(PdfBearbeitung& m, QList<SeitenEintragPtr> neu, QList<int> indizes,
                                      NeuSchreibAuftrag o) {
    const QPointer<PdfBearbeitung> selbst(&m);
    const SeitenVerlauf vorher = m.verlauf();
    m.seitenSetzen(neu);
    const Seitenliste kacheln = m.seitenliste();
    // The rewrite takes the page operation over from here on; no other
    // change can slip in before it starts.
    QFuture<QStringList> geschrieben = neu_schreiben::neuSchreiben(m, indizes, o);
    std::exception_ptr fehler;
    try {
        co_await zukunft::warten(geschrieben);
    } catch (...) {
        fehler = std::current_exception();
    }
    if (!selbst)
        throw ZustandsFehler(QStringLiteral("Dokument ist geschlossen"));
    if (fehler) {
        // Tiles without their crop would each show the whole page, and the
        // content meant to go would still be there: the split is taken back
        // as a whole.
        if (m.seitenliste() == kacheln)
            m.verlaufSetzen(vorher);
        std::rethrow_exception(fehler);
    }
    // The tile list in between is no step of its own.
    if (m.rueckgaengigStapel().size() > 1) {
        SeitenVerlauf verlauf = m.verlauf();
        verlauf.rueckgaengig.removeLast();
        m.verlaufSetzen(std::move(verlauf));
    }
}

}  // namespace

QFuture<void> seitenAufteilen(PdfBearbeitung& m, const QSet<int>& seiten, int spalten, int zeilen,
                              std::optional<QList<double>> xAnteile, std::optional<QList<double>> yAnteile,
                              bool inhaltEntfernen) {
    m.vorgangPruefen();
    const bool schnitte = xAnteile || yAnteile;
    const qint64 stuecke = schnitte ? (xAnteile.value_or(QList<double>{}).size() + 1) *
                                          (yAnteile.value_or(QList<double>{}).size() + 1)
                                    : (spalten < 1 || zeilen < 1 ? 0 : qint64(spalten) * zeilen);
    if (seiten.isEmpty() || stuecke < 2)
        return zukunft::fertig();

    const QList<SeitenEintragPtr>& alt = m.eintraege();
    QList<SeitenEintragPtr> neu;
    QList<int> indizes;
    QMap<int, PdfRechteck> zuschnitt;
    QMap<int, QList<PdfRechteck>> aussen;
    for (qsizetype i = 0; i < alt.size(); ++i) {
        const SeitenEintragPtr& e = alt[i];
        if (!seiten.contains(int(i))) {
            neu.append(e);
            continue;
        }
        const auto groesse = seiten_werkzeuge::ungedrehteGroesse(*e->seite);
        const auto [b, h] = groesse;
        const int drehung = e->seite->drehung();
        const QList<PdfRechteck> kacheln =
            schnitte ? seiten_werkzeuge::schnittBoxen(b, h, drehung, xAnteile.value_or(QList<double>{}),
                                                      yAnteile.value_or(QList<double>{}))
                     : seiten_werkzeuge::teilBoxen(b, h, drehung, spalten, zeilen);
        // Cuts that all fall on or outside the edge leave the page whole:
        // it is kept as it is rather than rewritten as a single tile.
        if (kacheln.size() < 2) {
            neu.append(e);
            continue;
        }
        for (qsizetype k = 0; k < kacheln.size(); ++k) {
            const PdfRechteck& t = kacheln[k];
            const int index = int(neu.size());
            // An annotation crossing a cut shows on every tile it touches;
            // a field belongs where its centre is, on both tiles when that
            // lies on the cut.
            QList<AnmerkungPtr> anmerkungen;
            for (const AnmerkungPtr& a : e->anmerkungen)
                if (a->umriss().schneidet(t))
                    anmerkungen.append(a);
            QList<FormFeldZeiger> felder;
            for (const FormFeldZeiger& f : e->felder)
                if (t.enthaelt(f->rechteck.mitte()))
                    felder.append(f);
            SeitenEintragPtr kachel = e->mit({.anmerkungen = anmerkungen, .felder = felder});
            if (k > 0 && kachel->beschriftung)
                kachel = kachel->mitBeschriftung(std::nullopt);
            neu.append(kachel);
            indizes.append(index);
            zuschnitt.insert(index, t);
            if (inhaltEntfernen)
                if (const QList<PdfRechteck> flaechen = seiten_werkzeuge::aussenFlaechen(groesse, t);
                    !flaechen.isEmpty())
                    aussen.insert(index, flaechen);
        }
    }
    if (indizes.isEmpty())
        return zukunft::fertig();

    NeuSchreibAuftrag o;
    o.umschreibungen.append(umschreibung::Zuschnitt{zuschnitt});
    if (!aussen.isEmpty())
        o.umschreibungen.append(umschreibung::Schwaerzen{.flaechen = aussen, .anmerkungenBehalten = true});
    // Annotations and redaction marks the user placed stay on their tile:
    // the removed areas are only what lies outside it.
    o.anmerkungenBehalten = true;
    o.markenBehalten = true;
    return aufteilenAblauf(m, std::move(neu), std::move(indizes), std::move(o)).future();
}

QFuture<int> zuschneiden(PdfBearbeitung& m, const QSet<int>& seiten, std::optional<QMap<int, PdfRechteck>> boxen,
                         std::optional<SeitenRand> rand) {
    m.vorgangPruefen();
    QMap<int, PdfRechteck> zuschnitt;
    for (int i : aufsteigend(seiten)) {
        std::optional<PdfRechteck> box;
        const QuellSeite& seite = *m.eintrag(i)->seite;
        if (boxen && boxen->contains(i))
            box = boxen->value(i);
        else if (rand)
            box = seiten_werkzeuge::sichtbarerRandZuBox(seite, *rand);
        if (!box || !(box->rechts - box->links >= 10) || !(box->oben - box->unten >= 10))
            continue;
        // A box that is the whole page as it stands changes nothing.
        const PdfRechteck ganz = seiten_werkzeuge::sichtbarerRandZuBox(seite, SeitenRand{0, 0, 0, 0});
        constexpr double genau = 0.01;
        if (std::abs(box->links - ganz.links) < genau && std::abs(box->unten - ganz.unten) < genau &&
            std::abs(box->rechts - ganz.rechts) < genau && std::abs(box->oben - ganz.oben) < genau)
            continue;
        zuschnitt.insert(i, *box);
    }
    if (zuschnitt.isEmpty())
        return QtFuture::makeReadyFuture(0);
    const int anzahl = int(zuschnitt.size());
    return neu_schreiben::neuSchreiben(m, zuschnitt.keys(), {.umschreibungen = {umschreibung::Zuschnitt{zuschnitt}}})
        .then([anzahl](const QStringList&) { return anzahl; });
}

QFuture<void> groesseAendern(PdfBearbeitung& m, const QSet<int>& seiten, double breite, double hoehe, bool skalieren,
                             double ausrichtungX, double ausrichtungY) {
    m.vorgangPruefen();
    QMap<int, GroessenAnpassung> groesse;
    for (int i : aufsteigend(seiten))
        if (const auto g = groesseFuer(m, i, breite, hoehe, ausrichtungX, ausrichtungY, skalieren))
            groesse.insert(i, *g);
    if (groesse.isEmpty())
        return zukunft::fertig();
    return neu_schreiben::neuSchreiben(m, groesse.keys(), {.umschreibungen = {umschreibung::Groesse{groesse}}})
        .then([](const QStringList&) {});
}

QFuture<int> seitenNormalisieren(PdfBearbeitung& m, double breite, double hoehe, bool lageBeibehalten) {
    m.vorgangPruefen();
    const double kurz = std::min(breite, hoehe);
    const double lang = std::max(breite, hoehe);
    QMap<int, GroessenAnpassung> groesse;
    for (int i = 0; i < m.seitenzahl(); ++i) {
        const QuellSeite& s = *m.eintraege()[i]->seite;
        const double w = s.breite(), h = s.hoehe();
        double zb = breite, zh = hoehe;
        if (lageBeibehalten) {
            const bool quer = w > h;
            zb = quer ? lang : kurz;
            zh = quer ? kurz : lang;
        }
        if (std::abs(w - zb) < 1 && std::abs(h - zh) < 1)
            continue;
        if (const auto g = groesseFuer(m, i, zb, zh))
            groesse.insert(i, *g);
    }
    if (groesse.isEmpty())
        return QtFuture::makeReadyFuture(0);
    const int anzahl = int(groesse.size());
    return neu_schreiben::neuSchreiben(m, groesse.keys(), {.umschreibungen = {umschreibung::Groesse{groesse}}})
        .then([anzahl](const QStringList&) { return anzahl; });
}

std::optional<GroessenAnpassung> groesseFuer(const PdfBearbeitung& m, int seite, double breite, double hoehe,
                                             double ausrichtungX, double ausrichtungY, bool skalieren) {
    const QuellSeitePtr& s = m.eintrag(seite)->seite;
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

}  // namespace geometrie_bearbeitung
}  // namespace velmor
