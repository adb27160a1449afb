// Writing the system's own annotations into a document: every kind comes
// back from the saved file as it was written, other readers draw it where
// it stands, and the placeholders of the later save passes are in place.

#include "data/engine/anmerkungen_schreiben.h"
#include "data/engine/schreiben_testhilfe.h"
#include "gemeinsam/grenzen.h"
#include "kern/fehler.h"
#include "l10n/sprache.h"

#include <QBuffer>
#include <QFile>
#include <gtest/gtest.h>

using namespace velmor;
namespace as = velmor::anmerkungen_schreiben;

namespace {

// A blank page whose crop box starts at (10, 20), and a second one.
QByteArray leeresPdf() {
    return test::pdfAusSeiten({{595, 842, 0, {}, "/CropBox [10 20 585 822]"}, {300, 300, 0, {}, {}}});
}

QDateTime zeit(int stunde) { return QDateTime(QDate(2024, 5, 6), QTime(stunde, 30, 15), Qt::UTC); }

BildDatenPtr rgbaBild() {
    QByteArray pixel;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            pixel += char(30 * x);
            pixel += char(60 * y);
            pixel += char(200);
            pixel += char(255 - 20 * x);
        }
    return BildDaten::neu(pixel, 8, 4);
}

BildDatenPtr jpegBild() {
    QImage bild(40, 20, QImage::Format_RGB32);
    bild.fill(QColor(20, 120, 220));
    QByteArray jpeg;
    QBuffer puffer(&jpeg);
    puffer.open(QIODevice::WriteOnly);
    bild.save(&puffer, "JPG", 90);
    const QImage gelesen = QImage::fromData(jpeg).convertToFormat(QImage::Format_RGBA8888);
    return BildDaten::neu(QByteArray(reinterpret_cast<const char*>(gelesen.constBits()), gelesen.sizeInBytes()),
                          gelesen.width(), gelesen.height(), jpeg);
}

