#pragma once
// The engine half of the PDF viewer component: what its document object
// (plattform/ansicht_dokument.h) runs as jobs on the engine thread. Plain
// records go in and out; every function here runs on the engine thread
// only (ZustandsFehler elsewhere) and closes every page, text page and
// bitmap it opens on every path.
//
// Held pages: a document may keep the pages it renders loaded. One cache
// for the whole process holds at most 3 such pages, oldest closed first;
// closing a document first closes its held pages.

#include "plattform/ansicht_typen.h"
#include "plattform/engine_objekte.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPair>
#include <QRect>
#include <functional>
#include <optional>

namespace velmor::ansicht_engine {

// What measuring a page gives (one record per page).
struct SeitenMass {
    int index = 0;  // 0-based
    double breite = 0;
    double hoehe = 0;
    int drehung = 0;
    PdfPunkt ursprung;
    int annots = 0;
    bool geladen = false;  // false: only sized, nothing else known of the page
};

// A document just opened and added to the engine thread's open documents.
struct Geoeffnet {
    qint64 handle = 0;
    quint32 rechte = 0xFFFFFFFF;
    QList<SeitenMass> seiten;  // every page: measured from the start, sized after
};

// One render request. The document's flags travel as copies taken when the
// request was made.
struct RenderAuftrag {
    qint64 handle = 0;
    int index = 0;                 // 0-based page
    int vollBreite = 0;            // the whole page's pixel size at this scale
    int vollHoehe = 0;
    QRect ausschnitt;              // the part of that image to render; empty: all
    std::optional<quint32> hintergrund;         // the colour the caller asks for
    std::optional<quint32> backgroundOverride;  // the document's, wins when set
    bool keepPageLoaded = false;
    bool mitAnmerkungen = true;    // annotations and form fields
    bool mitFeldern = true;        // with mitAnmerkungen: form fields too
    std::optional<FarbMatrix> farbFilter;
    // Format_ARGB32_Premultiplied instead of ARGB32; Format_RGB32 when every
    // pixel is opaque.
    bool vormultipliziert = false;
    // An image of the part's size to draw into (a freed page image of the
    // viewer): reusing memory spares the page faults of fresh memory. Held
    // by nothing else, or it is not used.
    QImage ziel;
    // Asked on the engine thread for such an image when there is no `ziel`.
    std::function<QImage(const QSize&)> zielNehmen;
    // The page is not measured yet: measure it while it is loaded.
    bool messen = false;
    // From the document's thumbnail copy (see _kopieFuer), for renders
    // without annotations that the user does not wait for.
    bool ausKopie = false;
};

inline constexpr int gehalteneSeitenMax = 3;

// The key name "VelmorDaten" as a zero-terminated UTF-8 string, kept for the
// process's lifetime.
const char* _velmorDatenSchluessel();

// The page's relevant annotations: every annotation counts 1 except links
// without /VelmorDaten (the file's own links); an annotation that cannot be
// had counts 1. No page: 0.
int _velmorRelevanteAnnots(FPDF_PAGE seite);

// The held page of (document, page index): the cached one, now the newest
// entry, or newly loaded and cached (evicting the oldest beyond 3). Null
// when the page does not load; nothing is cached then. Every held page is
// closed once the engine has idled for EngineArbeiter::leerlaufNach.
FPDF_PAGE _gehalteneSeite(qint64 handle, int index);
// Closes every held page of the document; other documents' stay.
void _gehalteneSeitenFreigeben(qint64 handle);
// Closes one held page (a page that is reloaded).
void _gehalteneSeiteVerwerfen(qint64 handle, int index);
// The held page of (document, page index) if there is one, without loading
// it and without making it the newest.
FPDF_PAGE _gehalteneSeiteFalls(qint64 handle, int index);
// The held pages, oldest first (for tests and diagnostics).
QList<QPair<qint64, int>> _gehalteneSeiten();

// The thumbnail copy of an open document: a second engine document over
// the same bytes. The engine keeps every object a page load parsed (its
// content streams, the data of its pictures) for as long as the document
// stays open, so thumbnails rendered from the document itself would leave
// a long document's every page parsed behind them. The copy is closed once
// the engine idles (EngineArbeiter::leerlaufNach), after `kopieSeitenMax`
// pages (opened anew for the next), and with its document; what it parsed
// goes with it. The document itself for one with a security handler (its
// password is not kept) or without bytes of its own, or when the copy does
// not load with the same page count. ZustandsFehler on a closed handle.
FPDF_DOCUMENT _kopieFuer(qint64 handle);
inline constexpr int kopieSeitenMax = 8;
// Whether a thumbnail of the page is rendered from the copy: not when the
// viewer has loaded the page from the document itself (its parsed objects
// are kept there anyway), nor once the viewer has loaded `kopieBisSeiten`
// pages of it (the user pages through it, and the pages the thumbnails
// show next are the ones the viewer parses next).
bool _kopieLohnt(qint64 handle, int index);
inline constexpr int kopieBisSeiten = 16;
// The handles whose thumbnail copy is open (tests and diagnostics).
QList<qint64> _offeneKopien();

// Loads a document from bytes and keeps it open on the engine thread.
// ZustandsFehler with EngineArbeiter::passwortMeldung() when the password is
// missing or wrong, with ladeMeldung() when the engine refuses the bytes.
// Sizes every page and measures pages from the first for up to `zeitMs`.
Geoeffnet oeffnen(const QByteArray& daten, const QByteArray& passwort, int zeitMs);

// Measures the pages of `indizes` in order until `zeitMs` have passed (at
// least one page).
QList<SeitenMass> messen(FPDF_DOCUMENT dokument, const QList<int>& indizes, int zeitMs);
// Measures one page (loaded to measure it, closed after).
SeitenMass seiteMessen(FPDF_DOCUMENT dokument, int index);
// The measure of a page that is loaded.
SeitenMass seitenMass(FPDF_PAGE seite, int index);

// Renders as the request says: the background (the document's override,
// else the caller's colour, else opaque white) fills the bitmap, then the
// page, then with `mitAnmerkungen` its annotations and (unless `mitFeldern`
// is off) its form fields, then the colour filter. Null image when the page does not load, the size is
// empty, or the running job was dropped meanwhile (it stops early). With
// `messen` set and `mass` given, the loaded page's measure goes there.
QImage rendern(RenderAuftrag auftrag, SeitenMass* mass = nullptr);

// The page's text with one box per UTF-16 index, in page space. Boxes are
// the engine's loose character boxes (a line's full height), so that
// selections and matches cover whole lines evenly. `geladen`: the page
// when it is loaded already (a held page), else it is loaded here.
SeitenZeichen seitenText(FPDF_DOCUMENT dokument, int index, FPDF_PAGE geladen = nullptr);

// Link annotations of the page (destination or URI) followed by the web
// addresses the engine finds in its text. Page space.
QList<PdfLink> seitenLinks(FPDF_DOCUMENT dokument, int index, FPDF_PAGE geladen = nullptr);

// The whole document written by the engine with its security removed.
// ZustandsFehler "PDF ließ sich nicht speichern" when the engine refuses.
QByteArray ohneSchutzSpeichern(FPDF_DOCUMENT dokument);

// The document as an update appended to `datei`, the bytes it was loaded
// from: what the engine changed or loaded follows them. The engine copies
// them from its source; they are compared as they come, and a copy that
// differs (a file with bytes before its header, which the engine leaves
// out) is a FormatFehler "Nachtrag verändert die Datei davor".
// ZustandsFehler when the engine refuses.
QByteArray inkrementellSpeichern(FPDF_DOCUMENT dokument, const QByteArray& datei);

}  // namespace velmor::ansicht_engine
