// Reading annotations and form fields when a document is loaded into its
// edit model: the system's own annotations (their JSON form under
// /VelmorDaten), the replies and review-state notes of comments, the
// annotations of other programs, and the fields. The own annotations and
// what belongs only to them are removed from the engine document, because
// from then on the edit model carries and the overlays draw them.

#include "data/engine/anmerkungen_lesen.h"

#include "kern/fehler.h"
#include "data/formular/formular_rechnen.h"
#include "data/pdf/pdf_objekte.h"
#include "data/pdf/pdf_nachtrag.h"
#include "plattform/engine_arbeiter.h"
#include "plattform/grosse_puffer.h"
#include "plattform/zukunft.h"
#include "plattform/zukunft_vorab.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHash>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>

namespace velmor::anmerkungen_schreiben {

namespace {

// PDFium's subtype numbers that matter here.
constexpr int typLink = 2;
constexpr int typPopup = 16;
constexpr int typDateianhang = 17;
constexpr int typWidget = 20;
constexpr int typXfaWidget = 27;

// A page taking part in form filling for as long as this lives: the form
// environment's page view exists only between these two calls.
class FormularAnmeldung {
public:
    FormularAnmeldung(FPDF_PAGE seite, FPDF_FORMHANDLE formular) : _seite(seite), _formular(formular) {
        if (_seite && _formular)
            _pd->FORM_OnAfterLoadPage(_seite, _formular);
    }
    ~FormularAnmeldung() {
        if (_seite && _formular)
            _pd->FORM_OnBeforeClosePage(_seite, _formular);
    }
    FormularAnmeldung(const FormularAnmeldung&) = delete;
    FormularAnmeldung& operator=(const FormularAnmeldung&) = delete;

private:
    const PdfiumBindungen* _pd = &_pdfiumLaden();
    FPDF_PAGE _seite;
    FPDF_FORMHANDLE _formular;
};

// One annotation of a page as the reader first collects it.
struct Datensatz {
    int index = 0;
    int typ = 0;
    QString autor;
    QString name;
    QString text;
    PdfRechteck rechteck;
    std::optional<quint32> farbe;
    std::optional<QDateTime> zeit;
    // /State; none when missing or empty. A note with a state is a status note.
    std::optional<QString> zustand;
    // Index on this page of the annotation /IRT leads to; only for
    // annotations that are not the system's own and not grouped (/RT Group).
    std::optional<int> bezug;
    // The /VelmorDaten text when it reads back as an own annotation.
    std::optional<QString> json;
    BildDatenPtr bild;
    std::optional<QByteArray> datei;
    // A reply or status note the system wrote (/VelmorAntwort).
    bool eigeneAntwort = false;
    // The caret part of an own replacement (/VelmorTeil).
    bool teil = false;
};

// The review state of a comment as its notes tell it.
struct StatusEintrag {
    KommentarStatus status = KommentarStatus::keiner;
    QDateTime zeit;
    bool eigen = false;
};

// What hangs on one comment: its replies (each with its own-reply flag) and
// the latest review state.
struct Faden {
    QList<std::pair<Antwort, bool>> antworten;
    std::optional<StatusEintrag> status;
};

// A note without /M counts as written at the start of the year 2000.
QDateTime ohneZeit() { return QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::LocalTime); }

std::optional<QString> nichtLeer(std::optional<QString> text) {
    if (text && text->isEmpty())
        return std::nullopt;
    return text;
}

Datensatz datensatzLesen(FPDF_DOCUMENT dokument, FPDF_PAGE seite, FPDF_ANNOTATION anmerkung, int index, const PdfPunkt& ursprung) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    Datensatz d;
    d.index = index;
    if (std::optional<QString> daten = _textLesen(anmerkung, "VelmorDaten"); daten && _gueltigeDaten(*daten))
        d.json = std::move(daten);
    if (d.json && d.json->contains(QLatin1String(R"("art":"bild")")))
        d.bild = _bildLesen(anmerkung, dokument, seite);
    if (d.json && d.json->contains(QLatin1String(R"("art":"anhang")")))
        d.datei = _anhangDateiLesen(anmerkung);
    if (!d.json && _textLesen(anmerkung, "RT") != QStringLiteral("Group")) {
        EngineAnmerkung ziel(pd.FPDFAnnot_GetLinkedAnnot(anmerkung, "IRT"));
        if (ziel) {
            const int k = pd.FPDFPage_GetAnnotIndex(seite, ziel.get());
            if (k >= 0)
                d.bezug = k;
        }
    }
    d.autor = _textLesen(anmerkung, "T").value_or(QString());
    d.eigeneAntwort = pd.FPDFAnnot_HasKey(anmerkung, "VelmorAntwort");
    d.farbe = _farbeLesen(anmerkung);
    d.name = _textLesen(anmerkung, "NM").value_or(QString());
    d.rechteck = _rechteckLesen(anmerkung, ursprung);
    d.teil = pd.FPDFAnnot_HasKey(anmerkung, "VelmorTeil");
    d.text = _textLesen(anmerkung, "Contents").value_or(QString());
    d.typ = pd.FPDFAnnot_GetSubtype(anmerkung);
    if (std::optional<QString> m = _textLesen(anmerkung, "M"))
        d.zeit = pdf_nachtrag::pdfDatumLesen(*m);
    d.zustand = nichtLeer(_textLesen(anmerkung, "State"));
    return d;
}

