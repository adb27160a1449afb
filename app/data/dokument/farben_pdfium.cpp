// Greyscale and recolouring of page content in an open engine document.
#include "data/dokument/farben_pdfium.h"

#include "data/engine/anmerkungen_schreiben.h"
#include "data/seitentext/text_schnitt.h"
#include "data/seitentext/text_aendern_pdfium.h"
#include "kern/fehler.h"
#include "plattform/engine_arbeiter.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QImageWriter>
#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace velmor {

namespace {

constexpr int grauJpegQualitaet = 92;

int kanal(double wert) { return std::clamp(int(std::lround(wert)), 0, 255); }

// The image's own decoded pixels; none without pixels, in a format other
// than grey, BGR, BGRx or BGRA, or without size.
struct Pixel {
    EngineBitmap bitmap;
    int bpp = 0, breite = 0, hoehe = 0, zeile = 0;
    const unsigned char* daten = nullptr;

    static std::optional<Pixel> lesen(FPDF_PAGEOBJECT bild) {
        const PdfiumBindungen& pd = anmerkungen_schreiben::_pdfiumLaden();
        Pixel p{EngineBitmap(pd.FPDFImageObj_GetBitmap(bild))};
        if (!p.bitmap)
            return std::nullopt;
        p.bpp = anmerkungen_schreiben::_pixelBytes(pd.FPDFBitmap_GetFormat(p.bitmap.get()));
        p.breite = pd.FPDFBitmap_GetWidth(p.bitmap.get());
        p.hoehe = pd.FPDFBitmap_GetHeight(p.bitmap.get());
        p.zeile = pd.FPDFBitmap_GetStride(p.bitmap.get());
        p.daten = static_cast<const unsigned char*>(pd.FPDFBitmap_GetBuffer(p.bitmap.get()));
        if (p.bpp == 0 || p.breite <= 0 || p.hoehe <= 0 || !p.daten)
            return std::nullopt;
        return std::optional<Pixel>(std::move(p));
    }
    const unsigned char* reihe(int y) const { return daten + qsizetype(y) * zeile; }
    // Whether any pixel is not grey.
    bool bunt() const {
        if (bpp < 3)
            return false;
        for (int y = 0; y < hoehe; ++y) {
            const unsigned char* z = reihe(y);
            for (int x = 0; x < breite; ++x, z += bpp)
                if (z[0] != z[1] || z[1] != z[2])
                    return true;
        }
        return false;
    }
};

// The walk shared by both passes: every object of every page, forms
// descended into, images handed to `bild`, the colours of every other
// object mapped by `farbe`.
class FarbGang {
public:
    using Abbildung = std::function<quint32(int r, int g, int b)>;
    using BildSchritt = std::function<std::optional<bool>(FPDF_PAGE, FPDF_PAGEOBJECT, EngineArena&)>;

    // Pages the engine must not write go to `selbst`, or are counted as
    // left without it.
    FarbGang(FPDF_DOCUMENT dokument, Abbildung farbe, BildSchritt bild, QList<int>* selbst)
        : _pd(anmerkungen_schreiben::_pdfiumLaden()), _dokument(dokument), _farbe(std::move(farbe)),
          _bild(std::move(bild)), _selbst(selbst) {}

