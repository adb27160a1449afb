#include "plattform/ansicht_engine.h"
#include "plattform/text_lesefolge.h"

#include "kern/fehler.h"
#include "plattform/engine_arbeiter.h"
#include "plattform/grosse_puffer.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <cstring>
#include <list>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace velmor::ansicht_engine {

namespace {

struct Gehalten {
    qint64 handle = 0;
    int index = 0;
    std::unique_ptr<EngineFormularSeite> seite;
};

// The held pages, oldest first. Engine thread only; made once and never
// destroyed, so that no page is closed by a static destructor on another
// thread (the engine thread's shutdown closes every document, and with it
// every held page, before the library goes).
std::list<Gehalten>& gehalten() {
    static auto* liste = new std::list<Gehalten>;
    return *liste;
}

struct Kopie {
    EngineDokument dokument;
    int seiten = 0;  // pages it has rendered
};

// The thumbnail copies by handle; engine thread only, never destroyed (as
// the held pages).
std::unordered_map<qint64, Kopie>& kopien() {
    static auto* k = new std::unordered_map<qint64, Kopie>;
    return *k;
}

// The pages each document has loaded for the viewer: the engine keeps what
// they parsed, so their thumbnails cost nothing more from the document
// itself than from the copy.
std::unordered_map<qint64, std::unordered_set<int>>& imDokumentGeladen() {
    static auto* g = new std::unordered_map<qint64, std::unordered_set<int>>;
    return *g;
}

// Notes a page the viewer loaded from the document itself; the copy goes
// once it no longer pays.
void geladenMerken(qint64 handle, int index) {
    std::unordered_set<int>& seiten = imDokumentGeladen()[handle];
    seiten.insert(index);
    if (seiten.size() >= size_t(kopieBisSeiten))
        kopien().erase(handle);
}

void schliessHakenAnmelden() {
    static bool angemeldet = false;  // engine thread only
    if (angemeldet)
        return;
    EngineArbeiter::beimSchliessen([](qint64 handle) {
        _gehalteneSeitenFreigeben(handle);
        kopien().erase(handle);
        imDokumentGeladen().erase(handle);
    });
    // Held pages spare a new render the page's load and the decoding of its
    // pictures; once the user has left the engine alone for a while they
    // only hold memory (a page's decoded pictures are megabytes), which goes
    // back to the system with them. So do the thumbnail copies.
    EngineArbeiter::imLeerlauf([] {
        if (gehalten().empty() && kopien().empty())
            return;
        gehalten().clear();
        kopien().clear();
        grosse_puffer::freienSpeicherZurueckgeben();
    });
    angemeldet = true;
}

using EngineWebLinks = EngineGriff<FPDF_PAGELINK, &PdfiumBindungen::FPDFLink_CloseWebLinks>;

PdfRechteck seitenRaum(double l, double t, double r, double b, const PdfPunkt& ursprung) {
    return {std::min(l, r) - ursprung.x, std::min(t, b) - ursprung.y, std::max(l, r) - ursprung.x,
            std::max(t, b) - ursprung.y};
}

SeitenMass nurGroesse(FPDF_DOCUMENT dokument, int index) {
    const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
    SeitenMass m;
    m.index = index;
    FS_SIZEF groesse{};
    if (pd.FPDF_GetPageSizeByIndexF(dokument, index, &groesse)) {
        m.breite = groesse.width;
        m.hoehe = groesse.height;
    }
    return m;
}

// A link annotation's destination (user space of its target page; the
// viewer turns it into the target page's space).
std::optional<LinkZiel> zielLesen(FPDF_DOCUMENT dokument, FPDF_DEST ziel) {
    const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
    const int seite = pd.FPDFDest_GetDestPageIndex(dokument, ziel);
    if (seite < 0)
        return std::nullopt;
    LinkZiel z;
    z.seite = seite + 1;
    FPDF_BOOL hatX = 0, hatY = 0, hatZoom = 0;
    FS_FLOAT x = 0, y = 0, zoom = 0;
    if (pd.FPDFDest_GetLocationInPage(ziel, &hatX, &hatY, &hatZoom, &x, &y, &zoom)) {
        if (hatX)
            z.links = x;
        if (hatY)
            z.oben = y;
        if (hatZoom && zoom > 0)
            z.zoom = zoom;
        return z;
    }
    unsigned long anzahl = 0;
    FS_FLOAT werte[4] = {0, 0, 0, 0};
    switch (pd.FPDFDest_GetView(ziel, &anzahl, werte)) {
    case PDFDEST_VIEW_FITH:
    case PDFDEST_VIEW_FITBH:
        if (anzahl >= 1)
            z.oben = werte[0];
        break;
    case PDFDEST_VIEW_FITV:
    case PDFDEST_VIEW_FITBV:
        if (anzahl >= 1)
            z.links = werte[0];
        break;
    case PDFDEST_VIEW_FITR:
        if (anzahl >= 4) {
            z.links = std::min(werte[0], werte[2]);
            z.oben = std::max(werte[1], werte[3]);
        }
        break;
    default:
        break;
    }
    return z;
}

QString uriLesen(FPDF_DOCUMENT dokument, FPDF_ACTION aktion) {
    const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
    const unsigned long n = pd.FPDFAction_GetURIPath(dokument, aktion, nullptr, 0);
    if (n <= 1)
        return {};
    QByteArray puffer(static_cast<qsizetype>(n), '\0');
    if (pd.FPDFAction_GetURIPath(dokument, aktion, puffer.data(), n) != n)
        return {};
    puffer.chop(1);
    return QString::fromLatin1(puffer).trimmed();
}

// Progressive rendering pauses when the job has been dropped meanwhile.
FPDF_BOOL pausieren(IFSDK_PAUSE*) { return EngineArbeiter::abgebrochen() ? 1 : 0; }

struct Schreiber : FPDF_FILEWRITE {
    QByteArray* ziel = nullptr;
    // The bytes the engine's output must start with, compared block by
    // block while they are still in the cache; cleared at a difference.
    QByteArrayView vorne;
    bool vorneGleich = true;
};

int blockSchreiben(FPDF_FILEWRITE* block, const void* daten, unsigned long groesse) {
    try {
        auto* schreiber = static_cast<Schreiber*>(block);
        if (groesse == 0)
            return 1;
        if (!daten || !schreiber->ziel)
            return 0;
        const qsizetype ort = schreiber->ziel->size();
        schreiber->ziel->append(static_cast<const char*>(daten), static_cast<qsizetype>(groesse));
        if (schreiber->vorneGleich && ort < schreiber->vorne.size()) {
            const qsizetype n = std::min(qsizetype(groesse), schreiber->vorne.size() - ort);
            schreiber->vorneGleich = std::memcmp(daten, schreiber->vorne.data() + ort, size_t(n)) == 0;
        }
        return 1;
    } catch (...) {
        return 0;
    }
}

}  // namespace

