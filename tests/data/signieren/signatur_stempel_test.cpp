// The stamp of a visible signature in the copy the editor shows of a signed
// file that carries own annotations: that copy leaves the own annotations to
// the overlays, and the engine draws a field's appearance only through a
// form, so the copy keeps the fields as one.

#include "data/anmerkungen/anmerkung.h"
#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"
#include "data/dokument/dokument_laden.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/signatur/cms.h"
#include "data/signatur/digitale_id.h"
#include "data/signatur/pkcs12.h"
#include "data/signieren/signatur_vorbereiten.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/zukunft_hilfe.h"
#include "plattform/ansicht_dokument.h"

#include <QDateTime>
#include <QImage>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

std::shared_ptr<PdfBearbeitung> oeffnen(const QByteArray& pdf) {
    return test::warteAuf(dokument_laden::oeffnen(pdf, "signiert.pdf", {}));
}

// Pixels that are not white inside the stamp's place (PDF 100,600 to
// 300,700 of a 595 × 842 page at 72 dpi), as the viewer draws page 1.
int stempelPunkte(const QByteArray& pdf) {
    const auto m = oeffnen(pdf);
    const auto ansicht = m->ansichtsDokument(pdf);
    EXPECT_TRUE(ansicht);
    int punkte = -1;
    if (ansicht) {
        SeitenRenderAnfrage a;
        a.seite = 1;
        a.breite = 595;
        a.hoehe = 842;
        const QImage bild = test::warteAuf(ansicht->seiteRendern(a)).convertToFormat(QImage::Format_RGB32);
        punkte = 0;
        for (int y = 842 - 700; y < 842 - 600; ++y)
            for (int x = 100; x < 300; ++x)
                punkte += (bild.pixel(x, y) & 0xFFFFFFu) != 0xFFFFFFu;
    }
    test::warteAuf(m->dispose());
    return punkte;
}

}  // namespace

// Signed visibly, a square added on the same page and saved: the signature
// holds (the save appends), and the shown copy of the reopened file draws
// the stamp as the signed file does.
TEST(SignaturStempel, GezeigteKopieZeichnetDenStempelNebenEigenenAnmerkungen) {
    const Pfx pfx = Pfx::lesen(
        digitale_id::_erstellen("Erika Muster", "Velmor", "", "geheim", QDateTime::currentDateTimeUtc()), "geheim");
    signatur::SignaturAngaben angaben;
    angaben.name = "Erika Muster";
    angaben.rechteck = PdfRechteck{.links = 100, .unten = 600, .rechts = 300, .oben = 700};
    const signatur::SignaturVorbereitung v = signatur::signaturVorbereiten(test::pdfMitSeiten({"Vertrag"}), angaben);
    const QByteArray signiert = v.einsetzen(cms::cmsSignieren(v.zuSignieren(), pfx, false));
    const int vorher = stempelPunkte(signiert);
    EXPECT_GT(vorher, 500) << "the stamp is drawn";

    const auto m = oeffnen(signiert);
    anmerkungs_bearbeitung::anmerkungHinzufuegen(
        *m, 0, Anmerkung::neu({.art = AnmerkungsArt::rechteck, .autor = "Ich", .punkte = {{400, 100}, {500, 200}},
                               .farbe = 0xFF0000FF, .breite = 2}));
    const SpeicherErgebnis gespeichert = test::warteAuf(dokument_speichern::speichern(*m));
    test::warteAuf(m->dispose());
    ASSERT_TRUE(gespeichert.angehaengt) << "the signature stays intact";
    EXPECT_EQ(stempelPunkte(gespeichert.pdf), vorher);

    const auto wieder = oeffnen(gespeichert.pdf);
    const QByteArray gezeigt = test::warteAuf(dokument_speichern::ansichtSchreiben(*wieder));
    test::warteAuf(wieder->dispose());
    EXPECT_FALSE(gezeigt.contains("/VelmorDaten")) << "the square is the overlays' to draw";
    EXPECT_EQ(stempelPunkte(gezeigt), vorher);
}