    BildZaehlung laufen(const QList<int>& seiten) {
        BildZaehlung zaehlung;
        EngineArena arena;
        _r = arena.neu<unsigned int>(4);
        const int anzahl = _pd.FPDF_GetPageCount(_dokument);
        for (const int index : seiten) {
            if (index < 0 || index >= anzahl)
                continue;
            EngineSeite seite(_dokument, index);
            if (!seite)
                continue;
            // The engine writes a page's content naming each font by its
            // base name: text in two fonts of one name would come back in
            // one of them. Such a page is not written by the engine; its
            // content streams are rewritten by the pass over the saved file
            // (when the caller runs it), its images are counted as left.
            // Nor is a page with clipping text: the engine writes no clip
            // of text, and what the text clipped would fill its whole area.
            if (anmerkungen_schreiben::_schriftNamenDoppelt(seite.get()) ||
                anmerkungen_schreiben::_textSchneidet(seite.get())) {
                const int n = _pd.FPDFPage_CountObjects(seite.get());
                for (int i = 0; i < n; ++i)
                    zaehlen(_pd.FPDFPage_GetObject(seite.get(), i), zaehlung);
                if (_selbst)
                    _selbst->append(index);
                else
                    ++zaehlung.uebersprungen;
                continue;
            }
            const int n = _pd.FPDFPage_CountObjects(seite.get());
            // The engine writes a form's own content stream back unchanged:
            // a form whose content changed is unpacked onto the page, its
            // children carrying its matrix, so that the page's new content
            // holds them. From the last to the first, so indices stay. A
            // form holding text stays packed: text the engine writes anew
            // out of a form loses characters, and losing words is worse
            // than keeping colours.
            std::vector<std::pair<int, FPDF_PAGEOBJECT>> formen;
            for (int i = 0; i < n; ++i) {
                FPDF_PAGEOBJECT o = _pd.FPDFPage_GetObject(seite.get(), i);
                const bool form = o && _pd.FPDFPageObj_GetType(o) == FPDF_PAGEOBJ_FORM;
                const bool gepackt = form && haeltText(o);
                if (objekt(seite.get(), o, zaehlung, arena, gepackt) && form && !gepackt)
                    formen.emplace_back(i, o);
            }
            for (auto it = formen.crbegin(); it != formen.crend(); ++it)
                auspacken(seite.get(), it->second, it->first, arena);
            _pd.FPDFPage_GenerateContent(seite.get());
        }
        return zaehlung;
    }

private:
    // Counts the shadings of a page left unwritten; its images are the
    // concern of the pass over the saved file.
    void zaehlen(FPDF_PAGEOBJECT o, BildZaehlung& zaehlung) const {
        const int typ = o ? _pd.FPDFPageObj_GetType(o) : 0;
        if (typ == FPDF_PAGEOBJ_FORM) {
            const int n = _pd.FPDFFormObj_CountObjects(o);
            for (int j = 0; j < n; ++j)
                zaehlen(_pd.FPDFFormObj_GetObject(o, static_cast<unsigned long>(j)), zaehlung);
        } else if (typ == FPDF_PAGEOBJ_SHADING) {
            ++zaehlung.uebersprungen;
        }
    }

    // Whether the object (a form: anything inside it) changed. Images in a
    // form that stays packed are left to the pass over the saved file: the
    // engine writes such a form as it read it.
    bool objekt(FPDF_PAGE seite, FPDF_PAGEOBJECT o, BildZaehlung& zaehlung, EngineArena& arena, bool gepackt) {
        if (!o)
            return false;
        switch (_pd.FPDFPageObj_GetType(o)) {
        case FPDF_PAGEOBJ_FORM: {
            bool geaendert = false;
            const int n = _pd.FPDFFormObj_CountObjects(o);
            for (int j = 0; j < n; ++j)
                geaendert |= objekt(seite, _pd.FPDFFormObj_GetObject(o, static_cast<unsigned long>(j)), zaehlung, arena,
                                    gepackt);
            return geaendert;
        }
        case FPDF_PAGEOBJ_IMAGE: {
            if (gepackt)
                return false;
            const std::optional<bool> ersetzt = _bild ? _bild(seite, o, arena) : std::nullopt;
            if (ersetzt)
                ++(*ersetzt ? zaehlung.bilder : zaehlung.uebersprungen);
            return ersetzt.value_or(false);
        }
        case FPDF_PAGEOBJ_SHADING:
            // The engine offers no way to read or change a shading's
            // colours: it stays as it is, and the count says so rather than
            // the page passing for converted.
            ++zaehlung.uebersprungen;
            return false;
        default:
            return farben(o);
        }
    }