// One annotation of every kind but redaction, each in a cell of its own
// (page space relative to the page origin).
QList<AnmerkungPtr> jedeArt() {
    QList<AnmerkungPtr> liste;
    int zelle = 0;
    auto neu = [&](AnmerkungsFelder f, auto punkte) {
        const double x = 15 + 140 * (zelle % 4), y = 790 - 110 * (zelle / 4);
        ++zelle;
        for (const auto& [dx, dy] : punkte)
            f.punkte << PdfPunkt{x + dx, y - dy};
        if (f.farbe == 0)
            f.farbe = 0xFFD32F2F;
        if (f.breite == 0)
            f.breite = 2;
        f.autor = QStringLiteral("Anna");
        liste << Anmerkung::neu(std::move(f));
    };
    using P = std::initializer_list<std::pair<double, double>>;
    const P box{{0, 80}, {100, 10}};
    const P drei{{0, 80}, {50, 10}, {100, 70}};
    neu({.art = AnmerkungsArt::freihand, .deckkraft = 0.6}, P{{0, 10}, {30, 60}, {60, 20}, {100, 70}});
    neu({.art = AnmerkungsArt::linie, .ebene = QStringLiteral("Entwurf")}, P{{0, 80}, {110, 10}});
    neu({.art = AnmerkungsArt::pfeil, .breite = 3}, P{{0, 80}, {100, 20}});
    neu({.art = AnmerkungsArt::rechteck, .gefuellt = true, .deckkraft = 0.5, .farbe = 0xFF1565C0}, box);
    neu({.art = AnmerkungsArt::ellipse, .farbe = 0xFF2E7D32}, box);
    neu({.art = AnmerkungsArt::hervorheben, .farbe = 0x80FFEB3B, .text = QStringLiteral("wichtig")},
        P{{0, 30}, {100, 10}, {0, 60}, {80, 40}});
    neu({.art = AnmerkungsArt::unterstreichen}, P{{0, 30}, {100, 10}});
    neu({.art = AnmerkungsArt::durchstreichen}, P{{0, 30}, {100, 10}});
    neu({.art = AnmerkungsArt::text, .farbe = 0xFF000000, .text = QStringLiteral("Freitext\nzweite Zeile")},
        P{{0, 5}});
    neu({.art = AnmerkungsArt::notiz, .farbe = 0xFFFFEB3B, .text = QStringLiteral("Notiz")}, P{{0, 5}});
    neu({.art = AnmerkungsArt::messung, .massstab = 50}, P{{0, 50}, {100, 50}});
    neu({.art = AnmerkungsArt::unterschrift,
         .striche = {{{0.1, 0.5}, {0.5, 0.2}, {0.9, 0.8}}, {{0.2, 0.9}}},
         .farbe = 0xFF000000},
        box);
    neu({.art = AnmerkungsArt::bild, .bild = rgbaBild()}, box);
    neu({.art = AnmerkungsArt::flaeche}, drei);
    neu({.art = AnmerkungsArt::umfang}, drei);
    neu({.art = AnmerkungsArt::winkel}, drei);
    neu({.art = AnmerkungsArt::polylinie}, drei);
    neu({.art = AnmerkungsArt::zaehlen, .text = QStringLiteral("Bäume")}, drei);
    neu({.art = AnmerkungsArt::stempel, .drehung = 1, .text = QStringLiteral("GEPRÜFT\nvon Anna")},
        P{{20, 90}, {70, 0}});
    neu({.art = AnmerkungsArt::wolke}, box);
    neu({.art = AnmerkungsArt::textkasten, .text = QStringLiteral("Kasten")}, P{{0, 5}});
    neu({.art = AnmerkungsArt::legende, .text = QStringLiteral("Hinweis")}, P{{0, 5}, {110, 85}});
    neu({.art = AnmerkungsArt::vieleck, .gefuellt = true}, P{{0, 80}, {50, 10}, {100, 80}, {50, 60}});
    neu({.art = AnmerkungsArt::einfuegen, .text = QStringLiteral("ein Wort")}, P{{40, 40}});
    neu({.art = AnmerkungsArt::ersetzen, .text = QStringLiteral("Ersatz")}, P{{0, 50}, {90, 35}});
    neu({.art = AnmerkungsArt::anhang, .datei = QByteArray("Inhalt der Datei"), .text = QStringLiteral("notiz.txt")},
        P{{0, 5}});
    neu({.art = AnmerkungsArt::ton}, P{{0, 5}});
    neu({.art = AnmerkungsArt::link, .text = QStringLiteral("https://example.org/")}, box);
    return liste;
}

// Writes the annotations into the bytes and saves.
QByteArray schreiben(const QByteArray& pdf, const QMap<int, QList<AnmerkungPtr>>& anmerkungen,
                     const std::optional<QByteArray>& schrift = std::nullopt) {
    test::OffenesDokument dokument(pdf);
    test::warte(as::anmerkungenInDokument(dokument.handle(), anmerkungen, schrift));
    return test::gespeichert(dokument);
}

EingeleseneAnmerkungen lesen(const QByteArray& pdf) {
    test::OffenesDokument dokument(pdf);
    return test::warte(as::anmerkungenEinlesen(dokument.quelle()));
}

void gleich(const AnmerkungPtr& ist, const AnmerkungPtr& soll) {
    const std::string art = soll->art.name().toStdString();
    ASSERT_TRUE(ist) << art;
    EXPECT_EQ(ist->jsonText(), soll->jsonText()) << art;
    EXPECT_EQ(ist->datei, soll->datei) << art;
    ASSERT_EQ(bool(ist->bild), bool(soll->bild)) << art;
    if (soll->bild) {
        EXPECT_EQ(ist->bild->breite, soll->bild->breite);
        EXPECT_EQ(ist->bild->hoehe, soll->bild->hoehe);
        EXPECT_EQ(ist->bild->jpeg, soll->bild->jpeg);
        if (!soll->bild->jpeg) {
            EXPECT_EQ(ist->bild->pixel, soll->bild->pixel);
        }
    }
}

QByteArray liberationSans() {
    QFile datei(QStringLiteral("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"));
    return datei.open(QIODevice::ReadOnly) ? datei.readAll() : QByteArray();
}

}  // namespace