// The annotations of one page, read and sorted into the result; the
// annotations that the edit model takes over are removed from the page.
void seiteLesen(FPDF_DOCUMENT dokument, FPDF_PAGE seite, int seitenIndex, FPDF_FORMHANDLE formular,
                const AnmerkungsFarben* farben, AnmerkungenRoh& ergebnis) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    const PdfPunkt ursprung = _seitenUrsprung(seite);

    // Collect. A placed signature image is neither read nor removed. This
    // comes before the page takes part in form filling: the engine then
    // gives every annotation without an appearance one of its own, and
    // refuses to tell the colour of an annotation with an appearance.
    QList<Datensatz> saetze;
    const int anzahl = pd.FPDFPage_GetAnnotCount(seite);
    // The file's own /C entries where the page's annotations are the ones
    // the own reader counted: the engine's colour is none for every
    // annotation with an appearance, and a page drawn already has one for
    // each.
    const bool dateiFarben = farben && farben->eintraege == anzahl;
    for (int i = 0; i < anzahl; ++i) {
        EngineAnmerkung anmerkung(seite, i);
        if (!anmerkung || pd.FPDFAnnot_HasKey(anmerkung.get(), "VelmorSignaturbild"))
            continue;
        saetze << datensatzLesen(dokument, seite, anmerkung.get(), i, ursprung);
        if (dateiFarben)
            saetze.last().farbe = farben->farben.value(i);
    }
    // Fields, with the page taking part in form filling. Only a page with
    // widgets takes part: the engine draws appearances for every annotation
    // of a page it takes in, which costs far more than reading.
    const bool mitWidgets =
        std::any_of(saetze.cbegin(), saetze.cend(), [](const Datensatz& d) { return d.typ == typWidget; });
    if (mitWidgets) {
        FormularAnmeldung anmeldung(seite, formular);
        for (int i = 0; i < pd.FPDFPage_GetAnnotCount(seite); ++i) {
            EngineAnmerkung widget(seite, i);
            if (!widget || pd.FPDFAnnot_GetSubtype(widget.get()) != typWidget)
                continue;
            if (FormFeldZeiger feld = _feldLesen(formular, widget.get(), ursprung))
                ergebnis.felder[seitenIndex] << feld;
        }
    }

    QHash<int, qsizetype> position;
    for (qsizetype k = 0; k < saetze.size(); ++k)
        position.insert(saetze[k].index, k);
    QHash<int, int> bezuege;
    for (const Datensatz& d : saetze)
        if (d.bezug && position.contains(*d.bezug))
            bezuege.insert(d.index, *d.bezug);

    // Replies and status notes, by the comment they belong to.
    QList<std::optional<qsizetype>> wurzeln(saetze.size());
    QHash<qsizetype, Faden> faeden;
    QSet<int> entfernen;
    for (qsizetype k = 0; k < saetze.size(); ++k) {
        const Datensatz& d = saetze[k];
        if (const std::optional<int> kommentar = _kommentarVon(bezuege, d.index))
            wurzeln[k] = position.value(*kommentar);
        else
            continue;
        const qsizetype wurzel = *wurzeln[k];
        const bool wurzelEigen = saetze[wurzel].json.has_value();
        Faden& faden = faeden[wurzel];
        const QDateTime zeit = d.zeit.value_or(ohneZeit());
        if (!d.zustand) {
            faden.antworten.append({Antwort{d.autor, d.text, zeit}, d.eigeneAntwort});
        } else if (position.value(*d.bezug) == wurzel) {
            // The latest note decides; of two with the same time the later
            // one in the array. A status note on a reply states the reply's
            // own review state, which the model does not hold.
            if (!faden.status || zeit >= faden.status->zeit)
                faden.status = StatusEintrag{KommentarStatus::ausPdf(*d.zustand), zeit, d.eigeneAntwort};
        }
        // Notes of own annotations live in the annotation's JSON form from
        // now on. The system's own replies to a comment of another program
        // are written anew at every save; its own status note there is
        // written only when the state changes, so it stays in the document.
        const bool eigenerStatusBeiFremder = d.eigeneAntwort && d.zustand && !wurzelEigen;
        if (wurzelEigen || (d.eigeneAntwort && !eigenerStatusBeiFremder))
            entfernen.insert(d.index);
    }

    // Classify.
    QList<FremdeAnmerkungPtr> fremde;
    QList<VelmorEintrag> velmor;
    for (qsizetype k = 0; k < saetze.size(); ++k) {
        const Datensatz& d = saetze[k];
        if (d.teil) {
            entfernen.insert(d.index);
            continue;
        }
        if (wurzeln[k])
            continue;
        const auto fadenIt = faeden.constFind(k);
        const Faden faden = fadenIt == faeden.cend() ? Faden{} : *fadenIt;
        if (!d.json) {
            if (d.typ == typLink || d.typ == typPopup || d.typ == typWidget || d.typ == typXfaWidget)
                continue;
            FremdeAnmerkungsFelder f;
            f.name = d.name;
            for (const auto& [antwort, eigen] : faden.antworten)
                (eigen ? f.eigeneAntworten : f.antworten) << antwort;
            f.status = faden.status ? faden.status->status : KommentarStatus(KommentarStatus::keiner);
            f.typ = d.typ;
            f.rechteck = d.rechteck;
            f.text = d.text;
            f.autor = d.autor;
            f.farbe = d.farbe;
            fremde << FremdeAnmerkung::neu(std::move(f));
            continue;
        }
        QByteArray json = d.json->toUtf8();
        if (!faden.antworten.isEmpty() || faden.status) {
            const AnmerkungPtr eigene = Anmerkung::ausJsonText(json);
            QList<Antwort> antworten = eigene->antworten;
            for (const auto& [antwort, eigen] : faden.antworten)
                if (!eigen)
                    antworten << antwort;
            const KommentarStatus status =
                faden.status && !faden.status->eigen ? faden.status->status : eigene->status;
            json = eigene->kopie({.antworten = antworten, .status = status})->jsonText();
        }
        velmor << VelmorEintrag{json, d.bild, d.datei};
        entfernen.insert(d.index);
    }

    // Highest index first, so that the indices still to go stay valid.
    QList<int> absteigend(entfernen.cbegin(), entfernen.cend());
    std::sort(absteigend.begin(), absteigend.end(), std::greater<>());
    for (int index : absteigend)
        pd.FPDFPage_RemoveAnnot(seite, index);
    if (!absteigend.isEmpty())
        ergebnis.bereinigt.insert(seitenIndex);

    for (const Datensatz& d : saetze)
        if (d.typ == typDateianhang && !entfernen.contains(d.index)) {
            ergebnis.anhangSeiten.insert(seitenIndex);
            break;
        }
    if (!velmor.isEmpty())
        ergebnis.velmor.insert(seitenIndex, velmor);
    if (!fremde.isEmpty())
        ergebnis.fremde.insert(seitenIndex, fremde);
}