    bool farben(FPDF_PAGEOBJECT o) {
        unsigned int* r = _r;
        bool geaendert = false;
        if (_pd.FPDFPageObj_GetFillColor(o, r, r + 1, r + 2, r + 3)) {
            const quint32 alt = r[0] << 16 | r[1] << 8 | r[2];
            const quint32 neu = _farbe(int(r[0]), int(r[1]), int(r[2]));
            _pd.FPDFPageObj_SetFillColor(o, (neu >> 16) & 0xFF, (neu >> 8) & 0xFF, neu & 0xFF, r[3]);
            geaendert = neu != alt;
        }
        if (_pd.FPDFPageObj_GetStrokeColor(o, r, r + 1, r + 2, r + 3)) {
            const quint32 alt = r[0] << 16 | r[1] << 8 | r[2];
            const quint32 neu = _farbe(int(r[0]), int(r[1]), int(r[2]));
            _pd.FPDFPageObj_SetStrokeColor(o, (neu >> 16) & 0xFF, (neu >> 8) & 0xFF, neu & 0xFF, r[3]);
            geaendert = geaendert || neu != alt;
        }
        return geaendert;
    }

    bool haeltText(FPDF_PAGEOBJECT form) const {
        const int n = _pd.FPDFFormObj_CountObjects(form);
        for (int j = 0; j < n; ++j) {
            FPDF_PAGEOBJECT kind = _pd.FPDFFormObj_GetObject(form, static_cast<unsigned long>(j));
            const int typ = kind ? _pd.FPDFPageObj_GetType(kind) : 0;
            if (typ == FPDF_PAGEOBJ_TEXT || (typ == FPDF_PAGEOBJ_FORM && haeltText(kind)))
                return true;
        }
        return false;
    }

    // Moves the children of the form at `index` onto the page in its place,
    // each with the form's matrix applied to it and to its clip (which
    // holds the form's box), nested forms unpacked the same way; the empty
    // form goes. The number of objects now in its place.
    int auspacken(FPDF_PAGE seite, FPDF_PAGEOBJECT form, int index, EngineArena& arena) {
        auto* m = arena.neu<FS_MATRIX>();
        if (!_pd.FPDFPageObj_GetMatrix(form, m))
            return 1;
        int eingefuegt = 0;
        while (_pd.FPDFFormObj_CountObjects(form) > 0) {
            FPDF_PAGEOBJECT kind = _pd.FPDFFormObj_GetObject(form, 0);
            if (!kind || !_pd.FPDFFormObj_RemoveObject(form, kind))
                throw ZustandsFehler(QStringLiteral("Formularinhalt ließ sich nicht übernehmen"));
            EngineSeitenObjekt eigen(kind);
            _pd.FPDFPageObj_Transform(kind, m->a, m->b, m->c, m->d, m->e, m->f);
            _pd.FPDFPageObj_TransformClipPath(kind, m->a, m->b, m->c, m->d, m->e, m->f);
            if (!_pd.FPDFPage_InsertObjectAtIndex(seite, kind, size_t(index + eingefuegt)))
                throw ZustandsFehler(QStringLiteral("Formularinhalt ließ sich nicht übernehmen"));
            eigen.loslassen();
            eingefuegt += _pd.FPDFPageObj_GetType(kind) == FPDF_PAGEOBJ_FORM
                              ? auspacken(seite, kind, index + eingefuegt, arena)
                              : 1;
        }
        if (_pd.FPDFPage_RemoveObject(seite, form))
            _pd.FPDFPageObj_Destroy(form);
        return eingefuegt;
    }

    const PdfiumBindungen& _pd;
    FPDF_DOCUMENT _dokument;
    Abbildung _farbe;
    BildSchritt _bild;
    QList<int>* _selbst;
    unsigned int* _r = nullptr;
};

}  // namespace

quint32 farbeFuer(const Einfaerbung& einfaerbung, int r, int g, int b) {
    const double w = anmerkungen_schreiben::grauwert(r, g, b) / 255.0;
    const auto mischen = [w](quint32 t, quint32 h, int schiebung) {
        const double tk = (t >> schiebung) & 0xFF, hk = (h >> schiebung) & 0xFF;
        return quint32(kanal(tk + (hk - tk) * w)) << schiebung;
    };
    const quint32 t = einfaerbung.textFarbe, h = einfaerbung.hintergrund;
    return mischen(t, h, 16) | mischen(t, h, 8) | mischen(t, h, 0);
}

