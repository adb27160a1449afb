// The page objects of a page: the listing relative to the page origin, and
// the pass that moves, scales and deletes objects by their listed index.

#include "data/engine/seiten_objekte.h"
#include "gemeinsam/bilder_seite.h"
#include "gemeinsam/engine_hilfe.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/zukunft_hilfe.h"
#include "plattform/ansicht_engine.h"

#include <gtest/gtest.h>

using namespace velmor;
using namespace velmor::anmerkungen_schreiben;

namespace {

QList<int> typen(const QList<SeitenObjekt>& liste) {
    QList<int> t;
    for (const SeitenObjekt& o : liste)
        t << o.typ;
    return t;
}

}  // namespace

TEST(SeitenObjekte, ListeGibtTypUndRahmenRelativZumUrsprung) {
    const QByteArray pdf = test::bilderSeite(20, 30);
    const QList<SeitenObjekt> liste = test::imEngine([pdf] {
        EngineDokument d = EngineDokument::ausBytes(pdf);
        EXPECT_TRUE(_objekteImHintergrund(d.get(), 1).isEmpty()) << "a page that does not exist lists nothing";
        return _objekteImHintergrund(d.get(), 0);
    });
    ASSERT_EQ(typen(liste), (QList<int>{3, 3, 1, 2}));
    for (int i = 0; i < liste.size(); ++i)
        EXPECT_EQ(liste[i].index, i);
    test::rahmenNahe(liste[0].rahmen, {20, 30, 520, 730}, "background");
    test::rahmenNahe(liste[1].rahmen, {80, 570, 140, 610}, "logo");
    test::rahmenNahe(liste[3].rahmen, {380, 70, 400, 80}, "rectangle");
    EXPECT_NEAR(liste[2].rahmen.links, 280, 0.5) << "text";
}

TEST(SeitenObjekte, AendernVerschiebtSkaliertUndLoeschtNachDerAltenListe) {
    // Crop box from (50, 50): anchors and moves are relative to it.
    const QByteArray pdf = test::bilderSeite(50, 50);
    QMap<int, QList<SeitenObjektAenderung>> aenderungen;
    aenderungen[0] = {
        // Delete the background: the indexes after it still name the
        // objects as listed before the pass.
        {.index = 0, .loeschen = true},
        // Twice the logo about the page point (150, 150), which stays put.
        {.anker = {100, 100}, .faktor = 2, .index = 1},
        // Two moves of the rectangle compose: 10 right and 5 down in all.
        {.dx = 6, .dy = -5, .index = 3},
        {.dx = 4, .index = 3},
        // Indexes outside the list are passed over.
        {.dx = 50, .index = 4},
        {.index = -1, .loeschen = true},
    };
    aenderungen[3] = {{.index = 0, .loeschen = true}};  // no such page
    const auto [nachher, gespeichert] = test::imEngine([pdf, aenderungen] {
        EngineDokument d = EngineDokument::ausBytes(pdf);
        _objekteAendernImHintergrund(d.get(), aenderungen);
        QByteArray bytes = ansicht_engine::ohneSchutzSpeichern(d.get());
        EngineDokument wieder = EngineDokument::ausBytes(bytes);
        return std::make_pair(_objekteImHintergrund(wieder.get(), 0), bytes);
    });
    EXPECT_EQ(test::qpdfPruefen(gespeichert).first, 0);
    ASSERT_EQ(typen(nachher), (QList<int>{3, 1, 2})) << "the background is gone from the written page";
    // Logo (100, 600)–(160, 640) doubled about (150, 150), less the origin.
    test::rahmenNahe(nachher[0].rahmen, {0, 1000, 120, 1080}, "logo");
    // Rectangle (400, 100)–(420, 110) moved by (10, −5), less the origin.
    test::rahmenNahe(nachher[2].rahmen, {360, 45, 380, 55}, "rectangle");
    EXPECT_NEAR(nachher[1].rahmen.links, 250, 0.5) << "the text stays";
}

TEST(SeitenObjekte, UeberDenArbeiterUndAufGeschlossenemDokument) {
    const EngineDokumentInfo info = EngineArbeiter::instanz().dokumentOeffnen(test::bilderSeite()).result();
    test::warteAuf(objekteAendernInDokument(info.handle, {{0, {{.dx = 10, .index = 1}}}}));
    const QList<SeitenObjekt> liste = test::warteAuf(seitenObjekteLesen(info.handle, 0));
    ASSERT_EQ(liste.size(), 4);
    test::rahmenNahe(liste[1].rahmen, {110, 600, 170, 640}, "logo moved");
    EngineArbeiter::instanz().dokumentSchliessen(info.handle).waitForFinished();
    EXPECT_EQ(test::fehlerVon(seitenObjekteLesen(info.handle, 0)), "Dokument ist geschlossen");
}