// The text of one of PDFium's form getters (handle, annotation, buffer,
// length).
template <typename Getter>
QString formText(Getter getter, FPDF_FORMHANDLE formular, FPDF_ANNOTATION widget) {
    return _breitLesen([&](void* puffer, unsigned long laenge) {
        return getter(formular, widget, static_cast<FPDF_WCHAR*>(puffer), laenge);
    });
}

QString skriptLesen(FPDF_FORMHANDLE formular, FPDF_ANNOTATION widget, int ereignis) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    return _breitLesen([&](void* puffer, unsigned long laenge) {
        return pd.FPDFAnnot_GetFormAdditionalActionJavaScript(formular, widget, ereignis,
                                                              static_cast<FPDF_WCHAR*>(puffer), laenge);
    });
}

// Puts the image's mask into the alpha bytes of `pixel` (straight RGBA of
// breite × hoehe): the engine's bitmap of an image leaves its soft mask out,
// so an image with transparent parts would come back opaque. The image is
// drawn once at its own pixel size with its mask; its matrix is put back
// afterwards on every path. Nothing changes when the engine gives no such
// drawing.
void maskeEinsetzen(FPDF_DOCUMENT dokument, FPDF_PAGE seite, FPDF_PAGEOBJECT bild, int breite, int hoehe,
                    QByteArray& pixel) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    FS_MATRIX vorher{};
    if (!dokument || !pd.FPDFPageObj_GetMatrix(bild, &vorher))
        return;
    struct MatrixZurueck {
        const PdfiumBindungen& pd;
        FPDF_PAGEOBJECT bild;
        FS_MATRIX matrix;
        ~MatrixZurueck() { pd.FPDFPageObj_SetMatrix(bild, &matrix); }
    };
    const FS_MATRIX eigeneGroesse{float(breite), 0, 0, float(hoehe), 0, 0};
    if (!pd.FPDFPageObj_SetMatrix(bild, &eigeneGroesse))
        return;
    MatrixZurueck zurueck{pd, bild, vorher};
    EngineBitmap gezeichnet(pd.FPDFImageObj_GetRenderedBitmap(dokument, seite, bild));
    if (!gezeichnet || pd.FPDFBitmap_GetFormat(gezeichnet.get()) != FPDFBitmap_BGRA ||
        pd.FPDFBitmap_GetWidth(gezeichnet.get()) != breite || pd.FPDFBitmap_GetHeight(gezeichnet.get()) != hoehe)
        return;
    const int zeilenBytes = pd.FPDFBitmap_GetStride(gezeichnet.get());
    const auto* quelle = static_cast<const unsigned char*>(pd.FPDFBitmap_GetBuffer(gezeichnet.get()));
    if (!quelle || zeilenBytes < breite * 4)
        return;
    auto* ziel = reinterpret_cast<unsigned char*>(pixel.data());
    for (int y = 0; y < hoehe; ++y)
        for (int x = 0; x < breite; ++x)
            ziel[(qsizetype(y) * breite + x) * 4 + 3] = quelle[qsizetype(y) * zeilenBytes + qsizetype(x) * 4 + 3];
}

// The look of a field's box from its normal appearance: the first path
// filling the whole box is its background; the first path that strokes
// the box's edge, or fills the ring between the box and a box inset into
// it, is its border. Only the first objects are looked at: the box comes
// before the text in every appearance, and a crafted one may hold many.
FeldAussehen aussehenLesen(FPDF_ANNOTATION widget, double breite, double hoehe) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    FeldAussehen a;
    if (breite <= 0 || hoehe <= 0)
        return a;
    const auto argbAus = [](unsigned r, unsigned g, unsigned b, unsigned al) {
        return quint32(std::min(al, 255u)) << 24 | quint32(std::min(r, 255u)) << 16 | quint32(std::min(g, 255u)) << 8 |
               quint32(std::min(b, 255u));
    };
    // The box may lie turned a quarter in its appearance.
    const auto fuellt = [&](double w, double h) {
        return (w >= 0.9 * breite && h >= 0.9 * hoehe) || (w >= 0.9 * hoehe && h >= 0.9 * breite);
    };
    const int anzahl = std::min(pd.FPDFAnnot_GetObjectCount(widget), 16);
    for (int i = 0; i < anzahl && !(a.hintergrund && a.rand); ++i) {
        FPDF_PAGEOBJECT objekt = pd.FPDFAnnot_GetObject(widget, i);
        if (!objekt)
            continue;
        if (pd.FPDFPageObj_GetType(objekt) == FPDF_PAGEOBJ_TEXT)
            break;
        if (pd.FPDFPageObj_GetType(objekt) != FPDF_PAGEOBJ_PATH)
            continue;
        float l = 0, u = 0, r = 0, o = 0;
        int fuellung = FPDF_FILLMODE_NONE;
        FPDF_BOOL strich = false;
        if (!pd.FPDFPageObj_GetBounds(objekt, &l, &u, &r, &o) || !pd.FPDFPath_GetDrawMode(objekt, &fuellung, &strich))
            continue;
        if (!fuellt(r - l, o - u))
            continue;
        // The bounds of the path's second figure, if it has one.
        std::optional<PdfRechteck> innen;
        const int teile = std::min(pd.FPDFPath_CountSegments(objekt), 64);
        int figuren = 0;
        for (int k = 0; k < teile; ++k) {
            FPDF_PATHSEGMENT teil = pd.FPDFPath_GetPathSegment(objekt, k);
            float x = 0, y = 0;
            if (!teil || !pd.FPDFPathSegment_GetPoint(teil, &x, &y))
                continue;
            if (pd.FPDFPathSegment_GetType(teil) == FPDF_SEGMENT_MOVETO)
                ++figuren;
            if (figuren != 2)
                continue;
            if (!innen)
                innen = PdfRechteck{x, y, x, y};
            innen = PdfRechteck{std::min(innen->links, double(x)), std::min(innen->unten, double(y)),
                                std::max(innen->rechts, double(x)), std::max(innen->oben, double(y))};
        }
        unsigned cr = 0, cg = 0, cb = 0, ca = 0;
        if (fuellung != FPDF_FILLMODE_NONE && pd.FPDFPageObj_GetFillColor(objekt, &cr, &cg, &cb, &ca) && ca > 0) {
            if (innen && !a.rand) {
                const double rand =
                    std::min({innen->links - l, r - innen->rechts, innen->unten - u, o - innen->oben});
                if (rand > 0 && rand < std::min(breite, hoehe) / 2) {
                    a.rand = argbAus(cr, cg, cb, ca);
                    a.randbreite = rand;
                }
            } else if (!innen && !a.hintergrund) {
                a.hintergrund = argbAus(cr, cg, cb, ca);
            }
            continue;
        }
        float staerke = 0;
        if (strich && !a.rand && pd.FPDFPageObj_GetStrokeColor(objekt, &cr, &cg, &cb, &ca) && ca > 0 &&
            pd.FPDFPageObj_GetStrokeWidth(objekt, &staerke) && staerke > 0 && staerke < std::min(breite, hoehe) / 2) {
            a.rand = argbAus(cr, cg, cb, ca);
            a.randbreite = staerke;
        }
    }
    return a;
}

}  // namespace