TEST(AnmerkungenEinschreiben, JedeArtKommtUnveraendertZurueck) {
    const QList<AnmerkungPtr> alle = jedeArt();
    ASSERT_EQ(alle.size(), AnmerkungsArt::anzahl - 1);
    const AnmerkungPtr mitJpeg = Anmerkung::neu(
        {.art = AnmerkungsArt::bild, .punkte = {{20, 20}, {120, 70}}, .deckkraft = 0.5, .bild = jpegBild(),
         .farbe = 0xFF000000, .breite = 1});
    const QByteArray gespeichert = schreiben(leeresPdf(), {{0, alle}, {1, {mitJpeg}}});

    const EingeleseneAnmerkungen gelesen = lesen(gespeichert);
    ASSERT_EQ(gelesen.anmerkungen.value(0).size(), alle.size());
    for (qsizetype i = 0; i < alle.size(); ++i)
        gleich(gelesen.anmerkungen.value(0)[i], alle[i]);
    ASSERT_EQ(gelesen.anmerkungen.value(1).size(), 1);
    gleich(gelesen.anmerkungen.value(1).first(), mitJpeg);
    // Nothing of them is left for the engine document, and nothing reads as
    // another program's.
    EXPECT_TRUE(gelesen.fremde.isEmpty());
    EXPECT_TRUE(gelesen.anhangSeiten.isEmpty());

    // The JPEG file went in unchanged, and an independent checker accepts
    // the file.
    EXPECT_TRUE(gespeichert.contains(*mitJpeg->bild->jpeg));
    EXPECT_EQ(test::qpdfPruefen(gespeichert).first, 0) << test::qpdfPruefen(gespeichert).second.toStdString();
}

TEST(AnmerkungenEinschreiben, AndereProgrammeZeichnenJedeArtDortWoSieSteht) {
    const QList<AnmerkungPtr> alle = jedeArt();
    const QByteArray leer = leeresPdf();
    const QByteArray gespeichert = schreiben(leer, {{0, alle}});
    const QList<test::AnnotDaten> pdf = test::annotationen(gespeichert, 0, {"VelmorTeil"});

    // Each annotation's box holds all of its points: nothing it draws is cut
    // off (free text is placed below its anchor point).
    for (qsizetype i = 0, m = 0; i < pdf.size(); ++i) {
        if (pdf[i].werte["VelmorTeil"])
            continue;
        const AnmerkungPtr& a = alle[m++];
        if (a->art == AnmerkungsArt::text)
            continue;
        const PdfRechteck box = pdf[i].rechteck.erweitert(0.5);
        for (const PdfPunkt& p : a->punkte)
            EXPECT_TRUE(box.links <= p.x + 10 && p.x + 10 <= box.rechts && box.unten <= p.y + 20 && p.y + 20 <= box.oben)
                << a->art.name().toStdString() << " " << p.x << "," << p.y;
    }

    const QImage engine = test::engineSeite(gespeichert);
    const QImage poppler = test::pdftoppmSeite(gespeichert);
    ASSERT_FALSE(poppler.isNull()) << "pdftoppm fehlt";
    ASSERT_EQ(engine.size(), QSize(575, 802));
    ASSERT_EQ(poppler.size(), engine.size());
    EXPECT_EQ(test::farbigeIn(test::engineSeite(leer), {0, 0, 575, 802}), 0);

    // Every annotation but the link draws inside its own rectangle.
    QList<PdfRechteck> rechtecke;
    for (const test::AnnotDaten& a : pdf) {
        const PdfRechteck r{a.rechteck.links - 10, a.rechteck.unten - 20, a.rechteck.rechts - 10, a.rechteck.oben - 20};
        rechtecke << r;
        if (a.typ == FPDF_ANNOT_LINK)
            continue;
        EXPECT_GT(test::farbigeIn(engine, r), 20) << "Subtyp " << a.typ << " bei " << r.links << "," << r.oben;
        EXPECT_GT(test::farbigeIn(poppler, r), 20) << "Subtyp " << a.typ << " bei " << r.links << "," << r.oben;
    }
    // … and nowhere else (the other reader draws the markup it generates
    // itself with rounded ends a few points past the marked text).
    for (const QImage& bild : {engine, poppler}) {
        QImage rest = bild;
        for (const PdfRechteck& r : rechtecke) {
            const PdfRechteck g = r.erweitert(4);
            for (int y = std::max(0, 801 - int(g.oben)); y <= std::min(801, 801 - int(g.unten)); ++y)
                for (int x = std::max(0, int(g.links)); x <= std::min(574, int(g.rechts)); ++x)
                    rest.setPixel(x, y, qRgb(255, 255, 255));
        }
        EXPECT_EQ(test::farbigeIn(rest, {0, 0, 575, 802}), 0);
    }
}