const char* _velmorDatenSchluessel() {
    static const char schluessel[] = "VelmorDaten";
    return schluessel;
}

int _velmorRelevanteAnnots(FPDF_PAGE seite) {
    const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
    if (!seite)
        return 0;
    const int anzahl = pd.FPDFPage_GetAnnotCount(seite);
    int summe = 0;
    for (int i = 0; i < anzahl; ++i) {
        EngineAnmerkung anmerkung(seite, i);
        if (!anmerkung) {
            ++summe;  // unknown: let the annotation reader look at the page
            continue;
        }
        if (pd.FPDFAnnot_GetSubtype(anmerkung.get()) == FPDF_ANNOT_LINK)
            summe += pd.FPDFAnnot_HasKey(anmerkung.get(), _velmorDatenSchluessel()) ? 1 : 0;
        else
            ++summe;
    }
    return summe;
}

FPDF_PAGE _gehalteneSeite(qint64 handle, int index) {
    FPDF_DOCUMENT dokument = EngineArbeiter::dokument(handle);
    schliessHakenAnmelden();
    auto& liste = gehalten();
    for (auto it = liste.begin(); it != liste.end(); ++it) {
        if (it->handle == handle && it->index == index) {
            liste.splice(liste.end(), liste, it);  // now the newest
            return liste.back().seite->get();
        }
    }
    auto seite = std::make_unique<EngineFormularSeite>(dokument, index, EngineArbeiter::formularZumZeichnen(handle));
    if (!*seite)
        return nullptr;
    geladenMerken(handle, index);
    FPDF_PAGE p = seite->get();
    liste.push_back({handle, index, std::move(seite)});
    while (liste.size() > static_cast<size_t>(gehalteneSeitenMax))
        liste.pop_front();
    return p;
}