// ---- User-interface side --------------------------------------------------------

namespace {

// The pages the read looks at: those with relevant annotations, or all
// when the viewer does not know them.
QList<int> gelesenSeiten(const LeseQuelle& dokument) {
    QList<int> seiten;
    for (int i = 0; i < dokument.seitenzahl; ++i)
        if (!dokument.annotierteSeiten || dokument.annotierteSeiten->contains(i))
            seiten << i;
    return seiten;
}

// What the read found, copied into memory of the calling thread's own. The
// engine thread makes it between the engine's objects of the pages it reads,
// which go when their document closes; every object kept from there would
// hold on to a page of the engine thread's memory that cannot go back to the
// system (with 30,000 annotations about 90 MB held for 6 MB kept).
QString eigen(const QString& s) { return s.isEmpty() ? s : QString(s.constData(), s.size()); }

QStringList eigen(const QStringList& l) {
    QStringList kopie;
    kopie.reserve(l.size());
    for (const QString& s : l)
        kopie << eigen(s);
    return kopie;
}

QList<Antwort> eigen(const QList<Antwort>& antworten) {
    QList<Antwort> kopie;
    kopie.reserve(antworten.size());
    for (const Antwort& a : antworten)
        kopie << Antwort{eigen(a.autor), eigen(a.text), a.zeit, a.mikrosekunden};
    return kopie;
}

FremdeAnmerkungPtr eigen(const FremdeAnmerkungPtr& f) {
    FremdeAnmerkungsFelder felder = *f;
    felder.name = eigen(f->name);
    felder.antworten = eigen(f->antworten);
    felder.eigeneAntworten = eigen(f->eigeneAntworten);
    felder.text = eigen(f->text);
    felder.autor = eigen(f->autor);
    return FremdeAnmerkung::neu(std::move(felder));
}

FormFeldZeiger eigen(const FormFeldZeiger& f) {
    std::optional<Berechnung> berechnung;
    if (f->berechnung)
        berechnung = Berechnung{eigen(f->berechnung->art), eigen(f->berechnung->felder)};
    return std::make_shared<const FormFeld>(FormFeld{
        .beschriftung = eigen(f->beschriftung),
        .aktion = eigen(f->aktion),
        .name = eigen(f->name),
        .typ = f->typ,
        .rechteck = f->rechteck,
        .wert = eigen(f->wert),
        .ausgangswert = eigen(f->ausgangswert),
        .exportwert = eigen(f->exportwert),
        .optionen = eigen(f->optionen),
        .mehrzeilig = f->mehrzeilig,
        .pflicht = f->pflicht,
        .berechnung = std::move(berechnung),
        .nurLesen = f->nurLesen,
        .neuAngelegt = f->neuAngelegt,
        .schriftgroesse = f->schriftgroesse,
        .aussehen = f->aussehen,
        .maxLaenge = f->maxLaenge,
    });
}

template <typename T>
QMap<int, QList<T>> eigen(const QMap<int, QList<T>>& seiten) {
    QMap<int, QList<T>> kopie;
    for (auto it = seiten.cbegin(); it != seiten.cend(); ++it) {
        QList<T>& liste = kopie[it.key()];
        liste.reserve(it.value().size());
        for (const T& t : it.value())
            liste << eigen(t);
    }
    return kopie;
}

// The read copies by key; touched only on the engine thread. Never
// destroyed: a copy left at the end of the process must not be closed
// after the engine has gone.
std::map<qint64, EngineDokument>& leseKopien() {
    static auto* kopien = new std::map<qint64, EngineDokument>;
    return *kopien;
}

// The pages read in the copy, where there is one that counts the same
// pages; the pages that lose annotations to the model are read again in
// `dokument`, which loses them there.
AnmerkungenRoh lesenMitKopie(FPDF_DOCUMENT dokument, const QList<int>& seiten, bool mitFormular,
                             const QHash<int, AnmerkungsFarben>& farben, const std::optional<LeseKopie>& kopie) {
    if (!kopie)
        return _lesenImHintergrund(dokument, seiten, mitFormular, farben);
    const PdfiumBindungen& pd = _pdfiumLaden();
    auto it = leseKopien().find(kopie->schluessel);
    if (it == leseKopien().end())
        it = leseKopien().emplace(kopie->schluessel, EngineDokument::ausBytes(kopie->daten, kopie->kennwort)).first;
    if (!it->second || pd.FPDF_GetPageCount(it->second.get()) != pd.FPDF_GetPageCount(dokument))
        return _lesenImHintergrund(dokument, seiten, mitFormular, farben);
    AnmerkungenRoh roh = _lesenImHintergrund(it->second.get(), seiten, mitFormular, farben);
    if (roh.bereinigt.isEmpty())
        return roh;
    QList<int> nochmal(roh.bereinigt.cbegin(), roh.bereinigt.cend());
    std::sort(nochmal.begin(), nochmal.end());
    const AnmerkungenRoh dort = _lesenImHintergrund(dokument, nochmal, mitFormular, farben);
    for (int s : std::as_const(nochmal)) {
        roh.anhangSeiten.remove(s);
        roh.felder.remove(s);
        roh.fremde.remove(s);
        roh.velmor.remove(s);
    }
    roh.anhangSeiten += dort.anhangSeiten;
    roh.felder.insert(dort.felder);
    roh.fremde.insert(dort.fremde);
    roh.velmor.insert(dort.velmor);
    roh.bereinigt = dort.bereinigt;
    return roh;
}

QFuture<EingeleseneAnmerkungen> einlesenMit(const LeseQuelle& dokument, SeitenNeuLaden seitenNeuLaden,
                                            QHash<int, AnmerkungsFarben> farben,
                                            EnginePrioritaet prioritaet = EnginePrioritaet::Normal,
                                            std::optional<LeseKopie> kopie = std::nullopt) {
    const QList<int> seiten = gelesenSeiten(dokument);
    QFuture<AnmerkungenRoh> roh = EngineArbeiter::instanz().mitDokument(
        dokument.handle,
        [seiten, handle = dokument.handle, farben = std::move(farben), kopie = std::move(kopie)](FPDF_DOCUMENT d) {
            // A locked form is kept from the engine's form filling here too.
            return lesenMitKopie(d, seiten, !EngineArbeiter::formularGesperrt(handle), farben, kopie);
        },
        prioritaet);
    auto bauen = [neuLaden = std::move(seitenNeuLaden)](const AnmerkungenRoh& roh) {
        if (!roh.velmor.isEmpty() && neuLaden) {
            QList<int> nummern;
            for (auto it = roh.velmor.cbegin(); it != roh.velmor.cend(); ++it)
                nummern << it.key() + 1;
            neuLaden(nummern);
        }
        EingeleseneAnmerkungen ergebnis;
        ergebnis.anhangSeiten = roh.anhangSeiten;
        ergebnis.felder = eigen(roh.felder);
        ergebnis.fremde = eigen(roh.fremde);
        ergebnis.bereinigt = roh.bereinigt;
        // The JSON forms are relative to the page origin already.
        for (auto it = roh.velmor.cbegin(); it != roh.velmor.cend(); ++it) {
            QList<AnmerkungPtr>& liste = ergebnis.anmerkungen[it.key()];
            for (const VelmorEintrag& eintrag : it.value()) {
                AnmerkungPtr a = Anmerkung::ausJsonText(eintrag.json);
                if (eintrag.bild || eintrag.datei)
                    a = a->kopie({.bild = eintrag.bild, .datei = eintrag.datei});
                liste << a;
            }
        }
        return ergebnis;
    };
    // Built on the window's thread once the read has come over: Qt 6.4's
    // then() on a future that the engine finishes at that very moment runs
    // the continuation twice, the second time with a spent promise.
    return zukunft::danach(roh, std::move(bauen));
}

}  // namespace

