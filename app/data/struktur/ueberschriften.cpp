// Headings found in the page text, for documents without a usable outline.
#include "data/struktur/inhalt.h"

#include "plattform/engine_arbeiter.h"
#include "plattform/engine_objekte.h"
#include "plattform/grosse_puffer.h"
#include "plattform/pdfium_bindungen.h"
#include "plattform/text_lesefolge.h"
#include "plattform/zukunft_ablauf.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <vector>

namespace velmor::inhalt {

namespace {

constexpr int stichprobeJeZeile = 200;
constexpr int kuerzesteZeile = 2;
constexpr int laengsteZeile = 120;
constexpr double wiederholtAnteil = 0.3;
constexpr double grossFaktor = 1.2;
constexpr double nummerFaktor = 0.95;
constexpr int fettGewicht = 600;
constexpr int tiefsteEbene = 2;

}  // namespace

namespace {

// Pages read in one engine job: the viewer's pages are drawn between two
// jobs, so that a detection never holds the engine for long.
constexpr int seitenJeAuftrag = 16;

zukunft::Ablauf<QList<LesezeichenEintrag>> erkennen(qint64 handle, int seitenzahl, int lesen,
                                                     std::optional<QByteArray> rohdaten) {
    EngineArbeiter& arbeiter = EngineArbeiter::instanz();
    // The pages are read in a document of their own over the same bytes:
    // what the engine keeps of every page it parsed (fonts, images,
    // objects) goes when that document closes, instead of staying with the
    // document the viewer shows for as long as the tab is open.
    qint64 eigen = 0;
    if (rohdaten) {
        QFuture<qint64> geoeffnet = arbeiter.mitDokument(
            handle,
            [bytes = *rohdaten](FPDF_DOCUMENT gezeigt) -> qint64 {
                const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
                EngineDokument d = EngineDokument::ausBytes(bytes);
                // Bytes the engine does not read as the same document:
                // the shown one is read instead.
                if (!d || pd.FPDF_GetPageCount(d.get()) != pd.FPDF_GetPageCount(gezeigt))
                    return 0;
                return EngineArbeiter::dokumentAufnehmen(std::move(d));
            },
            EnginePrioritaet::Niedrig);
        eigen = co_await zukunft::warten(geoeffnet);
    }
    const qint64 quelle = eigen ? eigen : handle;
    QList<TextZeile> zeilen;
    std::exception_ptr fehler;
    try {
        for (int von = 0; von < lesen; von += seitenJeAuftrag) {
            const int bis = std::min(lesen, von + seitenJeAuftrag);
            QFuture<QList<TextZeile>> stueck = arbeiter.mitDokument(
                quelle, [von, bis](FPDF_DOCUMENT d) { return _zeilenLesen(d, von, bis); }, EnginePrioritaet::Niedrig);
            zeilen += co_await zukunft::warten(stueck);
            // The tab closed meanwhile: the rest is read for nobody.
            if (eigen && !arbeiter.istOffen(handle))
                throw EngineFehler(EngineArbeiter::geschlossenMeldung());
        }
    } catch (...) {
        fehler = std::current_exception();
    }
    if (eigen) {
        arbeiter.dokumentSchliessen(eigen, EnginePrioritaet::Niedrig);
        // What the engine freed with it stays with the engine thread's
        // allocator otherwise, a hundred megabytes and more on a long file.
        arbeiter.ausfuehren([] { grosse_puffer::freienSpeicherZurueckgeben(); }, EnginePrioritaet::Niedrig);
    }
    if (fehler)
        std::rethrow_exception(fehler);
    // The picking needs no engine and keeps no state.
    co_return ueberschriftenAusZeilen(zeilen, seitenzahl);
}

}  // namespace

QFuture<QList<LesezeichenEintrag>> ueberschriftenErkennen(qint64 handle, int seiten,
                                                          std::optional<QByteArray> rohdaten) {
    if (!EngineArbeiter::instanz().istOffen(handle))
        return QtFuture::makeReadyFuture(QList<LesezeichenEintrag>{});
    return erkennen(handle, seiten, std::clamp(seiten, 0, maxUeberschriftSeiten), std::move(rohdaten));
}

QList<TextZeile> _zeilenLesen(FPDF_DOCUMENT dokument, int seiten) { return _zeilenLesen(dokument, 0, seiten); }

QList<TextZeile> _zeilenLesen(FPDF_DOCUMENT dokument, int von, int bis) {
    const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
    QList<TextZeile> zeilen;
    for (int index = std::max(von, 0); index < bis; ++index) {
        EngineSeite seite(dokument, index);
        if (!seite)
            continue;
        const ansicht_engine::TextInLesefolge lesefolge = ansicht_engine::textInLesefolge(dokument, index, seite.get());
        const EngineTextSeite& text = lesefolge.text;
        if (!text)
            continue;
        float l = 0, b = 0, r = 0, t = 0;
        double unten = 0;
        if (pd.FPDFPage_GetCropBox(seite.get(), &l, &b, &r, &t) || pd.FPDFPage_GetMediaBox(seite.get(), &l, &b, &r, &t))
            unten = std::min(b, t);

        QString puffer;
        double summe = 0;
        int fett = 0, gezaehlt = 0;
        double hoechste = -std::numeric_limits<double>::infinity();
        const auto beenden = [&] {
            const QString zeile = puffer.simplified();
            if (!zeile.isEmpty() && gezaehlt > 0)
                zeilen.append({fett * 2 > gezaehlt, summe / gezaehlt,
                               // A line without any character box lies at the foot.
                               std::isfinite(hoechste) ? hoechste - unten : 0.0, index + 1, zeile});
            puffer.clear();
            summe = 0;
            fett = gezaehlt = 0;
            hoechste = -std::numeric_limits<double>::infinity();
        };
        const int anzahl = pd.FPDFText_CountChars(text.get());
        for (int k = 0; k < anzahl; ++k) {
            const char32_t zeichen = pd.FPDFText_GetUnicode(text.get(), k);
            if (zeichen == 10 || zeichen == 13) {
                beenden();
                continue;
            }
            puffer.append(QString::fromUcs4(&zeichen, 1));
            if (zeichen == 32)
                continue;
            summe += pd.FPDFText_GetFontSize(text.get(), k);
            if (pd.FPDFText_GetFontWeight(text.get(), k) >= fettGewicht)
                ++fett;
            ++gezaehlt;
            double links = 0, rechts = 0, boden = 0, oben = 0;
            if (pd.FPDFText_GetCharBox(text.get(), k, &links, &rechts, &boden, &oben))
                hoechste = std::max(hoechste, oben);
        }
        beenden();
    }
    return zeilen;
}

QList<LesezeichenEintrag> ueberschriftenAusZeilen(const QList<TextZeile>& zeilen, int seitenzahl) {
    if (zeilen.isEmpty())
        return {};
    // The body size: the median over characters, a long line counting at
    // most 200 times.
    std::vector<double> stichprobe;
    for (const TextZeile& z : zeilen)
        stichprobe.insert(stichprobe.end(), std::min<qsizetype>(z.text.size(), stichprobeJeZeile), z.groesse);
    if (stichprobe.empty())
        return {};
    std::sort(stichprobe.begin(), stichprobe.end());
    const double koerper = stichprobe[stichprobe.size() / 2];

    QHash<QString, QSet<int>> seitenJeText;
    for (const TextZeile& z : zeilen)
        seitenJeText[z.text].insert(z.seite);

    // untranslated: the letters a heading needs, not a text for the user.
    static const QRegularExpression buchstabe(QStringLiteral("[A-Za-zÄÖÜäöüß]"));
    static const QRegularExpression nummeriert(QStringLiteral("^(\\d+(\\.\\d+)*\\.?|[A-Z]\\.|[IVX]+\\.)\\s+\\S"));
    static const QRegularExpression nummer(QStringLiteral("^(\\d+(?:\\.\\d+)*)\\.?\\s"));
    QList<const TextZeile*> behalten;
    for (const TextZeile& z : zeilen) {
        if (z.text.size() < kuerzesteZeile || z.text.size() > laengsteZeile)
            continue;
        int buchstaben = 0;
        for (auto it = buchstabe.globalMatch(z.text); it.hasNext() && buchstaben < 2; it.next())
            ++buchstaben;
        if (buchstaben < 2)
            continue;
        if (seitenzahl > 3 && seitenJeText.value(z.text).size() > wiederholtAnteil * seitenzahl)
            continue;
        const bool gross = z.groesse >= grossFaktor * koerper;
        const bool nummer_ = z.fett && z.groesse >= nummerFaktor * koerper && nummeriert.match(z.text).hasMatch();
        if (gross || nummer_)
            behalten.append(&z);
    }
    if (behalten.isEmpty())
        return {};

    // Sizes to the half point, largest first: the rank is the level.
    const auto halb = [](double g) { return std::round(g * 2) / 2; };
    // Sorted and searched by halving: a file may set every line in a size
    // of its own, and a list searched from the front would cost the square.
    std::vector<double> groessen;
    groessen.reserve(size_t(behalten.size()));
    for (const TextZeile* z : behalten)
        groessen.push_back(halb(z->groesse));
    std::sort(groessen.begin(), groessen.end(), std::greater<>());
    groessen.erase(std::unique(groessen.begin(), groessen.end()), groessen.end());

    QList<LesezeichenEintrag> ergebnis;
    for (const TextZeile* z : behalten) {
        const auto stufe = std::lower_bound(groessen.begin(), groessen.end(), halb(z->groesse), std::greater<>());
        const int rang = static_cast<int>(stufe - groessen.begin());
        int tiefe = 0;
        if (const auto m = nummer.match(z->text); m.hasMatch())
            tiefe = static_cast<int>(m.captured(1).count(QLatin1Char('.')));
        ergebnis.append({std::min(std::max(rang, tiefe), tiefsteEbene), z->oben, z->seite, z->text});
    }
    return ergebnis;
}

}  // namespace velmor::inhalt