void _gehalteneSeitenFreigeben(qint64 handle) {
    pdfium::_pdfiumLaden();
    gehalten().remove_if([handle](const Gehalten& g) { return g.handle == handle; });
}

void _gehalteneSeiteVerwerfen(qint64 handle, int index) {
    pdfium::_pdfiumLaden();
    gehalten().remove_if([handle, index](const Gehalten& g) { return g.handle == handle && g.index == index; });
}

FPDF_PAGE _gehalteneSeiteFalls(qint64 handle, int index) {
    pdfium::_pdfiumLaden();
    for (const Gehalten& g : gehalten())
        if (g.handle == handle && g.index == index)
            return g.seite->get();
    return nullptr;
}

FPDF_DOCUMENT _kopieFuer(qint64 handle) {
    const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
    FPDF_DOCUMENT dokument = EngineArbeiter::dokument(handle);
    schliessHakenAnmelden();
    auto& alle = kopien();
    if (auto it = alle.find(handle); it != alle.end()) {
        if (it->second.seiten < kopieSeitenMax) {
            ++it->second.seiten;
            return it->second.dokument.get();
        }
        // Memory comes back at the next idle: handing it back now would
        // only make the next pages fault it in again.
        alle.erase(it);
    }
    const QByteArray bytes = EngineArbeiter::quelle(handle);
    if (bytes.isEmpty() || pd.FPDF_GetSecurityHandlerRevision(dokument) != -1)
        return dokument;
    EngineDokument kopie = EngineDokument::ausBytes(bytes);
    if (!kopie || pd.FPDF_GetPageCount(kopie.get()) != pd.FPDF_GetPageCount(dokument))
        return dokument;
    FPDF_DOCUMENT k = kopie.get();
    alle.emplace(handle, Kopie{std::move(kopie), 1});
    return k;
}

bool _kopieLohnt(qint64 handle, int index) {
    const auto it = imDokumentGeladen().find(handle);
    if (it == imDokumentGeladen().end())
        return true;
    return !it->second.count(index) && it->second.size() < size_t(kopieBisSeiten);
}

QList<qint64> _offeneKopien() {
    pdfium::_pdfiumLaden();
    QList<qint64> handles;
    for (const auto& [handle, kopie] : kopien())
        handles << handle;
    return handles;
}

QList<QPair<qint64, int>> _gehalteneSeiten() {
    pdfium::_pdfiumLaden();
    QList<QPair<qint64, int>> ergebnis;
    for (const Gehalten& g : gehalten())
        ergebnis.append({g.handle, g.index});
    return ergebnis;
}

SeitenMass seitenMass(FPDF_PAGE seite, int index) {
    const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
    SeitenMass m;
    m.index = index;
    if (!seite)
        return m;
    m.breite = pd.FPDF_GetPageWidthF(seite);
    m.hoehe = pd.FPDF_GetPageHeightF(seite);
    m.drehung = ((pd.FPDFPage_GetRotation(seite) % 4) + 4) % 4;
    m.ursprung = engine_objekte::seitenUrsprung(seite);
    m.annots = _velmorRelevanteAnnots(seite);
    m.geladen = true;
    return m;
}

SeitenMass seiteMessen(FPDF_DOCUMENT dokument, int index) {
    EngineSeite seite(dokument, index);
    if (!seite)
        return nurGroesse(dokument, index);  // counts 0 and stays unloaded
    return seitenMass(seite.get(), index);
}