QFuture<EingeleseneAnmerkungen> anmerkungenEinlesen(const LeseQuelle& dokument, SeitenNeuLaden seitenNeuLaden) {
    return einlesenMit(dokument, std::move(seitenNeuLaden), {});
}

void leseKopieSchliessen(qint64 schluessel) {
    EngineArbeiter::instanz().ausfuehren([schluessel] {
        if (leseKopien().erase(schluessel) > 0)
            grosse_puffer::freienSpeicherZurueckgeben();
    });
}

QFuture<EingeleseneAnmerkungen> anmerkungenEinlesen(const LeseQuelle& dokument, SeitenNeuLaden seitenNeuLaden,
                                                    GeteilterScanPtr roh, EnginePrioritaet prioritaet,
                                                    std::optional<LeseKopie> kopie) {
    const QList<int> seiten = gelesenSeiten(dokument);
    if (!roh || seiten.isEmpty())
        return einlesenMit(dokument, std::move(seitenNeuLaden), {}, prioritaet, std::move(kopie));
    auto promise = std::make_shared<QPromise<EingeleseneAnmerkungen>>();
    promise->start();
    auto farben = QtConcurrent::run([roh = std::move(roh), seiten] { return _anmerkungsFarbenLesen(roh->objekte(), seiten); });
    zukunft::wennFertig(nullptr, farben,
                        [promise, dokument, prioritaet, kopie = std::move(kopie), neuLaden = std::move(seitenNeuLaden)](
                            QFuture<QHash<int, AnmerkungsFarben>> f) mutable {
                            QHash<int, AnmerkungsFarben> gefunden;
                            try {
                                gefunden = f.result();
                            } catch (...) {
                                // Without the file's colours the engine's stand.
                            }
                            zukunft::wennFertig(nullptr,
                                                einlesenMit(dokument, std::move(neuLaden), gefunden, prioritaet,
                                                            std::move(kopie)),
                                                [promise](QFuture<EingeleseneAnmerkungen> e) {
                                                    try {
                                                        promise->addResult(e.result());
                                                    } catch (...) {
                                                        promise->setException(std::current_exception());
                                                    }
                                                    promise->finish();
                                                });
                        });
    return promise->future();
}

// ---- Worker side ------------------------------------------------------------------

std::optional<int> _kommentarVon(const QHash<int, int>& bezuege, int index) {
    auto it = bezuege.constFind(index);
    if (it == bezuege.cend())
        return std::nullopt;
    QSet<int> besucht{index};
    int aktuell = *it;
    while (true) {
        if (besucht.contains(aktuell))
            return std::nullopt;
        besucht.insert(aktuell);
        it = bezuege.constFind(aktuell);
        if (it == bezuege.cend())
            return aktuell;
        aktuell = *it;
    }
}