TEST(AnmerkungenEinschreiben, WoerterbuchUndPlatzhalter) {
    const QList<AnmerkungPtr> alle = jedeArt();
    const AnmerkungPtr kurzerErsatz =
        Anmerkung::neu({.art = AnmerkungsArt::ersetzen, .punkte = {{10, 10}}, .farbe = 0xFF000000, .breite = 1});
    const AnmerkungPtr seitenLink = Anmerkung::neu({.art = AnmerkungsArt::link, .punkte = {{10, 10}, {50, 30}},
                                                    .farbe = 0xFF000000, .breite = 1, .text = "  seite:12 "});
    const AnmerkungPtr leererLink = Anmerkung::neu(
        {.art = AnmerkungsArt::link, .punkte = {{60, 10}, {90, 30}}, .farbe = 0xFF000000, .breite = 1});
    const QByteArray gespeichert = schreiben(leeresPdf(), {{0, alle}, {1, {kurzerErsatz, seitenLink, leererLink}}});
    const QStringList schluessel{"VelmorDaten", "VelmorEbene", "T",          "VelmorCaret", "VelmorErsetzen",
                                 "VelmorTeil",  "VelmorTon",   "Contents",   "Name",        "VelmorLinkSeite",
                                 "VelmorSymbol"};
    const QList<test::AnnotDaten> seite = test::annotationen(gespeichert, 0, schluessel);
    // One more than the model: the caret part of the replacement.
    ASSERT_EQ(seite.size(), alle.size() + 1);

    const QList<int> subtypen{15, 15, 15, 5, 6, 9, 10, 12, 13, 1, 13, 15, 13, 13, 13,
                              13, 13, 13, 13, 5, 13, 13, 5, 1, 12, 1, 17, 13, 2};
    QList<int> ist;
    for (const test::AnnotDaten& a : seite)
        ist << a.typ;
    EXPECT_EQ(ist, subtypen);

    for (qsizetype i = 0, m = 0; i < seite.size(); ++i) {
        const test::AnnotDaten& a = seite[i];
        EXPECT_EQ(a.flags, 4) << i;
        if (a.werte["VelmorTeil"]) {
            // The caret part of the replacement: no JSON form of its own.
            EXPECT_EQ(a.werte["VelmorTeil"], "k0x24");
            EXPECT_EQ(a.werte["VelmorCaret"], "ersetzen");
            EXPECT_EQ(a.werte["Contents"], "Ersatz");
            EXPECT_FALSE(a.werte["VelmorDaten"]);
            continue;
        }
        EXPECT_EQ(a.werte["VelmorDaten"], QString::fromUtf8(alle[m]->jsonText())) << i;
        EXPECT_EQ(a.werte["T"], "Anna");
        ++m;
    }
    EXPECT_EQ(seite[1].werte["VelmorEbene"], "Entwurf");
    EXPECT_FALSE(seite[0].werte["VelmorEbene"]);
    // Icons go under a marker that the correction pass turns into a name:
    // the engine writes strings only.
    EXPECT_EQ(seite[9].werte["VelmorSymbol"], "Comment");
    EXPECT_FALSE(seite[9].werte["Name"]);
    EXPECT_EQ(seite[18].werte["Contents"], "GEPRÜFT von Anna");
    EXPECT_EQ(seite[23].werte["VelmorCaret"], "einfuegen");
    EXPECT_EQ(seite[23].werte["VelmorSymbol"], "Insert");
    EXPECT_EQ(seite[24].werte["VelmorErsetzen"], "k0x24");
    EXPECT_EQ(seite[26].werte["Contents"], "notiz.txt");
    EXPECT_EQ(seite[26].werte["VelmorSymbol"], "Paperclip");
    EXPECT_EQ(seite[27].werte["VelmorTon"], "t0x26");
    EXPECT_EQ(seite[27].werte["Contents"], "Ton");

    // Geometry lands shifted by the page origin (10, 20); the JSON form
    // keeps the model's coordinates.
    const PdfRechteck umriss = alle[3]->umriss();
    EXPECT_NEAR(seite[3].rechteck.links, umriss.links + 10, 1e-3);
    EXPECT_NEAR(seite[3].rechteck.oben, umriss.oben + 20, 1e-3);

    // A replacement without a marked line has no caret part; the page link
    // keeps the text after "seite:" and gets no address; an empty link
    // gets neither.
    const QList<test::AnnotDaten> zwei = test::annotationen(gespeichert, 1, schluessel);
    ASSERT_EQ(zwei.size(), 3);
    EXPECT_EQ(zwei[0].werte["VelmorErsetzen"], "k1x0");
    EXPECT_EQ(zwei[1].werte["VelmorLinkSeite"], "12");
    EXPECT_FALSE(zwei[2].werte["VelmorLinkSeite"]);
    // One address action in the file: "/S /URI /URI (…)".
    EXPECT_EQ(gespeichert.count("/URI"), 2);
}