QList<SeitenMass> messen(FPDF_DOCUMENT dokument, const QList<int>& indizes, int zeitMs) {
    QElapsedTimer uhr;
    uhr.start();
    QList<SeitenMass> ergebnis;
    for (int i : indizes) {
        ergebnis << seiteMessen(dokument, i);
        if (uhr.elapsed() >= zeitMs)
            break;
    }
    return ergebnis;
}

Geoeffnet oeffnen(const QByteArray& daten, const QByteArray& passwort, int zeitMs) {
    const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
    QElapsedTimer uhr;
    uhr.start();
    EngineDokument dokument = EngineDokument::ausBytes(daten, passwort);
    if (!dokument) {
        if (pd.FPDF_GetLastError() == FPDF_ERR_PASSWORD)
            throw ZustandsFehler(EngineArbeiter::passwortMeldung());
        throw ZustandsFehler(EngineArbeiter::ladeMeldung());
    }
    Geoeffnet g;
    g.rechte = static_cast<quint32>(pd.FPDF_GetDocPermissions(dokument.get()));
    const int anzahl = std::max(0, pd.FPDF_GetPageCount(dokument.get()));
    // Sizes come from the page dictionaries without parsing any content;
    // the first pages are measured properly at once, the rest later.
    g.seiten.reserve(anzahl);
    QList<int> alle;
    alle.reserve(anzahl);
    for (int i = 0; i < anzahl; ++i)
        alle << i;
    const QList<SeitenMass> erste =
        anzahl ? messen(dokument.get(), alle, std::max(1, zeitMs - int(uhr.elapsed()))) : QList<SeitenMass>{};
    g.seiten << erste;
    for (int i = int(erste.size()); i < anzahl; ++i)
        g.seiten << nurGroesse(dokument.get(), i);
    g.handle = EngineArbeiter::dokumentAufnehmen(std::move(dokument));
    return g;
}