namespace {

// Who replies to whom on one page, read once: each annotation's /IRT target
// (annotation index -> the index it leads to; not for grouped and own
// annotations), each one's pop-up, and the reply notes the system wrote
// (/VelmorAntwort without /State: written anew at every save).
struct Antwortgeflecht {
    QHash<int, int> bezuege;
    QHash<int, int> popups;
    QSet<int> eigeneAntworten;
};

Antwortgeflecht antwortgeflechtLesen(FPDF_PAGE seite) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    const int anzahl = pd.FPDFPage_GetAnnotCount(seite);
    Antwortgeflecht g;
    for (int i = 0; i < anzahl; ++i) {
        EngineAnmerkung anmerkung(seite, i);
        if (!anmerkung)
            continue;
        if (EngineAnmerkung popup(pd.FPDFAnnot_GetLinkedAnnot(anmerkung.get(), "Popup")); popup) {
            const int k = pd.FPDFPage_GetAnnotIndex(seite, popup.get());
            if (k >= 0)
                g.popups.insert(i, k);
        }
        const std::optional<QString> daten = _textLesen(anmerkung.get(), "VelmorDaten");
        if ((daten && _gueltigeDaten(*daten)) || _textLesen(anmerkung.get(), "RT") == QStringLiteral("Group"))
            continue;
        EngineAnmerkung ziel(pd.FPDFAnnot_GetLinkedAnnot(anmerkung.get(), "IRT"));
        const int k = ziel ? pd.FPDFPage_GetAnnotIndex(seite, ziel.get()) : -1;
        if (k < 0)
            continue;
        g.bezuege.insert(i, k);
        if (pd.FPDFAnnot_HasKey(anmerkung.get(), "VelmorAntwort") && !nichtLeer(_textLesen(anmerkung.get(), "State")))
            g.eigeneAntworten.insert(i);
    }
    return g;
}

QList<int> aufsteigend(const QSet<int>& menge) {
    QList<int> liste(menge.cbegin(), menge.cend());
    std::sort(liste.begin(), liste.end());
    return liste;
}

}  // namespace

QList<int> _antwortenVon(FPDF_PAGE seite, int index) {
    const Antwortgeflecht g = antwortgeflechtLesen(seite);
    QSet<int> antworten;
    for (auto it = g.bezuege.cbegin(); it != g.bezuege.cend(); ++it)
        if (_kommentarVon(g.bezuege, it.key()) == index) {
            antworten.insert(it.key());
            if (g.popups.contains(it.key()))
                antworten.insert(g.popups.value(it.key()));
        }
    return aufsteigend(antworten);
}

QHash<int, QList<int>> _eigeneAntwortenAuf(FPDF_PAGE seite) {
    const Antwortgeflecht g = antwortgeflechtLesen(seite);
    QHash<int, QSet<int>> nachKommentar;
    for (const int i : g.eigeneAntworten)
        if (const std::optional<int> kommentar = _kommentarVon(g.bezuege, i)) {
            QSet<int>& notizen = nachKommentar[*kommentar];
            notizen.insert(i);
            if (g.popups.contains(i))
                notizen.insert(g.popups.value(i));
        }
    QHash<int, QList<int>> ergebnis;
    for (auto it = nachKommentar.cbegin(); it != nachKommentar.cend(); ++it)
        ergebnis.insert(it.key(), aufsteigend(it.value()));
    return ergebnis;
}

AnmerkungenRoh _lesenImHintergrund(FPDF_DOCUMENT dokument, const QList<int>& seiten, bool mitFormular) {
    return _lesenImHintergrund(dokument, seiten, mitFormular, {});
}

AnmerkungenRoh _lesenImHintergrund(FPDF_DOCUMENT dokument, const QList<int>& seiten, bool mitFormular,
                                   const QHash<int, AnmerkungsFarben>& farben) {
    _pdfiumLaden();
    AnmerkungenRoh ergebnis;
    EngineFormular formular = mitFormular ? _formularOeffnen(dokument) : EngineFormular();
    for (int index : seiten) {
        EngineSeite seite(dokument, index);
        if (!seite)
            continue;
        const auto f = farben.constFind(index);
        seiteLesen(dokument, seite.get(), index, formular.get(), f != farben.cend() ? &*f : nullptr, ergebnis);
    }
    return ergebnis;
}

std::optional<quint32> anmerkungsFarbe(const QList<std::optional<double>>& komponenten) {
    const qsizetype n = komponenten.size();
    if ((n != 1 && n != 3 && n != 4) ||
        std::any_of(komponenten.cbegin(), komponenten.cend(),
                    [](const std::optional<double>& k) { return !k || !std::isfinite(*k); }))
        return std::nullopt;
    const auto kanal = [](double x) { return quint32(std::lround(std::clamp(x, 0.0, 1.0) * 255.0)); };
    double r = 0, g = 0, b = 0;
    if (n == 1) {
        r = g = b = *komponenten[0];
    } else if (n == 3) {
        r = *komponenten[0], g = *komponenten[1], b = *komponenten[2];
    } else {
        const double k = *komponenten[3];
        r = 1 - std::min(1.0, *komponenten[0] + k);
        g = 1 - std::min(1.0, *komponenten[1] + k);
        b = 1 - std::min(1.0, *komponenten[2] + k);
    }
    return 0xFF000000u | kanal(r) << 16 | kanal(g) << 8 | kanal(b);
}

QHash<int, AnmerkungsFarben> _anmerkungsFarbenLesen(const PdfObjekte& objekte, const QList<int>& seiten) {
    QHash<int, AnmerkungsFarben> ergebnis;
    try {
        const QList<qint64> nummern = objekte.seitenNummern();
        for (int index : seiten) {
            if (index < 0 || index >= nummern.size())
                continue;
            const std::optional<PdfWert> seite = objekte.objekt(nummern[index]);
            const std::shared_ptr<const PdfDict> dict = seite ? seite->dict() : nullptr;
            const PdfWert* annotsWert = dict ? dict->wert("/Annots") : nullptr;
            const std::shared_ptr<const PdfListe> annots = annotsWert ? objekte.array(*annotsWert) : nullptr;
            if (!annots)
                continue;
            AnmerkungsFarben farben;
            farben.eintraege = int(std::min<qsizetype>(annots->size(), std::numeric_limits<int>::max()));
            for (int i = 0; i < farben.eintraege; ++i) {
                const std::shared_ptr<const PdfDict> a = objekte.dict(annots->at(i));
                const PdfWert* c = a ? a->wert("/C") : nullptr;
                if (!c)
                    continue;
                const std::shared_ptr<const PdfListe> liste = objekte.array(*c);
                std::optional<quint32> farbe;
                if (liste && liste->size() <= 4) {
                    QList<std::optional<double>> komponenten;
                    for (const PdfWert& k : *liste)
                        komponenten << objekte.zahl(k);
                    farbe = anmerkungsFarbe(komponenten);
                }
                farben.farben.insert(i, farbe);
            }
            ergebnis.insert(index, std::move(farben));
        }
    } catch (...) {
        return {};
    }
    return ergebnis;
}