TEST(AnmerkungenEinschreiben, AntwortenUndPruefstatusAlsNotizen) {
    const QList<Antwort> antworten{{"Bert", "Erste Antwort", zeit(9)}, {"Carla", "Zweite", zeit(10)}};
    const AnmerkungPtr mitAntworten = Anmerkung::neu({.art = AnmerkungsArt::rechteck, .autor = "Anna",
                                                      .antworten = antworten, .punkte = {{100, 100}, {200, 150}},
                                                      .farbe = 0xFFD32F2F, .breite = 2});
    const AnmerkungPtr nurStatus = Anmerkung::neu({.art = AnmerkungsArt::notiz, .status = KommentarStatus::erledigt,
                                                   .punkte = {{300, 400}}, .farbe = 0xFFFFEB3B, .breite = 1});
    const QByteArray gespeichert = schreiben(leeresPdf(), {{0, {mitAntworten, nurStatus}}});

    const QList<test::AnnotDaten> seite =
        test::annotationen(gespeichert, 0, {"VelmorID", "VelmorIRT", "VelmorAntwort", "T", "M", "Contents", "State",
                                            "StateModel"});
    ASSERT_EQ(seite.size(), 5);  // square, two replies, note, status note
    EXPECT_EQ(seite[0].werte["VelmorID"], "n0x0");
    for (int i : {1, 2}) {
        EXPECT_EQ(seite[i].typ, FPDF_ANNOT_TEXT);
        EXPECT_EQ(seite[i].flags, 32);
        EXPECT_EQ(seite[i].werte["VelmorIRT"], "n0x0");
        EXPECT_EQ(seite[i].werte["VelmorAntwort"], "1");
        EXPECT_FALSE(seite[i].werte["State"]);
        // At the top-left corner of the square's outline, in file space.
        EXPECT_NEAR(seite[i].rechteck.links, 98 + 10, 1e-3);
        EXPECT_NEAR(seite[i].rechteck.oben, 152 + 20, 1e-3);
    }
    EXPECT_EQ(seite[1].werte["Contents"], "Erste Antwort");
    EXPECT_EQ(seite[2].werte["T"], "Carla");
    EXPECT_EQ(seite[2].werte["M"], "D:20240506103015+00'00'");

    EXPECT_EQ(seite[3].werte["VelmorID"], "n0x1");
    EXPECT_EQ(seite[4].flags, 34);
    EXPECT_EQ(seite[4].werte["VelmorIRT"], "n0x1");
    EXPECT_EQ(seite[4].werte["State"], "Completed");
    EXPECT_EQ(seite[4].werte["StateModel"], "Review");
    EXPECT_EQ(seite[4].werte["Contents"], "Status hat den Status auf \"Erledigt\" gesetzt");
    EXPECT_FALSE(seite[4].werte["T"]);

    // Once the notes point at their annotations, both read back whole.
    const EingeleseneAnmerkungen gelesen = lesen(test::antwortenVerknuepfen(gespeichert));
    ASSERT_EQ(gelesen.anmerkungen.value(0).size(), 2);
    gleich(gelesen.anmerkungen.value(0)[0], mitAntworten);
    gleich(gelesen.anmerkungen.value(0)[1], nurStatus);
    EXPECT_TRUE(gelesen.fremde.isEmpty());
}