QImage rendern(RenderAuftrag a, SeitenMass* mass) {
    const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
    FPDF_DOCUMENT dokument = EngineArbeiter::dokument(a.handle);
    if (a.vollBreite <= 0 || a.vollHoehe <= 0)
        return {};
    const QRect ganz(0, 0, a.vollBreite, a.vollHoehe);
    const QRect teil = a.ausschnitt.isEmpty() ? ganz : a.ausschnitt.intersected(ganz);
    if (teil.isEmpty())
        return {};

    FPDF_FORMHANDLE formular =
        a.mitAnmerkungen && a.mitFeldern ? EngineArbeiter::formularZumZeichnen(a.handle) : nullptr;
    std::optional<EngineFormularSeite> eigene;
    FPDF_PAGE seite = nullptr;
    if (a.keepPageLoaded) {
        seite = _gehalteneSeite(a.handle, a.index);
    } else if (FPDF_PAGE gehalten = _gehalteneSeiteFalls(a.handle, a.index)) {
        // Loaded already (the open loads the first page ahead for its
        // render): loading it once more would cost as much again.
        seite = gehalten;
    } else if (a.ausKopie && !a.mitAnmerkungen && _kopieLohnt(a.handle, a.index)) {
        eigene.emplace(_kopieFuer(a.handle), a.index, nullptr);
        seite = eigene->get();
    } else {
        eigene.emplace(dokument, a.index, formular);
        seite = eigene->get();
        if (*eigene)
            geladenMerken(a.handle, a.index);
    }
    if (!seite)
        return {};
    if (a.messen && mass)
        *mass = seitenMass(seite, a.index);

    // The engine draws straight into the image's pixels (BGRA bytes are
    // ARGB32 words on this little-endian machine).
    QImage bild;
    if (a.ziel.isNull() && a.zielNehmen)
        a.ziel = a.zielNehmen(teil.size());
    if (a.ziel.size() == teil.size() && a.ziel.depth() == 32 && a.ziel.isDetached()) {
        bild = std::move(a.ziel);
        bild.reinterpretAsFormat(QImage::Format_ARGB32);
    } else {
        // The view waits for this image: in small pages, whose faults cost
        // little and always the same (the spares the viewer makes ahead take
        // huge pages, off this path).
        bild = grosse_puffer::bild(teil.size(), QImage::Format_ARGB32, false);
    }
    a.ziel = QImage();
    if (bild.isNull())
        return {};
    const quint32 hintergrund = a.backgroundOverride.value_or(a.hintergrund.value_or(0xFFFFFFFFu));
    {
        EngineBitmap bitmap(bild.width(), bild.height(), FPDFBitmap_BGRA, bild.bits(),
                            static_cast<int>(bild.bytesPerLine()));
        if (!bitmap)
            return {};
        pd.FPDFBitmap_FillRect(bitmap.get(), 0, 0, bild.width(), bild.height(), hintergrund);
        const int flags = a.mitAnmerkungen ? FPDF_ANNOT : 0;
        // Progressively, so that a render dropped while it runs (its page
        // left the view) stops early instead of holding the engine.
        IFSDK_PAUSE pause{};
        pause.version = 1;
        pause.NeedToPauseNow = &pausieren;
        int stand = pd.FPDF_RenderPageBitmap_Start(bitmap.get(), seite, -teil.x(), -teil.y(), a.vollBreite,
                                                   a.vollHoehe, 0, flags, &pause);
        while (stand == FPDF_RENDER_TOBECONTINUED && !EngineArbeiter::abgebrochen())
            stand = pd.FPDF_RenderPage_Continue(seite, &pause);
        pd.FPDF_RenderPage_Close(seite);
        if (stand == FPDF_RENDER_TOBECONTINUED)
            return {};  // dropped; a failed render keeps what was drawn
        if (formular)
            pd.FPDF_FFLDraw(formular, bitmap.get(), seite, -teil.x(), -teil.y(), a.vollBreite, a.vollHoehe, 0,
                            flags);
    }
    if (a.farbFilter)
        ansicht_geometrie::farbFilterAnwenden(bild, *a.farbFilter);
    if (a.vormultipliziert) {
        // On an opaque background every pixel stays opaque, and opaque
        // pixels are the same premultiplied or not. Said so, the image is
        // copied onto the screen rather than blended pixel by pixel.
        const bool alphaBleibt = !a.farbFilter || ((*a.farbFilter)[15] == 0 && (*a.farbFilter)[16] == 0 &&
                                                   (*a.farbFilter)[17] == 0 && (*a.farbFilter)[18] == 1 &&
                                                   (*a.farbFilter)[19] == 0);
        const bool deckend = (hintergrund >> 24) == 0xFF && alphaBleibt;
        if (deckend)
            bild.reinterpretAsFormat(QImage::Format_RGB32);
        else
            bild.convertTo(QImage::Format_ARGB32_Premultiplied);
    }
    return bild;
}

namespace {

// Whether the text runs along the page's own x axis: most steps from one
// drawn character to the next go further sideways than up or down.
bool laeuftWaagerecht(const PdfiumBindungen& pd, FPDF_TEXTPAGE text) {
    const int anzahl = pd.FPDFText_CountChars(text);
    int waagerecht = 0;
    int senkrecht = 0;
    std::optional<std::pair<double, double>> vorher;
    for (int i = 0; i < anzahl; ++i) {
        double l = 0, r = 0, u = 0, o = 0;
        if (pd.FPDFText_IsGenerated(text, i) == 1 || !pd.FPDFText_GetCharBox(text, i, &l, &r, &u, &o) ||
            (r <= l && o <= u)) {
            vorher.reset();
            continue;
        }
        const std::pair<double, double> mitte{(l + r) / 2, (u + o) / 2};
        if (vorher) {
            const double dx = std::abs(mitte.first - vorher->first);
            const double dy = std::abs(mitte.second - vorher->second);
            if (dx > dy)
                ++waagerecht;
            else if (dy > dx)
                ++senkrecht;
        }
        vorher = mitte;
    }
    return waagerecht >= senkrecht;
}

}  // namespace

