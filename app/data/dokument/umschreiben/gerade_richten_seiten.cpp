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
};

// The page unturned, over white, with its annotations and fields; no
// pixels when the engine gives no image.
GeradePixel geradeRendern(const QByteArray& pdf, int seitenNummer) {
    const GerenderteSeite r = bilder_pdf::einzelseiteRendern(pdf, seitenNummer, geradeMassstab, maxGeradePixel);
    GeradePixel g{{}, 0, 0, r.breite, r.hoehe};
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

zukunft::Ablauf<QList<gerade_richten::GeradeSeite>> geradeRichtenAblauf(PdfBearbeitung& m, QList<int> indizes,
                                                                         std::optional<QString> aufbereiten,
                                                                         std::function<void(int, int)> fortschritt) {
    const std::shared_ptr<void> vorgang = m.vorgangBeginnen();
    const QPointer<PdfBearbeitung> selbst(&m);
    const QList<SeitenEintragPtr> vorher = m.eintraege();

    QList<BildSeite> fertig;
    QList<gerade_richten::GeradeSeite> ergebnis;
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
        QFuture<GeradePixel> renderF =
            EngineArbeiter::instanz().ausfuehren([pdf, nummer] { return geradeRendern(pdf, nummer); });
        GeradePixel gerendert = co_await zukunft::warten(renderF);
        if (!selbst)
            throw ZustandsFehler(QStringLiteral("Dokument ist geschlossen"));
        if (gerendert.pixel.isEmpty())
            continue;
        QFuture<gerade_richten::GeradeErgebnis> arbeitF =
            QtConcurrent::run([pixel = std::move(gerendert.pixel), w = gerendert.breite, h = gerendert.hoehe,
                               aufbereiten]() mutable {
                return aufbereiten ? gerade_richten::seiteAufbereiten(std::move(pixel), w, h, *aufbereiten)
                                   : gerade_richten::seiteGeradeRechnen(pixel, w, h);
            });
        const gerade_richten::GeradeErgebnis e = co_await zukunft::warten(arbeitF);
        if (!selbst)
            throw ZustandsFehler(QStringLiteral("Dokument ist geschlossen"));
        if (!e.jpeg)
            continue;
        fertig.append({*e.jpeg, gerendert.seitenBreite, gerendert.seitenHoehe});
        ergebnis.append({q, e.winkel});
    }
    if (ergebnis.isEmpty())
        co_return ergebnis;

    QFuture<LesezeichenZwischenstand::Ladung> zeichenF = lesezeichen_bearbeitung::zeichenHolen(m);
    const LesezeichenZwischenstand::Ladung zeichen = co_await zukunft::warten(zeichenF);
    if (!selbst)
        throw ZustandsFehler(QStringLiteral("Dokument ist geschlossen"));

    QFuture<QByteArray> neuF = bilder_pdf::bilderPdf(fertig);
    const QByteArray neu = co_await zukunft::warten(neuF);
    QFuture<LadeErgebnis> ladenF = neu_schreiben::alsQuelleLaden(
        m, neu, aufbereiten ? QStringLiteral("Aufbereitet") : QStringLiteral("Gerade gerichtet"), ergebnis.size());
    const LadeErgebnis geladen = co_await zukunft::warten(ladenF);

    // The picture holds the fields, text edits and page texts now; the page
    // keeps its label, turn, own annotations, scales and pending additions.
    QList<int> ersetzt;
    for (const auto& e : ergebnis)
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
    co_return ergebnis;
}

}  // namespace

QFuture<QList<gerade_richten::GeradeSeite>> geradeRichten(PdfBearbeitung& m, const QSet<int>& indizes,
                                                          std::optional<QString> aufbereiten,
                                                          std::function<void(int, int)> fortschritt) {
    m.vorgangPruefen();
    QList<int> liste;
    for (int i : indizes)
        if (i >= 0 && i < m.seitenzahl())
            liste << i;
    std::sort(liste.begin(), liste.end());
    if (liste.isEmpty())
        return QtFuture::makeReadyFuture(QList<gerade_richten::GeradeSeite>{});
    return geradeRichtenAblauf(m, liste, std::move(aufbereiten), std::move(fortschritt));
}

}  // namespace velmor::umschreiben
