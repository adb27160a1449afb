/*
 * Builds test PDFs by assembling page content as text and handing the pages to pdfAusSeiten; the
 * content depends on the arguments alone. Encryption is left to the external qpdf. EngineSperre
 * occupies the engine thread with one job: the constructor waits until that job runs, and
 * freigeben lets it go and waits for its end.
 */
#include "gemeinsam/ansicht_hilfe.h"

#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"

#include <cmath>

namespace velmor::test {

QByteArray pdfMitDrehungen() {
    QList<TestSeite> seiten;
    for (int drehung : {0, 90, 180, 270}) {
        TestSeite s;
        s.breite = 600;
        s.hoehe = 400;
        s.drehung = drehung;
        s.inhalt = textInhalt(QStringLiteral("Hallo"), 50, 300, 20);
        seiten << s;
    }
    // The text lies 50 right of and 300 above the crop corner (100, 50), the same offsets as on
    // the rotated pages, while the visible area shrinks to 400 × 340.
    TestSeite zuschnitt;
    zuschnitt.breite = 600;
    zuschnitt.hoehe = 400;
    zuschnitt.zusatz = "/CropBox [100 50 500 390]";
    zuschnitt.inhalt = textInhalt(QStringLiteral("Hallo"), 150, 350, 20);
    seiten << zuschnitt;
    return pdfAusSeiten(seiten);
}

QByteArray pdfMitZeichnungen(int anzahl) {
    static const QStringList woerter = {"Beton", "Stahl", "Tragwerk", "Last", "Moment", "Querschnitt", "Bewehrung",
                                        "Pfeiler", "Decke", "Statik", "Nachweis", "Spannung", "Fuge", "Anker"};
    QList<TestSeite> seiten;
    seiten.reserve(anzahl);
    for (int n = 0; n < anzahl; ++n) {
        TestSeite s;
        QByteArray c = textInhalt(QStringLiteral("Bericht Seite %1").arg(n + 1), 56, 790, 20);
        for (int z = 0; z < 40; ++z) {
            QStringList zeile;
            for (int w = 0; w < 9; ++w)
                zeile << woerter[(n * 7 + z * 3 + w * 5) % woerter.size()];
            c += textInhalt(zeile.join(u' '), 56, 760 - z * 11.5, 9);
        }
        // A drawing: a grid, a polyline of 240 segments and filled circles.
        c += "q 0.2 0.3 0.6 RG 0.5 w\n";
        for (int g = 0; g <= 10; ++g) {
            c += pdfZahl(56 + g * 48) + " 60 m " + pdfZahl(56 + g * 48) + " 280 l S\n";
            c += "56 " + pdfZahl(60 + g * 22) + " m 536 " + pdfZahl(60 + g * 22) + " l S\n";
        }
        c += "0.8 0.1 0.1 RG 1.2 w 56 170 m\n";
        // The curve ends at x = 536 and y stays within 170 ± 90, so it keeps inside the grid (56
        // to 536 by 60 to 280); n shifts the sine from page to page.
        for (int k = 1; k <= 240; ++k)
            c += pdfZahl(56 + k * 2) + " " + pdfZahl(170 + 90 * std::sin((k + n * 11) * 0.09) * std::cos(k * 0.013)) +
                 " l\n";
        c += "S\n";
        for (int k = 0; k < 12; ++k) {
            // Each circle is four cubic curves with control points offset by 0.55 r, here 3.3.
            // Blue falls to 0.35 at k = 11, still a valid colour value.
            const double cx = 80 + k * 38, cy = 320 + (k % 3) * 16, r = 6;
            c += pdfZahl(0.1 * (k % 5)) + " 0.5 " + pdfZahl(0.9 - 0.05 * k) + " rg " + pdfZahl(cx + r) + " " + pdfZahl(cy) +
                 " m " + pdfZahl(cx + r) + " " + pdfZahl(cy + r * 0.55) + " " + pdfZahl(cx + r * 0.55) + " " + pdfZahl(cy + r) +
                 " " + pdfZahl(cx) + " " + pdfZahl(cy + r) + " c " + pdfZahl(cx - r * 0.55) + " " + pdfZahl(cy + r) + " " +
                 pdfZahl(cx - r) + " " + pdfZahl(cy + r * 0.55) + " " + pdfZahl(cx - r) + " " + pdfZahl(cy) + " c " +
                 pdfZahl(cx - r) + " " + pdfZahl(cy - r * 0.55) + " " + pdfZahl(cx - r * 0.55) + " " + pdfZahl(cy - r) + " " +
                 pdfZahl(cx) + " " + pdfZahl(cy - r) + " c " + pdfZahl(cx + r * 0.55) + " " + pdfZahl(cy - r) + " " +
                 pdfZahl(cx + r) + " " + pdfZahl(cy - r * 0.55) + " " + pdfZahl(cx + r) + " " + pdfZahl(cy) + " c f\n";
        }
        c += "Q\n";
        s.inhalt = c;
        seiten << s;
    }
    return pdfAusSeiten(seiten);
}

std::optional<QByteArray> verschluesselt(const QByteArray& pdf, const QString& benutzer, const QString& besitzer,
                                         const QStringList& rechte) {
    // 256 is the key length; the restrictions follow it, and "--" closes the encryption options.
    QStringList optionen = {QStringLiteral("--encrypt"), benutzer, besitzer, QStringLiteral("256")};
    optionen << rechte << QStringLiteral("--");
    const QByteArray ergebnis = qpdfUmschreiben(pdf, optionen);
    if (ergebnis.isEmpty())
        return std::nullopt;
    return ergebnis;
}

EngineSperre::EngineSperre() {
    auto gestartet = std::make_shared<std::promise<void>>();
    auto laeuft = gestartet->get_future();
    std::shared_future<void> frei = _frei.get_future().share();
    _job = EngineArbeiter::instanz().ausfuehren(
        [gestartet, frei] {
            gestartet->set_value();
            frei.wait();
        },
        EnginePrioritaet::Hoch);
    // Returning earlier could leave the job still queued and the engine thread free for other
    // work.
    laeuft.wait();
}

void EngineSperre::freigeben() {
    // The destructor calls this again after an explicit release, and a second set_value would
    // throw std::future_error.
    if (!_freigegeben) {
        _frei.set_value();
        _freigegeben = true;
    }
    _job.waitForFinished();
}

}  // namespace velmor::test