// The engine orders characters into lines as the page is shown: on a
// turned page whose text stands upright on the page itself (the usual
// turned page, and every page the user turns) it breaks lines inside words
// and mixes lines up. Such a page is read from an unturned copy, made in a
// document of its own so that the file's page stays as it is.
TextInLesefolge textInLesefolge(FPDF_DOCUMENT dokument, int index, FPDF_PAGE seite) {
    const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
    TextInLesefolge t;
    if (pd.FPDFPage_GetRotation(seite) != 0) {
        EngineDokument kopie(pd.FPDF_CreateNewDocument());
        if (kopie && pd.FPDF_ImportPagesByIndex(kopie.get(), dokument, &index, 1, 0)) {
            EngineSeite ungedreht(kopie.get(), 0);
            if (ungedreht) {
                pd.FPDFPage_SetRotation(ungedreht.get(), 0);
                EngineTextSeite text(ungedreht.get());
                if (text && laeuftWaagerecht(pd, text.get())) {
                    t.text = std::move(text);
                    t.seite = std::move(ungedreht);
                    t.kopie = std::move(kopie);
                    return t;
                }
            }
        }
    }
    t.text = EngineTextSeite(seite);
    return t;
}

SeitenZeichen seitenText(FPDF_DOCUMENT dokument, int index, FPDF_PAGE geladen) {
    const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
    SeitenZeichen ergebnis;
    ergebnis.seite = index + 1;
    EngineSeite eigene;
    if (!geladen)
        eigene = EngineSeite(dokument, index);
    FPDF_PAGE seite = geladen ? geladen : eigene.get();
    if (!seite)
        return ergebnis;
    const PdfPunkt ursprung = engine_objekte::seitenUrsprung(seite);
    const TextInLesefolge lesefolge = textInLesefolge(dokument, index, seite);
    const EngineTextSeite& textSeite = lesefolge.text;
    if (!textSeite)
        return ergebnis;
    const int anzahl = pd.FPDFText_CountChars(textSeite.get());
    ergebnis.text.reserve(std::max(0, anzahl));
    ergebnis.zeichenBoxen.reserve(std::max(0, anzahl));
    for (int i = 0; i < anzahl; ++i) {
        const unsigned int zeichen = pd.FPDFText_GetUnicode(textSeite.get(), i);
        if (zeichen == 0 || zeichen > 0x10FFFF)
            continue;  // no Unicode known: not part of the text
        PdfRechteck box;
        FS_RECTF r{};
        if (pd.FPDFText_IsGenerated(textSeite.get(), i) != 1 && pd.FPDFText_GetLooseCharBox(textSeite.get(), i, &r))
            box = seitenRaum(r.left, r.top, r.right, r.bottom, ursprung);
        const char32_t cp = zeichen;
        const QString teil = QString::fromUcs4(&cp, 1);
        for (qsizetype k = 0; k < teil.size(); ++k)
            ergebnis.zeichenBoxen << box;
        ergebnis.text += teil;
    }
    return ergebnis;
}

