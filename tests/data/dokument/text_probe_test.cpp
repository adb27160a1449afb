// The check of a text change before the editor stores it: a change the
// save could not write is refused with its reason, one it can write is
// let through with its font, and a trial never changes the document.
#include "data/dokument/text_probe.h"

#include "data/engine/anmerkungen_schreiben.h"
#include "data/engine/lesen_testhilfe.h"
#include "data/seitentext/seitentext_hilfe.h"
#include "data/seitentext/text_pdfium.h"
#include "gemeinsam/pdf_bauen.h"
#include "l10n/sprache.h"

#include <gtest/gtest.h>

using namespace velmor;
namespace as = velmor::anmerkungen_schreiben;

namespace {

// A page of two lines whose content stream is written plain, in
// hexadecimal, or in hexadecimal named through an object of its own (which
// the save's cut of the page's own streams does not follow).
enum class Art { einfach, hex, filterObjekt };

QByteArray seite(Art art) {
    QByteArray inhalt = "BT /F1 12 Tf 72 700 Td (Eins zwei) Tj ET BT /F1 12 Tf 72 680 Td (Drei) Tj ET";
    if (art != Art::einfach)
        inhalt = inhalt.toHex() + ">";
    const QByteArray filter = art == Art::hex ? " /Filter /ASCIIHexDecode" : art == Art::filterObjekt ? " /Filter 6 0 R" : "";
    return test::pdfAusNummerierten({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R >> >> "
            "/Contents 5 0 R >>"},
        {4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"},
        {5, "<< /Length " + QByteArray::number(inhalt.size()) + filter + " >>\nstream\n" + inhalt + "\nendstream"},
        {6, "[/ASCIIHexDecode]"},
    });
}

}  // namespace

// A change the save could not write (every save would fail on the page's
// stream) is refused when it is made, with the reason; the same change of
// a page it can write is taken. The trial leaves the shown document as it
// was either way.
TEST(TextProbe, AenderungDieKeinSpeichernSchreibtWirdAbgelehnt) {
    for (const Art art : {Art::einfach, Art::hex, Art::filterObjekt}) {
        SCOPED_TRACE(int(art));
        const bool abgelehnt = art == Art::filterObjekt;
        test::OffenesDokument dok(seite(art));
        const QList<TextZeile> zeilen = test::warte(as::textZeilenLesen(dok.handle(), 1));
        ASSERT_EQ(test::zeigen(test::zeilenTexte(zeilen)), test::zeigen({"Eins zwei", "Drei"}));
        auto a = std::make_shared<const TextAenderung>(
            TextAenderung{.rechteck = zeilen[0].rechteck, .alt = zeilen[0].text, .neu = "Eins drei"});
        Sprache::setzeGewaehlt(QStringLiteral("de"));
        const SchriftVorschau v = test::warte(text_probe::aenderungPruefen(dok.handle(), 1, a));
        Sprache::setzeGewaehlt(std::nullopt);
        EXPECT_EQ(v.schrift, abgelehnt ? "" : "Helvetica") << v.fehler.toStdString();
        EXPECT_EQ(v.fehler, abgelehnt ? "Die Änderung ließe sich nicht speichern (Seiteninhalt nicht lesbar); sie wird "
                                        "nicht übernommen."
                                      : "");
        EXPECT_EQ(test::zeigen(test::zeilenTexte(test::warte(as::textZeilenLesen(dok.handle(), 1)))),
                  test::zeigen({"Eins zwei", "Drei"}));
    }
}