namespace anmerkungen_schreiben {

formen_farben::Abbildung _grauAbbildung() {
    return [](int r, int g, int b) {
        const auto k = quint32(grauwert(r, g, b));
        return k << 16 | k << 8 | k;
    };
}

formen_farben::Abbildung _einfaerbAbbildung(const Einfaerbung& einfaerbung) {
    return [einfaerbung](int r, int g, int b) { return farbeFuer(einfaerbung, r, g, b); };
}

int grauwert(int r, int g, int b) { return kanal((299.0 * r + 587.0 * g + 114.0 * b) / 1000.0); }

int _pixelBytes(int format) {
    switch (format) {
    case 1:
        return 1;
    case 2:
        return 3;
    case 3:
    case 4:
        return 4;
    default:
        return 0;
    }
}

QByteArray _jpegKodieren(const QImage& bild, int qualitaet) {
    QByteArray jpeg;
    QBuffer puffer(&jpeg);
    puffer.open(QIODevice::WriteOnly);
    QImageWriter schreiber(&puffer, "jpeg");
    schreiber.setQuality(std::clamp(qualitaet, 1, 100));
    if (!schreiber.write(bild))
        throw ZustandsFehler(QStringLiteral("Bild ließ sich nicht als JPEG schreiben"));
    return jpeg;
}

bool _zeigtTransparenz(FPDF_DOCUMENT dokument, FPDF_PAGE seite, FPDF_PAGEOBJECT bild) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    EngineBitmap gezeichnet(pd.FPDFImageObj_GetRenderedBitmap(dokument, seite, bild));
    if (!gezeichnet || pd.FPDFBitmap_GetFormat(gezeichnet.get()) != 4)
        return false;
    const int w = pd.FPDFBitmap_GetWidth(gezeichnet.get()), h = pd.FPDFBitmap_GetHeight(gezeichnet.get());
    const int zeile = pd.FPDFBitmap_GetStride(gezeichnet.get());
    const auto* p = static_cast<const unsigned char*>(pd.FPDFBitmap_GetBuffer(gezeichnet.get()));
    if (!p)
        return false;
    const int sy = std::max(1, h / 64), sx = std::max(1, w / 64);
    for (int y = 0; y < h; y += sy)
        for (int x = 0; x < w; x += sx)
            if (p[qsizetype(y) * zeile + qsizetype(x) * 4 + 3] < 250)
                return true;
    return false;
}

std::optional<bool> _bildUmfaerben(FPDF_DOCUMENT dokument, FPDF_PAGE seite, FPDF_PAGEOBJECT bild,
                                   const Einfaerbung& einfaerbung, EngineArena& arena) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    if (_zeigtTransparenz(dokument, seite, bild))
        return false;
    std::optional<Pixel> quelle = Pixel::lesen(bild);
    if (!quelle)
        return std::nullopt;
    const int bpp = quelle->bpp, w = quelle->breite, h = quelle->hoehe;
    auto* aus = static_cast<unsigned char*>(arena.nehmen(size_t(w) * size_t(h) * 4));
    QHash<quint32, quint32> zwischen;
    for (int y = 0; y < h; ++y) {
        const unsigned char* z = quelle->reihe(y);
        unsigned char* ziel = aus + qsizetype(y) * w * 4;
        for (int x = 0; x < w; ++x, z += bpp, ziel += 4) {
            const int r = bpp == 1 ? z[0] : z[2], g = bpp == 1 ? z[0] : z[1], b = z[0];
            const quint32 schluessel = quint32(r) << 16 | quint32(g) << 8 | quint32(b);
            auto it = zwischen.constFind(schluessel);
            if (it == zwischen.cend())
                it = zwischen.insert(schluessel, farbeFuer(einfaerbung, r, g, b));
            ziel[0] = uchar(it.value());
            ziel[1] = uchar(it.value() >> 8);
            ziel[2] = uchar(it.value() >> 16);
            ziel[3] = 255;
        }
    }
    quelle.reset();
    EngineBitmap neu(w, h, 3, aus, w * 4);
    if (!neu)
        return std::nullopt;
    FPDF_PAGE* seiten = arena.neu<FPDF_PAGE>();
    seiten[0] = seite;
    return bool(pd.FPDFImageObj_SetBitmap(seiten, 1, bild, neu.get()));
}