QList<PdfLink> seitenLinks(FPDF_DOCUMENT dokument, int index, FPDF_PAGE geladen) {
    const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
    QList<PdfLink> links;
    EngineSeite eigene;
    if (!geladen)
        eigene = EngineSeite(dokument, index);
    FPDF_PAGE seite = geladen ? geladen : eigene.get();
    if (!seite)
        return links;
    const PdfPunkt ursprung = engine_objekte::seitenUrsprung(seite);

    int lage = 0;
    FPDF_LINK link = nullptr;
    while (pd.FPDFLink_Enumerate(seite, &lage, &link)) {
        if (!link)
            continue;
        PdfLink l;
        l.seite = index + 1;
        const int vierecke = pd.FPDFLink_CountQuadPoints(link);
        for (int q = 0; q < vierecke; ++q) {
            FS_QUADPOINTSF v{};
            if (!pd.FPDFLink_GetQuadPoints(link, q, &v))
                continue;
            const double xs[] = {v.x1, v.x2, v.x3, v.x4};
            const double ys[] = {v.y1, v.y2, v.y3, v.y4};
            l.rechtecke << seitenRaum(*std::min_element(xs, xs + 4), *std::max_element(ys, ys + 4),
                                      *std::max_element(xs, xs + 4), *std::min_element(ys, ys + 4), ursprung);
        }
        FS_RECTF r{};
        if (l.rechtecke.isEmpty() && pd.FPDFLink_GetAnnotRect(link, &r))
            l.rechtecke << seitenRaum(r.left, r.top, r.right, r.bottom, ursprung);
        FPDF_DEST ziel = pd.FPDFLink_GetDest(dokument, link);
        if (!ziel) {
            if (FPDF_ACTION aktion = pd.FPDFLink_GetAction(link)) {
                const unsigned long art = pd.FPDFAction_GetType(aktion);
                if (art == PDFACTION_GOTO)
                    ziel = pd.FPDFAction_GetDest(dokument, aktion);
                else if (art == PDFACTION_URI)
                    l.uri = uriLesen(dokument, aktion);
            }
        }
        if (ziel)
            l.ziel = zielLesen(dokument, ziel);
        if (!l.rechtecke.isEmpty())
            links << l;
    }

    const TextInLesefolge lesefolge = textInLesefolge(dokument, index, seite);
    const EngineTextSeite& textSeite = lesefolge.text;
    if (!textSeite)
        return links;
    EngineWebLinks web(pd.FPDFLink_LoadWebLinks(textSeite.get()));
    if (!web)
        return links;
    const int anzahl = pd.FPDFLink_CountWebLinks(web.get());
    for (int i = 0; i < anzahl; ++i) {
        const int n = pd.FPDFLink_GetURL(web.get(), i, nullptr, 0);
        if (n <= 1)
            continue;
        std::vector<unsigned short> puffer(static_cast<size_t>(n), 0);
        const int geschrieben = pd.FPDFLink_GetURL(web.get(), i, puffer.data(), n);
        if (geschrieben <= 1)
            continue;
        PdfLink l;
        l.seite = index + 1;
        l.webAdresse = true;
        l.uri = QString::fromUtf16(reinterpret_cast<const char16_t*>(puffer.data()), geschrieben - 1);
        const int rechtecke = pd.FPDFLink_CountRects(web.get(), i);
        for (int k = 0; k < rechtecke; ++k) {
            double links_ = 0, oben = 0, rechts = 0, unten = 0;
            if (pd.FPDFLink_GetRect(web.get(), i, k, &links_, &oben, &rechts, &unten))
                l.rechtecke << seitenRaum(links_, oben, rechts, unten, ursprung);
        }
        if (!l.rechtecke.isEmpty())
            links << l;
    }
    return links;
}

namespace {

QByteArray speichernMit(FPDF_DOCUMENT dokument, FPDF_DWORD flags, qsizetype platz, QByteArrayView vorne = {}) {
    const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
    QByteArray bytes;
    // The whole file passes through here: memory backed by huge pages
    // takes it with a few hundred page faults instead of tens of thousands.
    grosse_puffer::platzSchaffen(bytes, platz);
    Schreiber schreiber;
    schreiber.version = 1;
    schreiber.WriteBlock = &blockSchreiben;
    schreiber.ziel = &bytes;
    schreiber.vorne = vorne;
    if (!pd.FPDF_SaveAsCopy(dokument, &schreiber, flags))
        throw ZustandsFehler(EngineArbeiter::speichernMeldung());
    if (!schreiber.vorneGleich || bytes.size() < vorne.size())
        throw FormatFehler(QStringLiteral("Nachtrag verändert die Datei davor"));
    return bytes;
}

}  // namespace

QByteArray ohneSchutzSpeichern(FPDF_DOCUMENT dokument) { return speichernMit(dokument, FPDF_REMOVE_SECURITY, 0); }

QByteArray inkrementellSpeichern(FPDF_DOCUMENT dokument, const QByteArray& datei) {
    // Room for the file, its update and the own passes' updates, so that
    // neither the engine's blocks nor the passes move the whole file again.
    const qsizetype groesse = datei.size();
    return speichernMit(dokument, FPDF_INCREMENTAL, groesse + groesse / 16 + (1 << 20), datei);
}

}  // namespace velmor::ansicht_engine
