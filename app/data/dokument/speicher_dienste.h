#pragma once
// The services of other subsystems that the save pipeline and the page
// rewrite call, for the subsystems that are not built yet, with the records
// they take and give.
//
// Plugging in a service: the subsystem defines the function declared in its
// block below in its own library (moving the block's records into its
// header), deletes its stand-in block in speicher_dienste.cpp, and replaces
// its block here by an include of its header. The pipeline calls the names
// as they are. Keep the blocks apart, so that parallel plug-ins merge
// without conflicts.
//
// Until then a stand-in fails with DienstFehlt whenever it is given
// something to do, and does nothing otherwise: an engine pass whose input
// would be lost ends the save; an own pass the pipeline tolerates is
// skipped and reported to the caller as not written.

#include "data/anmerkungen/anmerkung.h"
#include "data/anmerkungen/barcode_bild.h"
#include "data/dokument/rohdaten_auszieher.h"
#include "data/dokument/seiten_zusatz.h"
#include "data/dokument/textebene_pdfium.h"
#include "data/engine/anmerkungen_schreiben.h"
#include "data/engine/seiten_objekte.h"
#include "data/erkennung/ocr.h"
#include "kern/fehler.h"
#include "data/formular/formular.h"
#include "data/konformitaet/pdfa.h"
#include "data/konformitaet/verschluesseln.h"
#include "data/pdf/verschluesselung.h"
#include "kern/pdf_geometrie.h"
#include "data/schwaerzen/schwaerzen_pdfium.h"
#include "data/seitentext/schriften_ersetzen_pdfium.h"
#include "data/seitentext/seiten_text.h"
#include "data/seitentext/seitentexte_pdfium.h"
#include "data/seitentext/text_aendern_pdfium.h"
#include "data/seitentext/text_aenderung.h"
#include "data/struktur/ebenen.h"
#include "data/struktur/link_ziele.h"
#include "data/ton/ton.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

namespace velmor {

// A service this build does not have yet. The message names what could not
// be written; text() shows that name in the active language as well.
class DienstFehlt : public ZustandsFehler {
public:
    using ZustandsFehler::ZustandsFehler;
    QString text() const override;
};

// New page size with content scale and offset of one page, in points in the
// unrotated page frame.
struct GroessenAnpassung {
    double breite = 0;
    double hoehe = 0;
    double dx = 0;
    double dy = 0;
    double faktor = 1;

    bool operator==(const GroessenAnpassung&) const = default;
};


// ---- Page texts, text edits, text layer, fonts (page text editing) ----
// textebeneInDokument: data/dokument/textebene_pdfium.h (included above).
// SchriftErsetzung, schriftenErsetzenInDokument:
// data/seitentext/schriften_ersetzen_pdfium.h (included above).
// ---- end of page texts ----

// ---- Content rewrites (page content transformations) ----
// Recolouring for reading: text and background colour (ARGB), images too.
struct Einfaerbung {
    quint32 textFarbe = 0xFF000000;
    quint32 hintergrund = 0xFFFFFFFF;
    bool bilder = false;
    bool operator==(const Einfaerbung&) const = default;
};
// Pages of another PDF laid over or under pages: fit flag, PDF bytes, map
// target page → source page (both 0-based), in front or behind.
struct Ueberlagerung {
    bool einpassen = true;
    QByteArray pdf;
    QMap<int, int> seiten;
    bool vorne = true;
    bool operator==(const Ueberlagerung&) const = default;
};
// Images converted and images skipped by greyscale and recolouring.
struct BildZaehlung {
    int bilder = 0;
    int uebersprungen = 0;
    bool operator==(const BildZaehlung&) const = default;
};
// Image optimisation: target resolution, colour images as JPEG, quality.
struct BildOptimierung {
    int dpi = 150;
    bool farbbilderAlsJpeg = true;
    int qualitaet = 75;
    bool operator==(const BildOptimierung&) const = default;
};
// Images re-encoded and bytes saved by the image optimisation.
struct OptimierungsErgebnis {
    int bilder = 0;
    qint64 gespart = 0;
    bool operator==(const OptimierungsErgebnis&) const = default;
};
namespace anmerkungen_schreiben {
// Draws the additions of each page (page index → additions with their
// text for that page, in order) into the page content; `schrift` is the
// font file for their texts, none for the standard faces (zusaetze_schreiben.cpp).
// A text that font cannot set is set in an installed file that has its
// characters; what no font has is left out and given back per page.
QFuture<QList<TextErgebnis>> zusaetzeInDokument(qint64 handle,
                                                const QMap<int, QList<QPair<SeitenZusatz, QString>>>& zusaetze,
                                                const std::optional<QByteArray>& schrift);
QList<TextErgebnis> _zusaetzeImHintergrund(FPDF_DOCUMENT dokument,
                                           const QMap<int, QList<QPair<SeitenZusatz, QString>>>& zusaetze,
                                           const std::optional<QByteArray>& schrift);
QFuture<void> ueberlagernInDokument(qint64 handle, const Ueberlagerung& ueberlagerung);
QFuture<BildZaehlung> graustufenInDokument(qint64 handle, const QList<int>& seiten);
QFuture<BildZaehlung> einfaerbenInDokument(qint64 handle, const QList<int>& seiten, const Einfaerbung& einfaerbung);
QFuture<OptimierungsErgebnis> bilderOptimierenInDokument(qint64 handle, const QList<int>& seiten,
                                                         const BildOptimierung& optimierung);
QFuture<void> zuschnittInDokument(qint64 handle, const QMap<int, PdfRechteck>& zuschnitt);
QFuture<void> groesseInDokument(qint64 handle, const QMap<int, GroessenAnpassung>& groesse);
}  // namespace anmerkungen_schreiben
// ---- end of content rewrites ----

// ---- Barcode fields (forms) ----
// barcode_bild::barcodeFeldBild and formular::barcodeMarke (included above).
// ---- end of barcode fields ----

// ---- Carry-over of links and structure (document structure) ----
// link_ziele::ausQuellenUebernehmenAsync and SeitenHerkunft (included above).
// ---- end of carry-over ----

// ---- Reading aid (accessibility) ----
// barrierefreiheit::lesehilfeSchreiben (data/konformitaet/barrierefreiheit.h,
// through rohdaten_auszieher.h).
// ---- end of reading aid ----

// ---- Layers (document structure) ----
// ebenen::ebenenZuordnen and ebenen::ebenenSchreiben (included above).
// ---- end of layers ----

// ---- Encryption (document structure) ----
// verschluesselung::verschluesselnImHintergrund (included above).
// ---- end of encryption ----

// ---- PDF/A (document structure) ----
// pdfa::pdfAKennzeichnen (included above).
// ---- end of PDF/A ----

}  // namespace velmor