std::optional<bool> _bildGrau(FPDF_DOCUMENT dokument, FPDF_PAGE seite, FPDF_PAGEOBJECT bild, EngineArena& arena) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    // Decoded first: the engine hands indexed, separation and DeviceN
    // images out as colour pixels, and black-and-white ones as grey pixels
    // in colour format. An image whose pixels are all grey already keeps
    // its content and is not counted, whatever its bit depth; one that
    // shows colour is converted, palette or not.
    std::optional<Pixel> quelle = Pixel::lesen(bild);
    if (!quelle || !quelle->bunt())
        return std::nullopt;
    const int bpp = quelle->bpp, w = quelle->breite, h = quelle->hoehe;
    if (_zeigtTransparenz(dokument, seite, bild))
        return false;
    QImage grau(w, h, QImage::Format_RGB888);
    if (grau.isNull())
        return std::nullopt;
    for (int y = 0; y < h; ++y) {
        const unsigned char* z = quelle->reihe(y);
        uchar* ziel = grau.scanLine(y);
        for (int x = 0; x < w; ++x, z += bpp, ziel += 3)
            ziel[0] = ziel[1] = ziel[2] = uchar(grauwert(z[2], z[1], z[0]));
    }
    quelle.reset();
    const QByteArray jpeg = _jpegKodieren(grau, grauJpegQualitaet);
    FPDF_PAGE* seiten = arena.neu<FPDF_PAGE>();
    seiten[0] = seite;
    return bool(pd.FPDFImageObj_LoadJpegFileInline(seiten, 1, bild, _jpegZugriff(jpeg, arena)));
}

BildZaehlung _graustufenImHintergrund(FPDF_DOCUMENT dokument, const QList<int>& seiten, QList<int>* selbst) {
    FarbGang gang(
        dokument, _grauAbbildung(),
        [dokument](FPDF_PAGE seite, FPDF_PAGEOBJECT bild, EngineArena& arena) {
            return _bildGrau(dokument, seite, bild, arena);
        },
        selbst);
    return gang.laufen(seiten);
}

BildZaehlung _einfaerbenImHintergrund(FPDF_DOCUMENT dokument, const QList<int>& seiten,
                                      const Einfaerbung& einfaerbung, QList<int>* selbst) {
    FarbGang::BildSchritt bild;
    if (einfaerbung.bilder)
        bild = [dokument, einfaerbung](FPDF_PAGE seite, FPDF_PAGEOBJECT o, EngineArena& arena) {
            return _bildUmfaerben(dokument, seite, o, einfaerbung, arena);
        };
    FarbGang gang(dokument, _einfaerbAbbildung(einfaerbung), bild, selbst);
    return gang.laufen(seiten);
}

QFuture<FarbErgebnis> farbenInDokument(qint64 handle, const QList<int>& seiten,
                                       const std::optional<Einfaerbung>& einfaerbung) {
    if (seiten.isEmpty())
        return QtFuture::makeReadyFuture(FarbErgebnis{});
    return EngineArbeiter::instanz().mitDokument(handle, [seiten, einfaerbung](FPDF_DOCUMENT dokument) {
        FarbErgebnis e;
        e.zaehlung = einfaerbung ? _einfaerbenImHintergrund(dokument, seiten, *einfaerbung, &e.selbst)
                                 : _graustufenImHintergrund(dokument, seiten, &e.selbst);
        return e;
    });
}

QFuture<BildZaehlung> graustufenInDokument(qint64 handle, const QList<int>& seiten) {
    if (seiten.isEmpty())
        return QtFuture::makeReadyFuture(BildZaehlung{});
    return EngineArbeiter::instanz().mitDokument(
        handle, [seiten](FPDF_DOCUMENT dokument) { return _graustufenImHintergrund(dokument, seiten); });
}

QFuture<BildZaehlung> einfaerbenInDokument(qint64 handle, const QList<int>& seiten, const Einfaerbung& einfaerbung) {
    if (seiten.isEmpty())
        return QtFuture::makeReadyFuture(BildZaehlung{});
    return EngineArbeiter::instanz().mitDokument(handle, [seiten, einfaerbung](FPDF_DOCUMENT dokument) {
        return _einfaerbenImHintergrund(dokument, seiten, einfaerbung);
    });
}

}  // namespace anmerkungen_schreiben

}  // namespace velmor