TEST(AnmerkungenEinschreiben, SchriftEingebettetOderHelvetica) {
    const QByteArray liberation = liberationSans();
    ASSERT_FALSE(liberation.isEmpty());
    const AnmerkungPtr text = Anmerkung::neu(
        {.art = AnmerkungsArt::text, .punkte = {{50, 500}}, .farbe = 0xFF000000, .breite = 1, .text = "Größe"});
    const AnmerkungPtr stempel = Anmerkung::neu({.art = AnmerkungsArt::stempel, .punkte = {{50, 300}, {250, 360}},
                                                 .farbe = 0xFFD32F2F, .breite = 1, .text = "OK"});
    const QMap<int, QList<AnmerkungPtr>> beide{{0, {text, stempel}}};
    auto schriften = [](const QByteArray& pdf) { return test::warte(as::flachUndPruefen(pdf)).nichtEingebettet; };

    EXPECT_EQ(schriften(schreiben(leeresPdf(), beide)), (QStringList{"Helvetica", "Helvetica-Bold"}));
    const QByteArray eingebettet = schreiben(leeresPdf(), beide, liberation);
    EXPECT_EQ(schriften(eingebettet), QStringList());
    // Bytes the engine cannot load: standard Helvetica for both faces.
    EXPECT_EQ(schriften(schreiben(leeresPdf(), beide, QByteArray("keine Schrift"))), QStringList{"Helvetica"});

    // The embedded text still reads back as written.
    EXPECT_EQ(lesen(eingebettet).anmerkungen.value(0).first()->text, "Größe");
    const QImage bild = test::engineSeite(eingebettet);
    EXPECT_GT(test::farbigeIn(bild, {40, 470, 120, 510}), 30);
}

TEST(AnmerkungenEinschreiben, MessbeschriftungInDerSpracheDesAufrufers) {
    const AnmerkungPtr messung = Anmerkung::neu({.art = AnmerkungsArt::messung, .punkte = {{0, 100}, {72, 100}},
                                                 .farbe = 0xFF000000, .breite = 1, .massstab = 100});
    const auto beschriftung = [&](const char* sprache) {
        Sprache::setzeGewaehlt(QString::fromLatin1(sprache));
        const QByteArray pdf = schreiben(leeresPdf(), {{0, {messung}}});
        Sprache::setzeGewaehlt(std::nullopt);
        return test::annotationen(pdf, 0, {"Contents"}).first().werte["Contents"].value_or(QString());
    };
    EXPECT_EQ(beschriftung("de"), "2,54 m");
    EXPECT_EQ(beschriftung("en"), "2.54 m");
}

TEST(AnmerkungenEinschreiben, FehlerBeendenDenLaufUndDieAltenBytesBleiben) {
    const QByteArray pdf = leeresPdf();
    const AnmerkungPtr ohneBild =
        Anmerkung::neu({.art = AnmerkungsArt::bild, .punkte = {{0, 0}, {10, 10}}, .farbe = 0xFF000000, .breite = 1});
    const AnmerkungPtr linie = Anmerkung::neu(
        {.art = AnmerkungsArt::linie, .punkte = {{0, 0}, {10, 10}}, .farbe = 0xFF000000, .breite = 1});

    test::OffenesDokument dokument(pdf);
    auto fehler = [&](const QMap<int, QList<AnmerkungPtr>>& anmerkungen) {
        return test::engineFehlerText([&] { test::warte(as::anmerkungenInDokument(dokument.handle(), anmerkungen)); });
    };
    EXPECT_EQ(fehler({{0, {ohneBild}}}), "Bild ohne Bilddaten");
    EXPECT_EQ(fehler({{3, {linie}}}), "Seite 4 ließ sich nicht laden");
    // A page with nothing to write is not even loaded.
    EXPECT_EQ(fehler({{3, {}}, {0, {linie}}}), "(kein EngineFehler)");

    // The save that asked for it still holds its previous bytes, and the
    // engine thread goes on.
    EXPECT_EQ(pdf, leeresPdf());
    EXPECT_EQ(lesen(schreiben(pdf, {{0, {linie}}})).anmerkungen.value(0).size(), 1);
}