bool _gueltigeDaten(const QString& text) {
    try {
        return Anmerkung::ausVelmorDaten(text.toUtf8()) != nullptr;
    } catch (...) {
        return false;
    }
}

FormFeldZeiger _feldLesen(FPDF_FORMHANDLE formular, FPDF_ANNOTATION widget, const PdfPunkt& ursprung) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    if (!formular || !widget)
        return nullptr;
    const int art = pd.FPDFAnnot_GetFormFieldType(formular, widget);
    if (art <= 0)
        return nullptr;
    const QString name = formText(pd.FPDFAnnot_GetFormFieldName, formular, widget);
    if (name.isEmpty())
        return nullptr;
    const int flags = pd.FPDFAnnot_GetFormFieldFlags(formular, widget);

    FeldTyp typ = FeldTyp::unbekannt;
    switch (art) {
    case FPDF_FORMFIELD_PUSHBUTTON: typ = FeldTyp::schaltflaeche; break;
    case FPDF_FORMFIELD_CHECKBOX: typ = FeldTyp::kontrollkaestchen; break;
    case FPDF_FORMFIELD_RADIOBUTTON: typ = FeldTyp::optionsfeld; break;
    case FPDF_FORMFIELD_COMBOBOX: typ = FeldTyp::menue; break;
    case FPDF_FORMFIELD_LISTBOX: typ = FeldTyp::liste; break;
    case FPDF_FORMFIELD_TEXTFIELD: typ = FeldTyp::text; break;
    case FPDF_FORMFIELD_SIGNATURE: typ = FeldTyp::unterschrift; break;
    default: break;
    }
    if (typ == FeldTyp::text && (skriptLesen(formular, widget, FPDF_ANNOT_AACTION_FORMAT).contains(QLatin1String("AFDate")) ||
                                 _textLesen(widget, "VelmorTyp") == QStringLiteral("Datum")))
        typ = FeldTyp::datum;

    QString wert = formText(pd.FPDFAnnot_GetFormFieldValue, formular, widget);
    std::optional<Berechnung> berechnung;
    if (typ == FeldTyp::text || typ == FeldTyp::datum)
        berechnung = formular_rechnen::berechnungLesen(skriptLesen(formular, widget, FPDF_ANNOT_AACTION_CALCULATE));

    QString exportwert = QStringLiteral("Ja");
    if (typ == FeldTyp::kontrollkaestchen || typ == FeldTyp::optionsfeld) {
        const QString gelesen = formText(pd.FPDFAnnot_GetFormFieldExportValue, formular, widget);
        if (!gelesen.isEmpty())
            exportwert = gelesen;
        if (pd.FPDFAnnot_IsChecked(formular, widget))
            wert = exportwert;
        else if (typ == FeldTyp::kontrollkaestchen || wert.isEmpty())
            wert = formular::aus;
    }

    QStringList optionen;
    if (typ == FeldTyp::menue || typ == FeldTyp::liste) {
        const int anzahl = pd.FPDFAnnot_GetOptionCount(formular, widget);
        for (int i = 0; i < anzahl; ++i)
            optionen << _breitLesen([&](void* puffer, unsigned long laenge) {
                return pd.FPDFAnnot_GetOptionLabel(formular, widget, i, static_cast<FPDF_WCHAR*>(puffer), laenge);
            });
        // The file holds the export value of the chosen option; the model,
        // like the editor's choice, holds the text the option shows. A value
        // no option stands for (a typed entry) stays as it is.
        for (int i = 0; i < optionen.size(); ++i)
            if (pd.FPDFAnnot_IsOptionSelected(formular, widget, i)) {
                wert = optionen[i];
                break;
            }
    }

    QString beschriftung, aktion;
    if (typ == FeldTyp::schaltflaeche && _textLesen(widget, "VelmorBildfeld") == QStringLiteral("1"))
        typ = FeldTyp::bild;
    if (typ == FeldTyp::schaltflaeche) {
        if (const std::optional<QString> marke = _textLesen(widget, "VelmorBarcode")) {
            typ = FeldTyp::barcode;
            BarcodeMarke gelesen = formular::barcodeMarkeLesen(*marke);
            beschriftung = gelesen.art;
            optionen = gelesen.felder;
            aktion = gelesen.inhalt;
        } else {
            aktion = _textLesen(widget, "VelmorAktion").value_or(QString());
            beschriftung = _textLesen(widget, "VelmorBeschriftung").value_or(QString());
        }
    }

    float schriftgroesse = 0;
    if (!pd.FPDFAnnot_GetFontSize(formular, widget, &schriftgroesse))
        schriftgroesse = 0;
    // The limit the widget's own dictionary sets (a merged field and
    // widget); the engine gives no way to one inherited from a parent
    // field, which the open adds from the own reader's field tree.
    float maxLaenge = 0;
    if ((typ != FeldTyp::text && typ != FeldTyp::datum) || !pd.FPDFAnnot_GetNumberValue(widget, "MaxLen", &maxLaenge) ||
        !(maxLaenge >= 1 && maxLaenge < 1e9))
        maxLaenge = 0;

    const PdfRechteck rechteck = _rechteckLesen(widget, ursprung);
    // Boxes of text: their look is kept on screen when the value changes.
    FeldAussehen aussehen;
    if (typ == FeldTyp::text || typ == FeldTyp::datum || typ == FeldTyp::menue || typ == FeldTyp::liste)
        aussehen = aussehenLesen(widget, rechteck.rechts - rechteck.links, rechteck.oben - rechteck.unten);

    return std::make_shared<const FormFeld>(FormFeld{
        .beschriftung = beschriftung,
        .aktion = aktion,
        .name = name,
        .typ = typ,
        .rechteck = rechteck,
        .wert = wert,
        .ausgangswert = wert,
        .exportwert = exportwert,
        .optionen = optionen,
        .mehrzeilig = (flags & 4096) != 0,
        .pflicht = (flags & 2) != 0,
        .berechnung = berechnung,
        .nurLesen = (flags & 1) != 0 && typ != FeldTyp::barcode,
        .neuAngelegt = false,
        .schriftgroesse = schriftgroesse,
        .aussehen = aussehen,
        .maxLaenge = static_cast<int>(maxLaenge),
    });
}

