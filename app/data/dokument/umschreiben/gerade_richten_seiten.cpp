// Deskewing and cleaning scanned pages: each chosen page rendered alone,
// its pixels worked off the window's thread, and every changed page
// replaced by a picture of the result, in one undo step.
#include "data/dokument/umschreiben/umschreiben.h"

#include "data/dokument/bilder_pdf.h"
#include "data/dokument/gerade_richten.h"
#include "data/dokument/seiten_ersatz.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/dokument/struktur/lesezeichen_bearbeitung.h"
#include "data/dokument/umschreiben/neu_schreiben.h"
#include "kern/fehler.h"
#include "plattform/engine_arbeiter.h"
#include "plattform/engine_objekte.h"
#include "plattform/pdfium_bindungen.h"
#include "plattform/zukunft_ablauf.h"

#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QtConcurrent>
#include <algorithm>
#include <cmath>

namespace velmor::umschreiben {

namespace {

// 200 dpi, at most 30 million pixels per page.
constexpr double geradeMassstab = 200.0 / 72.0;
constexpr double maxGeradePixel = 30'000'000.0;

struct GeradePixel {
    QByteArray pixel;  // BGRA, rows without padding
    int breite = 0;
    int hoehe = 0;
    double seitenBreite = 0;
    double seitenHoehe = 0;
    int vierteldrehungen = 0;
    bool scan = true;
};

// What a page's content is made of, for telling a scan from a normal PDF
// page.
enum class InhaltsArt { bild, sichtbar, unsichtbar };

struct InhaltsObjekt {
    InhaltsArt art;
    QRectF rechteck;  // page space
};

// Forms nested deeper than this count as drawn content.
constexpr int maxFormTiefe = 8;

// An object's kind; a form counts as a picture when all it draws are
// pictures.
InhaltsArt inhaltsArt(const PdfiumBindungen& pd, FPDF_PAGEOBJECT o, int tiefe) {
    switch (pd.FPDFPageObj_GetType(o)) {
    case FPDF_PAGEOBJ_IMAGE:
        return InhaltsArt::bild;
    case FPDF_PAGEOBJ_TEXT: {
        // Recognised text lies invisibly over the picture of a scan.
        const int modus = pd.FPDFTextObj_GetTextRenderMode(o);
        return modus == FPDF_TEXTRENDERMODE_INVISIBLE || modus == FPDF_TEXTRENDERMODE_CLIP ? InhaltsArt::unsichtbar
                                                                                             : InhaltsArt::sichtbar;
    }
    case FPDF_PAGEOBJ_PATH: {
        // A path that neither fills nor strokes only clips.
        int fuellung = FPDF_FILLMODE_NONE;
        FPDF_BOOL strich = 0;
        if (!pd.FPDFPath_GetDrawMode(o, &fuellung, &strich))
            return InhaltsArt::sichtbar;
        return fuellung == FPDF_FILLMODE_NONE && !strich ? InhaltsArt::unsichtbar : InhaltsArt::sichtbar;
    }
    case FPDF_PAGEOBJ_FORM: {
        if (tiefe >= maxFormTiefe)
            return InhaltsArt::sichtbar;
        InhaltsArt art = InhaltsArt::unsichtbar;
        const int n = pd.FPDFFormObj_CountObjects(o);
        for (int i = 0; i < n; ++i) {
            FPDF_PAGEOBJECT kind = pd.FPDFFormObj_GetObject(o, static_cast<unsigned long>(i));
            const InhaltsArt a = kind ? inhaltsArt(pd, kind, tiefe + 1) : InhaltsArt::sichtbar;
            if (a == InhaltsArt::sichtbar)
                return a;
            if (a == InhaltsArt::bild)
                art = a;
        }
        return art;
    }
    default:
        return InhaltsArt::sichtbar;
    }
}

// Whether the page is a scan: pictures cover at least 80 % of it, and
// nothing visible but pictures is drawn, except what a picture drawn later
// hides. Text or drawings make it a normal PDF page, which a deskew would
// turn into a picture and so lose its text.
bool istScan(FPDF_PAGE seite) {
    const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
    const double flaeche = double(pd.FPDF_GetPageWidthF(seite)) * pd.FPDF_GetPageHeightF(seite);
    if (!(flaeche > 0))
        return false;
    QList<InhaltsObjekt> objekte;
    const int n = pd.FPDFPage_CountObjects(seite);
    for (int i = 0; i < n; ++i) {
        FPDF_PAGEOBJECT o = pd.FPDFPage_GetObject(seite, i);
        if (!o)
            return false;
        const InhaltsArt art = inhaltsArt(pd, o, 0);
        if (art == InhaltsArt::unsichtbar)
            continue;
        float links = 0, unten = 0, rechts = 0, oben = 0;
        if (!pd.FPDFPageObj_GetBounds(o, &links, &unten, &rechts, &oben))
            return false;
        objekte.append({art, QRectF(QPointF(links, unten), QPointF(rechts, oben)).normalized()});
    }
    // From the last drawn back: the pictures drawn later than an object
    // are known when it is met. Only a few large ones are kept as covers,
    // so a page of many objects is looked at once each.
    constexpr qsizetype maxDecken = 8;
    QList<QRectF> decken;
    double bildFlaeche = 0;
    for (qsizetype i = objekte.size() - 1; i >= 0; --i) {
        const InhaltsObjekt& obj = objekte[i];
        if (obj.art == InhaltsArt::bild) {
            const double a = obj.rechteck.width() * obj.rechteck.height();
            bildFlaeche += a;
            if (a >= 0.1 * flaeche && decken.size() < maxDecken)
                decken.append(obj.rechteck);
            continue;
        }
        if (std::none_of(decken.cbegin(), decken.cend(), [&](const QRectF& d) { return d.contains(obj.rechteck); }))
            return false;
    }
    return bildFlaeche >= 0.8 * flaeche;
}

bool seiteIstScan(const QByteArray& pdf) {
    EngineDokument dokument = EngineDokument::ausBytes(pdf);
    EngineSeite seite(dokument ? dokument.get() : nullptr, 0);
    return seite && istScan(seite.get());
}

// The page unturned, over white, with its annotations and fields; no
// pixels when the engine gives no image.
GeradePixel geradeRendern(const QByteArray& pdf, int seitenNummer) {
    const GerenderteSeite r = bilder_pdf::einzelseiteRendern(pdf, seitenNummer, geradeMassstab, maxGeradePixel);
    GeradePixel g{{}, 0, 0, r.breite, r.hoehe, r.vierteldrehungen};
    if (r.bild.isNull())
        return g;
    const QImage bild = r.bild.convertToFormat(QImage::Format_ARGB32);
    g.breite = bild.width();
    g.hoehe = bild.height();
    g.pixel = QByteArray(qsizetype(g.breite) * g.hoehe * 4, Qt::Uninitialized);
    for (int y = 0; y < g.hoehe; ++y)
        std::copy_n(bild.constScanLine(y), qsizetype(g.breite) * 4, g.pixel.data() + qsizetype(y) * g.breite * 4);
    return g;
}

zukunft::Ablauf<gerade_richten::GeradeLauf> geradeRichtenAblauf(PdfBearbeitung& m, QList<int> indizes,
                                                                std::optional<QString> aufbereiten,
                                                                std::function<void(int, int)> fortschritt) {
    const std::shared_ptr<void> vorgang = m.vorgangBeginnen();
    const QPointer<PdfBearbeitung> selbst(&m);
    // The straightened pages keep the annotations of their entries.
    QFuture<void> gelesenF = pdf_bearbeitung::eingelesenAbwarten(m);
    co_await zukunft::warten(gelesenF);
    const QList<SeitenEintragPtr> vorher = m.eintraege();

    QList<BildSeite> fertig;
    gerade_richten::GeradeLauf lauf;
    for (int p = 0; p < indizes.size(); ++p) {
        if (fortschritt)
            fortschritt(p + 1, int(indizes.size()));
        const int q = indizes[p];
        // The page alone, its own annotations and additions left out: they
        // stay on the new page and must not be burnt into the picture (an
        // addition resolved here would count this page as the only one).
        const QList<SeitenEintragPtr> allein{
            vorher[q]->mit({.anmerkungen = QList<AnmerkungPtr>{}, .zusaetze = QList<SeitenZusatz>{}})};
        QFuture<SpeicherErgebnis> alleinF = dokument_speichern::schreiben(m, allein, SchreibAuftrag{});
        const QByteArray pdf = (co_await zukunft::warten(alleinF)).pdf;
        const int nummer = q + 1;
        // Cleaning up is asked for the pages chosen; deskewing takes scans
        // only, whatever pages were chosen.
        const bool nurScans = !aufbereiten;
        QFuture<GeradePixel> renderF = EngineArbeiter::instanz().ausfuehren([pdf, nummer, nurScans] {
            if (nurScans && !seiteIstScan(pdf))
                return GeradePixel{.scan = false};
            return geradeRendern(pdf, nummer);
        });
        GeradePixel gerendert = co_await zukunft::warten(renderF);
        if (!selbst)
            throw ZustandsFehler(QStringLiteral("Dokument ist geschlossen"));
        if (!gerendert.scan)
            ++lauf.normaleSeiten;
        if (gerendert.pixel.isEmpty())
            continue;
        QFuture<gerade_richten::GeradeErgebnis> arbeitF =
            QtConcurrent::run([pixel = std::move(gerendert.pixel), w = gerendert.breite, h = gerendert.hoehe,
                               q = gerendert.vierteldrehungen, aufbereiten]() mutable {
                return aufbereiten ? gerade_richten::seiteAufbereiten(std::move(pixel), w, h, *aufbereiten)
                                   : gerade_richten::seiteGeradeRechnen(pixel, w, h, q);
            });
        const gerade_richten::GeradeErgebnis e = co_await zukunft::warten(arbeitF);
        if (!selbst)
            throw ZustandsFehler(QStringLiteral("Dokument ist geschlossen"));
        if (!e.jpeg)
            continue;
        fertig.append({*e.jpeg, gerendert.seitenBreite, gerendert.seitenHoehe});
        lauf.seiten.append({q, e.winkel});
    }
    if (lauf.seiten.isEmpty())
        co_return lauf;

    QFuture<LesezeichenZwischenstand::Ladung> zeichenF = lesezeichen_bearbeitung::zeichenHolen(m);
    const LesezeichenZwischenstand::Ladung zeichen = co_await zukunft::warten(zeichenF);
    if (!selbst)
        throw ZustandsFehler(QStringLiteral("Dokument ist geschlossen"));

    QFuture<QByteArray> neuF = bilder_pdf::bilderPdf(fertig);
    const QByteArray neu = co_await zukunft::warten(neuF);
    QFuture<LadeErgebnis> ladenF = neu_schreiben::alsQuelleLaden(
        m, neu, aufbereiten ? QStringLiteral("Aufbereitet") : QStringLiteral("Gerade gerichtet"), lauf.seiten.size());
    const LadeErgebnis geladen = co_await zukunft::warten(ladenF);

    // The picture holds the fields, text edits and page texts now; the page
    // keeps its label, turn, own annotations, scales and pending additions.
    QList<int> ersetzt;
    for (const auto& e : lauf.seiten)
        ersetzt.append(e.seite);
    const seiten_ersatz::Ersatz ersatz =
        seiten_ersatz::einsetzen(m.eintraege(), vorher, ersetzt, geladen.eintraege,
                                 [](int, const SeitenEintrag& alt, SeitenEintragsFelder& f) {
                                     f.anmerkungen = alt.anmerkungen;
                                     f.zusaetze = alt.zusaetze;
                                 });
    if (zeichen.vollstaendig)
        lesezeichen_bearbeitung::zeichenErsetzen(m, m.daten().lesezeichen.value_or(zeichen.liste), ersatz.paare);
    seiten_ersatz::alsZielMerken(m, ersatz.paare);
    m.seitenSetzen(ersatz.liste);
    co_return lauf;
}

}  // namespace

QFuture<gerade_richten::GeradeLauf> geradeRichten(PdfBearbeitung& m, const QSet<int>& indizes,
                                                  std::optional<QString> aufbereiten,
                                                  std::function<void(int, int)> fortschritt) {
    m.vorgangPruefen();
    QList<int> liste;
    for (int i : indizes)
        if (i >= 0 && i < m.seitenzahl())
            liste << i;
    std::sort(liste.begin(), liste.end());
    if (liste.isEmpty())
        return QtFuture::makeReadyFuture(gerade_richten::GeradeLauf{});
    return geradeRichtenAblauf(m, liste, std::move(aufbereiten), std::move(fortschritt));
}

}  // namespace velmor::umschreiben