// A text box of thousands of lines: the engine rewrites an appearance on
// every object it is handed, so the lines go in as one form; the save stays
// linear in them (this one took over half a minute when they went in one by
// one).
TEST(AnmerkungenEinschreiben, LangerKommentarBleibtLinear) {
    QStringList zeilen;
    for (int i = 0; i < 4000; ++i)
        zeilen << QStringLiteral("Zeile %1").arg(i);
    const AnmerkungPtr kasten = Anmerkung::neu({.art = AnmerkungsArt::textkasten, .punkte = {{40, 800}},
                                                .farbe = 0xFFD32F2F, .breite = 1, .text = zeilen.join(u'\n'),
                                                .groesse = 0.2});
    const QByteArray pdf = leeresPdf();
    // The child forked from the engine thread is that thread.
    const QString fehler = test::imEngine([&] {
        return test::unterGrenzen(
            [&] {
                EngineDokument dokument = as::_dokumentLaden(pdf);
                as::_schreibenImHintergrund(dokument.get(), {{0, {kasten}}}, std::nullopt);
                return as::_speichern(dokument.get()).contains("/VelmorDaten");
            },
            {.cpuSekunden = 8, .speicherMiB = 512});
    });
    EXPECT_TRUE(fehler.isEmpty()) << fehler.toStdString();
}

// A box of many lines is drawn as one of a few lines: the lines they share
// look the same to the engine and to another reader, nothing is cut off,
// and the page that helped build the form is gone from the file.
TEST(AnmerkungenEinschreiben, VieleZeilenSehenAusWieWenige) {
    const double hoehe = 1200;
    const QByteArray leer = test::pdfAusSeiten({{595, hoehe, 0, {}, {}}});
    const auto kasten = [&](int n) {
        QStringList zeilen;
        for (int i = 0; i < n; ++i)
            zeilen << QStringLiteral("Zeile %1 gyÄ").arg(i + 10);
        return Anmerkung::neu({.art = AnmerkungsArt::legende, .punkte = {{50, hoehe - 42}, {400, hoehe - 22}},
                               .deckkraft = 0.8, .farbe = 0xFF1565C0, .breite = 2,
                               .text = zeilen.join(u'\n'), .groesse = 10});
    };
    // Callout line, box and a text object per line: six lines go in one by
    // one, eighty as one form.
    const QByteArray wenige = schreiben(leer, {{0, {kasten(6)}}});
    const QByteArray viele = schreiben(leer, {{0, {kasten(80)}}});
    EXPECT_EQ(test::qpdfPruefen(viele).first, 0) << test::qpdfPruefen(viele).second.toStdString();
    EXPECT_EQ(lesen(viele).anmerkungen.value(0).first()->text, kasten(80)->text);
    const QList<test::AnnotDaten> annots = test::annotationen(viele, 0, {});
    ASSERT_EQ(annots.size(), 1);
    EXPECT_EQ(test::imEngine([viele] {
                  EngineDokument d = as::_dokumentLaden(viele);
                  return as::_pdfiumLaden().FPDF_GetPageCount(d.get());
              }),
              1);

    // The top of the box with its six lines and the callout line (page
    // space from 116 below the top to 12 above the box: above the bottom
    // edge of the small box and the seventh line of the tall one).
    const double o = hoehe - 42;
    const PdfRechteck oben{30, o - 74, 420, o + 30};
    for (const auto& [name, bildVon] : {std::pair<const char*, QImage (*)(const QByteArray&)>{
                                            "Engine", [](const QByteArray& p) { return test::engineSeite(p); }},
                                        {"pdftoppm", &test::pdftoppmSeite}}) {
        const QImage a = bildVon(wenige), b = bildVon(viele);
        ASSERT_FALSE(a.isNull() || b.isNull()) << name;
        int anders = 0, gezeichnet = 0;
        for (int y = int(hoehe - oben.oben); y < int(hoehe - oben.unten); ++y)
            for (int x = int(oben.links); x < int(oben.rechts); ++x) {
                anders += a.pixel(x, y) != b.pixel(x, y);
                gezeichnet += a.pixel(x, y) != qRgb(255, 255, 255);
            }
        EXPECT_GT(gezeichnet, 2000) << name;
        EXPECT_EQ(anders, 0) << name;
        // The last line (its baseline 0.4 + 79 × 1.2 + 0.9 sizes below the top).
        const double letzte = o - 10 * (0.4 + 79 * 1.2 + 0.9);
        EXPECT_GT(test::farbigeIn(b, {55, letzte - 3, 150, letzte + 8}), 40) << name;
        const PdfRechteck r = annots.first().rechteck;
        EXPECT_EQ(test::farbigeIn(b, {0, 0, 595, r.unten - 1}) + test::farbigeIn(b, {0, r.oben + 1, 595, hoehe}), 0)
            << name;
    }
}