BildDatenPtr _bildLesen(FPDF_ANNOTATION anmerkung, FPDF_DOCUMENT dokument, FPDF_PAGE seite) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    FPDF_PAGEOBJECT bild = nullptr;
    const int anzahl = pd.FPDFAnnot_GetObjectCount(anmerkung);
    for (int i = 0; i < anzahl && !bild; ++i) {
        FPDF_PAGEOBJECT objekt = pd.FPDFAnnot_GetObject(anmerkung, i);
        if (objekt && pd.FPDFPageObj_GetType(objekt) == FPDF_PAGEOBJ_IMAGE)
            bild = objekt;
    }
    if (!bild)
        return nullptr;
    EngineBitmap bitmap(pd.FPDFImageObj_GetBitmap(bild));
    if (!bitmap)
        return nullptr;
    const int breite = pd.FPDFBitmap_GetWidth(bitmap.get());
    const int hoehe = pd.FPDFBitmap_GetHeight(bitmap.get());
    const int zeilenBytes = pd.FPDFBitmap_GetStride(bitmap.get());
    const int format = pd.FPDFBitmap_GetFormat(bitmap.get());
    const auto* quelle = static_cast<const unsigned char*>(pd.FPDFBitmap_GetBuffer(bitmap.get()));
    const int tiefe = format == FPDFBitmap_Gray ? 1 : (format == FPDFBitmap_BGR ? 3 : 4);
    if (!quelle || breite <= 0 || hoehe <= 0 || zeilenBytes < breite * tiefe)
        return nullptr;

    QByteArray pixel(qsizetype(breite) * hoehe * 4, Qt::Uninitialized);
    auto* ziel = reinterpret_cast<unsigned char*>(pixel.data());
    for (int y = 0; y < hoehe; ++y) {
        const unsigned char* zeile = quelle + qsizetype(y) * zeilenBytes;
        for (int x = 0; x < breite; ++x, ziel += 4) {
            const unsigned char* p = zeile + qsizetype(x) * tiefe;
            if (tiefe == 1) {
                ziel[0] = ziel[1] = ziel[2] = p[0];
            } else {
                ziel[0] = p[2];
                ziel[1] = p[1];
                ziel[2] = p[0];
            }
            ziel[3] = format == FPDFBitmap_BGRA ? p[3] : 255;
        }
    }
    bitmap.schliessen();
    if (format != FPDFBitmap_BGRA)
        maskeEinsetzen(dokument, seite, bild, breite, hoehe, pixel);
    return BildDaten::neu(std::move(pixel), breite, hoehe, _jpegLesen(bild));
}

std::optional<QByteArray> _jpegLesen(FPDF_PAGEOBJECT bild) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    if (pd.FPDFImageObj_GetImageFilterCount(bild) != 1)
        return std::nullopt;
    char filter[16] = {};
    const unsigned long laenge = pd.FPDFImageObj_GetImageFilter(bild, 0, filter, sizeof filter);
    if (laenge != sizeof "DCTDecode" || std::strcmp(filter, "DCTDecode") != 0)
        return std::nullopt;
    const unsigned long n = pd.FPDFImageObj_GetImageDataRaw(bild, nullptr, 0);
    if (n == 0)
        return std::nullopt;
    QByteArray jpeg(qsizetype(n), '\0');
    if (pd.FPDFImageObj_GetImageDataRaw(bild, jpeg.data(), n) != n)
        return std::nullopt;
    return jpeg;
}

bool _leereDatei(FPDF_ATTACHMENT anhang) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    if (!pd.FPDFAttachment_HasKey(anhang, "CheckSum"))
        return false;
    QString summe = _breitLesen([&](void* puffer, unsigned long laenge) {
        return pd.FPDFAttachment_GetStringValue(anhang, "CheckSum", static_cast<FPDF_WCHAR*>(puffer), laenge);
    });
    summe.remove(u'<').remove(u'>');
    return summe.compare(QLatin1String("d41d8cd98f00b204e9800998ecf8427e"), Qt::CaseInsensitive) == 0;
}

std::optional<QByteArray> _anhangDateiLesen(FPDF_ANNOTATION anmerkung) {
    return _anhangDateiLesen(_pdfiumLaden().FPDFAnnot_GetFileAttachment(anmerkung));
}

std::optional<QByteArray> _anhangDateiLesen(FPDF_ATTACHMENT anhang) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    if (!anhang)
        return std::nullopt;
    unsigned long n = 0;
    if (!pd.FPDFAttachment_GetFile(anhang, nullptr, 0, &n))
        return std::nullopt;
    // The engine hands out the still compressed stream of an empty file
    // (decoding to nothing counts as failure there); the checksum stored
    // with the file tells it apart.
    if (n > 0 && _leereDatei(anhang))
        return QByteArray();
    // At least one byte, so that an empty file still has a buffer.
    QByteArray datei(qsizetype(std::max<unsigned long>(n, 1)), '\0');
    unsigned long gelesen = 0;
    if (!pd.FPDFAttachment_GetFile(anhang, datei.data(), static_cast<unsigned long>(datei.size()), &gelesen) ||
        gelesen != n)
        return std::nullopt;
    datei.truncate(qsizetype(n));
    return datei;
}

}  // namespace velmor::anmerkungen_schreiben
