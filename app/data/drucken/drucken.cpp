/*
 * Runs print jobs as a chain of coroutines over one shared channel client, and renders the bitmaps
 * they send. auftragSenden opens the job, lays out the sheets from the metrics in the reply and
 * passes them to senden, which awaits each placement and each sheet's reply before it goes on. An
 * opened job has to be ended on the host, so failures in layout or in the sheet loop pass through
 * abbrechen, which rethrows them. Below that, platzRendern sizes, renders and turns one placement,
 * and grauAus shrinks its pixels for grey jobs.
 */
#include "data/drucken/drucken.h"
#include "plattform/kanal_klient.h"

#include "kern/fehler.h"
#include "plattform/ansicht_dokument.h"
#include "plattform/grosse_puffer.h"
#include "plattform/kanal.h"
#include "plattform/zukunft_ablauf.h"

#include <QPointer>
#include <QPromise>
#include <cmath>

namespace velmor {

namespace {

KanalKlient& klient() {
    static KanalKlient k(Drucker::kanalName);
    return k;
}

// One call on the printing channel; the future carries the reply as it
// came (a messenger that goes first cancels it).
QFuture<KanalErgebnis> rufen(const QString& methode, const KanalWert& argument = {}) {
    return klient().rufen(methode, argument);
}

// The value of a success; an error or a missing service as DruckFehler
// with the host's message.
KanalWert wertOderFehler(const KanalErgebnis& e) {
    if (e.istErfolg())
        return e.wert();
    if (e.istFehler())
        throw DruckFehler(e.fehlerWert().meldung);
    throw DruckFehler(QStringLiteral("Drucken wird hier nicht angeboten"));
}

// Halves away from zero.
int runden(double v) { return static_cast<int>(std::llround(v)); }

std::optional<DruckDuplex> duplexAus(qint32 wert) {
    switch (wert) {
    case 1:
        return DruckDuplex::aus;
    case 2:
        return DruckDuplex::langeSeite;
    case 3:
        return DruckDuplex::kurzeSeite;
    default:
        return std::nullopt;
    }
}

// The inverse of duplexAus as long as aus, langeSeite and kurzeSeite have the values 0, 1 and 2:
// langeSeite then goes out as 2. Reordering the enumerators would change what the host is told.
qint32 duplexWert(DruckDuplex d) { return static_cast<qint32>(d) + 1; }

zukunft::Ablauf<DruckerListe> listeHolen() {
    const QFuture<KanalErgebnis> f = rufen(QStringLiteral("drucker"));
    const KanalErgebnis e = co_await zukunft::warten(f);
    const KanalWert w = wertOderFehler(e);
    DruckerListe liste;
    if (const KanalWert::Liste* namen = w.liste(QStringLiteral("liste")))
        for (const KanalWert& n : *namen) {
            const QString* name = n.als<QString>();
            if (!name)
                throw DruckFehler(QStringLiteral("Ungültige Druckerliste"));
            liste.liste << *name;
        }
    liste.standard = w.text(QStringLiteral("standard"));
    co_return liste;
}

// The printer name is taken by value because the coroutine outlives the call that starts it; a
// reference could dangle after the first suspension.
zukunft::Ablauf<std::optional<DruckerPapier>> papierHolen(QString drucker, bool quer) {
    const QFuture<KanalErgebnis> f = rufen(
        QStringLiteral("papier"),
        KanalWert::Karte{{QStringLiteral("drucker"), drucker}, {QStringLiteral("quer"), qint32(quer ? 1 : 0)}});
    const KanalErgebnis e = co_await zukunft::warten(f);
    // The host's error (an unreachable printer) means: no metrics.
    if (e.istFehler())
        co_return std::nullopt;
    const KanalWert w = wertOderFehler(e);
    if (w.istNull())
        co_return std::nullopt;
    co_return Drucker::_papierAus(w);
}

zukunft::Ablauf<bool> eigenschaftenZeigen(QString drucker) {
    const QFuture<KanalErgebnis> f =
        rufen(QStringLiteral("eigenschaften"), KanalWert::Karte{{QStringLiteral("drucker"), drucker}});
    const KanalErgebnis e = co_await zukunft::warten(f);
    const KanalWert w = wertOderFehler(e);
    const bool* ja = w.als<bool>();
    co_return ja && *ja;
}

// Ends the host's job after a failure (the host discards the document) and
// passes the failure on.
zukunft::Ablauf<void> abbrechen(std::exception_ptr fehler) {
    const QFuture<KanalErgebnis> ab = rufen(QStringLiteral("abbrechen"));
    // The reply is awaited but not inspected, so an error answered to the abort cannot replace the
    // failure that caused it.
    co_await zukunft::warten(ab);
    std::rethrow_exception(fehler);
}

// Needs a job already opened by beginnen. With no sheets the loop is skipped, beenden follows at
// once and the result is 0.
zukunft::Ablauf<int> senden(std::shared_ptr<AnsichtDokument> dokument, QList<DruckBlatt> blaetter,
                            DruckerPapier papier, DruckAnmerkungen anmerkungen, DruckFortschritt fortschritt,
                            bool grau) {
    const RenderMasse masse{.breite = papier.breite, .dpiX = papier.dpiX, .dpiY = papier.dpiY, .hoehe = papier.hoehe};
    const int anzahl = static_cast<int>(blaetter.size());
    // A catch handler may not contain co_await, so the exception is kept here and the abort is
    // awaited after the handler has ended.
    std::exception_ptr fehler;
    try {
        for (int i = 0; i < anzahl; ++i) {
            if (fortschritt)
                fortschritt(i + 1, anzahl);
            // A sheet without placements still goes out, with an empty tile list, so blank sides
            // keep their place in the job.
            KanalWert::Liste teile;
            for (const DruckPlatz& platz : blaetter[i]) {
                const QFuture<GerenderterPlatz> r = drucken::platzRendern(dokument, platz, masse, anmerkungen);
                GerenderterPlatz g = co_await zukunft::warten(r);
                if (grau)
                    g.pixel = drucken::grauAus(g.pixel, g.breite, g.hoehe);
                // The bitmap and its target have separate sizes. A placement 595.28 wide on a 600
                // dpi printer renders 2480 pixels wide at 300 dpi, while zielB is 4961. Moving the
                // bytes leaves the numbers read after it intact.
                teile.push_back(KanalWert::Karte{{QStringLiteral("pixel"), std::move(g.pixel)},
                                                 {QStringLiteral("kanaele"), qint32(grau ? 1 : 4)},
                                                 {QStringLiteral("breite"), qint32(g.breite)},
                                                 {QStringLiteral("hoehe"), qint32(g.hoehe)},
                                                 {QStringLiteral("zielX"), qint32(g.ziel.x)},
                                                 {QStringLiteral("zielY"), qint32(g.ziel.y)},
                                                 {QStringLiteral("zielB"), qint32(g.ziel.breite)},
                                                 {QStringLiteral("zielH"), qint32(g.ziel.hoehe)}});
            }
            const QFuture<KanalErgebnis> b =
                rufen(QStringLiteral("blatt"), KanalWert::Karte{{QStringLiteral("teile"), std::move(teile)}});
            const KanalErgebnis antwort = co_await zukunft::warten(b);
            wertOderFehler(antwort);
        }
    } catch (...) {
        fehler = std::current_exception();
    }
    if (fehler) {
        // abbrechen rethrows the failure through this await, so beenden is not reached after it.
        const QFuture<void> ab = abbrechen(fehler);
        co_await zukunft::warten(ab);
    }
    const QFuture<KanalErgebnis> ende = rufen(QStringLiteral("beenden"));
    const KanalErgebnis e = co_await zukunft::warten(ende);
    wertOderFehler(e);
    co_return anzahl;
}

zukunft::Ablauf<int> auftragSenden(std::shared_ptr<AnsichtDokument> dokument, DruckAuftrag auftrag,
                                   DruckFortschritt fortschritt, QString titel) {
    KanalWert::Karte beginnen{{QStringLiteral("titel"), titel},
                              {QStringLiteral("drucker"), auftrag.drucker},
                              {QStringLiteral("quer"), qint32(auftrag.quer ? 1 : 0)},
                              {QStringLiteral("grau"), qint32(auftrag.grau ? 1 : 0)}};
    if (auftrag.duplex)
        beginnen.push_back({QStringLiteral("duplex"), duplexWert(*auftrag.duplex)});
    const QFuture<KanalErgebnis> f = rufen(QStringLiteral("beginnen"), beginnen);
    const KanalErgebnis e = co_await zukunft::warten(f);
    const KanalWert w = wertOderFehler(e);
    // A null reply means the host opened no job, so there is nothing to end or abort.
    if (w.istNull())
        co_return 0;
    // From here a job is open on the host: whatever fails ends it there.
    QList<DruckBlatt> blaetter;
    std::exception_ptr fehler;
    DruckerPapier papier;
    try {
        papier = Drucker::_papierAus(w);
        QList<Seitengroesse> groessen;
        for (const AnsichtSeite& s : dokument->seiten())
            groessen.append({s.breite, s.hoehe});
        blaetter = auftrag.blaetter(groessen, papier);
    } catch (...) {
        fehler = std::current_exception();
    }
    if (fehler) {
        const QFuture<void> ab = abbrechen(fehler);
        co_await zukunft::warten(ab);
    }
    // This stands after the try because _blaetterSenden aborts the job itself when its loop fails;
    // catching that here too would send abbrechen a second time.
    const QFuture<int> s = Drucker::_blaetterSenden(dokument, blaetter, papier, auftrag.anmerkungen,
                                                    std::move(fortschritt), auftrag.grau);
    const int anzahl = co_await zukunft::warten(s);
    co_return anzahl;
}

}  // namespace

void Drucker::verbinden(KanalBote* bote) { klient().verbinden(bote); }

QFuture<DruckerListe> Drucker::druckerListe() { return listeHolen(); }

QFuture<std::optional<DruckerPapier>> Drucker::papier(const QString& drucker, bool quer) {
    return papierHolen(drucker, quer);
}

QFuture<bool> Drucker::eigenschaften(const QString& drucker) { return eigenschaftenZeigen(drucker); }

QFuture<int> Drucker::auftragDrucken(std::shared_ptr<AnsichtDokument> dokument, DruckAuftrag auftrag,
                                     DruckFortschritt fortschritt, QString titel) {
    return auftragSenden(std::move(dokument), std::move(auftrag), std::move(fortschritt), std::move(titel));
}

// breite and hoehe have to be read first, as they serve as the defaults for papierB and papierH: a
// reply with breite 4760 and no papierB gives papierB 4760. A missing resolution becomes 0, which
// renderGroesse later rejects.
DruckerPapier Drucker::_papierAus(const KanalWert& w) {
    DruckerPapier p;
    p.breite = w.ganzzahl(QStringLiteral("breite"), 0);
    p.hoehe = w.ganzzahl(QStringLiteral("hoehe"), 0);
    p.dpiX = w.ganzzahl(QStringLiteral("dpiX"), 0);
    p.dpiY = w.ganzzahl(QStringLiteral("dpiY"), 0);
    p.papierB = w.ganzzahl(QStringLiteral("papierB"), p.breite);
    p.papierH = w.ganzzahl(QStringLiteral("papierH"), p.hoehe);
    p.randX = w.ganzzahl(QStringLiteral("randX"), 0);
    p.randY = w.ganzzahl(QStringLiteral("randY"), 0);
    p.duplex = duplexAus(w.ganzzahl(QStringLiteral("duplex"), 0));
    // The condition tests the pointer, not the value, so a sent false is taken over; a missing
    // field or another type keeps the default of DruckerPapier.
    if (const KanalWert* farbe = w.feld(QStringLiteral("farbe")); farbe && farbe->als<bool>())
        p.farbe = *farbe->als<bool>();
    return p;
}

QFuture<int> Drucker::_blaetterSenden(std::shared_ptr<AnsichtDokument> dokument, QList<DruckBlatt> blaetter,
                                      DruckerPapier papier, DruckAnmerkungen anmerkungen,
                                      DruckFortschritt fortschritt, bool grau) {
    return senden(std::move(dokument), std::move(blaetter), papier, anmerkungen, std::move(fortschritt), grau);
}

namespace drucken {

// Caps the resolution at the coarser axis and at 300 dpi, then scales it by a square root if the
// area is over the budget, because pixels grow with the square of the dpi. A placement of 2000 by
// 3000 at 300 dpi would take about 104 million pixels; the factor 0.759 brings it to 227.7 dpi and
// 6325 by 9487.
RenderGroesse renderGroesse(const DruckPlatz& platz, const RenderMasse& masse) {
    if (!(std::isfinite(platz.breite) && std::isfinite(platz.hoehe) && platz.breite > 0 && platz.hoehe > 0))
        throw DruckFehler(QStringLiteral("Seite {0} hat keine druckbare Größe"), {QString::number(platz.seite + 1)});
    if (masse.dpiX <= 0 || masse.dpiY <= 0)
        throw DruckFehler(QStringLiteral("Der Drucker meldet keine Auflösung"));
    double dpi = std::min({double(masse.dpiX), double(masse.dpiY), 300.0});
    const double pixel = platz.breite * platz.hoehe * (dpi / 72) * (dpi / 72);
    constexpr double budget = 60'000'000;
    if (pixel > budget)
        dpi *= std::sqrt(budget / pixel);
    RenderGroesse g{.dpi = dpi,
                    .breite = std::max(1, runden(platz.breite * dpi / 72)),
                    .hoehe = std::max(1, runden(platz.hoehe * dpi / 72))};
    return g;
}

// Uses the printer's own resolution for each axis, without the 300 dpi cap, so the target stays
// right whatever size the bitmap was rendered at. An offset of 36 at 600 dpi becomes 300.
DruckZiel zielRechteck(const DruckPlatz& p, const RenderMasse& m) {
    return {.breite = runden(p.breite * m.dpiX / 72),
            .hoehe = runden(p.hoehe * m.dpiY / 72),
            .x = runden(p.x * m.dpiX / 72),
            .y = runden(p.y * m.dpiY / 72)};
}

QFuture<GerenderterPlatz> platzRendern(std::shared_ptr<AnsichtDokument> dokument, DruckPlatz platz,
                                       RenderMasse masse, DruckAnmerkungen anmerkungen) {
    const RenderGroesse g = renderGroesse(platz, masse);
    const std::optional<AnsichtSeite> seite = dokument->seite(platz.seite + 1);
    if (!seite)
        throw ZustandsFehler(QStringLiteral("Seite {0} nicht gerendert"), {QString::number(platz.seite + 1)});
    // A turned page renders upright and is turned afterwards.
    const int rb = platz.gedreht ? g.hoehe : g.breite;
    const int rh = platz.gedreht ? g.breite : g.hoehe;
    SeitenRenderAnfrage anfrage;
    anfrage.seite = platz.seite + 1;
    anfrage.hintergrund = 0xFFFFFFFFu;
    anfrage.mitAnmerkungen = anmerkungen != DruckAnmerkungen::keine;
    anfrage.mitFeldern = anmerkungen == DruckAnmerkungen::mitFeldern;
    if (platz.kachel) {
        // The factor is pixels per page unit, taken from the width alone so that both axes scale
        // alike. If the tile covers 300 of a page 600 wide and rb is 2500, it is 8.33, the whole
        // page counts as 5000 pixels and a tile starting at 300 is cut out from pixel 2500.
        const double u = rb / platz.kachel->w;
        anfrage.breite = runden(seite->breite * u);
        anfrage.hoehe = runden(seite->hoehe * u);
        anfrage.ausschnitt = QRect(runden(platz.kachel->x * u), runden(platz.kachel->y * u), rb, rh);
    } else {
        anfrage.breite = rb;
        anfrage.hoehe = rh;
    }
    const DruckZiel ziel = zielRechteck(platz, masse);
    const int nummer = platz.seite + 1;
    // The engine draws straight into the bytes that go to the host: a sheet
    // is tens of megabytes, and every copy into fresh memory costs.
    QByteArray puffer = grosse_puffer::feld(qsizetype(rb) * rh * 4);
    // The image only borrows the bytes; the copy of puffer captured below shares them and keeps
    // them alive while the engine draws. data() is called before that copy exists, because on a
    // shared array it would detach and the address comparison below would fail.
    anfrage.ziel = QImage(reinterpret_cast<uchar*>(puffer.data()), rb, rh, rb * 4, QImage::Format_ARGB32);
    // The render's future finishes on the window's thread; turning a sheet
    // of tens of megabytes is left to the pool.
    return dokument->seiteRendern(std::move(anfrage))
        .then(QtFuture::Launch::Async, [platz, ziel, nummer, rb, rh, puffer](const QImage& bild) {
            // The turn and the grey conversion index by rb and rh at 4 bytes a pixel, so an image
            // of any other shape is refused here.
            if (bild.isNull() || bild.width() != rb || bild.height() != rh || bild.depth() != 32)
                throw ZustandsFehler(QStringLiteral("Seite {0} nicht gerendert"), {QString::number(nummer)});
            // Drawn elsewhere (the engine did not take the buffer): copied.
            // Rows of 32-bit pixels are never padded.
            const QByteArray bgra =
                bild.constBits() == reinterpret_cast<const uchar*>(puffer.constData())
                    ? puffer
                    : QByteArray(reinterpret_cast<const char*>(bild.constBits()), bild.sizeInBytes());
            GerenderterPlatz r;
            r.pixel = platz.gedreht ? bgraDrehen(bgra, rb, rh) : bgra;
            r.breite = platz.gedreht ? rh : rb;
            r.hoehe = platz.gedreht ? rb : rh;
            r.ziel = ziel;
            return r;
        });
}

// For a source 3 wide and 2 high, the first pixel goes to column 1 of row 0 and the last one to
// column 0 of row 2. Input shorter than its stated size gives an empty array instead of a read
// past its end.
QByteArray bgraDrehen(const QByteArray& bgra, int a, int b) {
    if (a <= 0 || b <= 0 || bgra.size() < qint64(a) * b * 4)
        return {};
    QByteArray ziel = grosse_puffer::feld(qsizetype(a) * b * 4);
    const auto* q = reinterpret_cast<const quint32*>(bgra.constData());
    auto* z = reinterpret_cast<quint32*>(ziel.data());
    // Source (column j, row i) goes to column b-1-i, row j of a b-wide image.
    for (int i = 0; i < b; ++i) {
        const quint32* zeile = q + qsizetype(i) * a;
        const int spalte = b - 1 - i;
        for (int j = 0; j < a; ++j)
            z[qsizetype(j) * b + spalte] = zeile[j];
    }
    return ziel;
}

QByteArray grauAus(const QByteArray& bgra, int breite, int hoehe) {
    if (breite <= 0 || hoehe <= 0 || bgra.size() < qint64(breite) * hoehe * 4)
        return {};
    const qsizetype zeile = grauZeile(breite);
    QByteArray grau = grosse_puffer::feld(zeile * hoehe);
    const auto* q = reinterpret_cast<const uchar*>(bgra.constData());
    auto* z = reinterpret_cast<uchar*>(grau.data());
    for (int y = 0; y < hoehe; ++y) {
        const uchar* p = q + qsizetype(y) * breite * 4;
        uchar* g = z + qsizetype(y) * zeile;
        // The weights add up to 256, so the shift brings white back to exactly 255 and nothing
        // overflows a byte; pure green gives 149. The fourth byte, alpha, is not read.
        for (int x = 0; x < breite; ++x, p += 4)
            g[x] = static_cast<uchar>((p[0] * 29 + p[1] * 150 + p[2] * 77) >> 8);
        for (qsizetype x = breite; x < zeile; ++x)
            g[x] = 0xFF;
    }
    return grau;
}

}  // namespace drucken

}  // namespace velmor