// Free text and a text box typed on a page shown turned read upright for
// that reader, in the engine and in another reader: the ink starts right of
// and below the point where typing began and is wider than high (one long
// line over a short one), as typed.
TEST(AnmerkungenEinschreiben, TextAufGedrehterSeiteStehtAufrecht) {
    const double b = 400, h = 600;
    const PdfPunkt anker{150, 380};
    for (const int q : {0, 1, 2, 3}) {
        // The anchor as the reader sees it, one pixel per point.
        const QPoint a = q == 0 ? QPoint(int(anker.x), int(h - anker.y))
                         : q == 1 ? QPoint(int(anker.y), int(anker.x))
                         : q == 2 ? QPoint(int(b - anker.x), int(anker.y))
                                  : QPoint(int(h - anker.y), int(b - anker.x));
        for (const AnmerkungsArt art : {AnmerkungsArt::text, AnmerkungsArt::textkasten}) {
            const AnmerkungPtr text = Anmerkung::neu({.art = art, .punkte = {anker}, .drehung = q,
                                                      .farbe = 0xFF1565C0, .breite = 1,
                                                      .text = QStringLiteral("Erste Zeile oben\nX"), .groesse = 16});
            const QByteArray pdf = schreiben(test::pdfAusSeiten({{b, h, q * 90, {}, {}}}), {{0, {text}}});
            const std::string fall = art.name().toStdString() + " /Rotate " + std::to_string(q * 90);
            for (const QImage& bild : {test::engineSeite(pdf), test::pdftoppmSeite(pdf)}) {
                ASSERT_EQ(bild.size(), q % 2 ? QSize(int(h), int(b)) : QSize(int(b), int(h))) << fall;
                // The ink of the letters: the frame of the box is its outer
                // ring of ink, left out.
                QRect alles;
                for (int y = 0; y < bild.height(); ++y)
                    for (int x = 0; x < bild.width(); ++x)
                        if (qGray(bild.pixel(x, y)) < 200)
                            alles |= QRect(x, y, 1, 1);
                const QRect innen = art == AnmerkungsArt::textkasten ? alles.adjusted(3, 3, -3, -3) : alles;
                QRect tinte;
                for (int y = innen.top(); y <= innen.bottom(); ++y)
                    for (int x = innen.left(); x <= innen.right(); ++x)
                        if (qGray(bild.pixel(x, y)) < 200)
                            tinte |= QRect(x, y, 1, 1);
                ASSERT_FALSE(tinte.isEmpty()) << fall;
                EXPECT_GT(tinte.width(), 2 * tinte.height()) << fall;
                EXPECT_GE(tinte.left(), a.x() - 1) << fall;
                EXPECT_GE(tinte.top(), a.y() - 1) << fall;
                EXPECT_LT(tinte.left(), a.x() + 12) << fall;
                EXPECT_LT(tinte.top(), a.y() + 12) << fall;
                // The long line is the upper one.
                int obenTinte = 0, untenTinte = 0;
                for (int y = tinte.top(); y <= tinte.bottom(); ++y)
                    for (int x = tinte.left() + tinte.width() / 3; x <= tinte.right(); ++x)
                        (y < tinte.center().y() ? obenTinte : untenTinte) += qGray(bild.pixel(x, y)) < 200;
                EXPECT_GT(obenTinte, 10 * std::max(1, untenTinte)) << fall;
            }
        }
    }
}
