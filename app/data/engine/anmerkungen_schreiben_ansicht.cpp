// The view copy: a turned or thin-lined copy of the shown bytes for the
// editor's display only.
#include "data/engine/anmerkungen_schreiben.h"
#include "data/seitentext/text_schnitt.h"
#include "data/engine/text_schnitt_nachtrag.h"

#include "data/pdf/pdf_nachtrag.h"
#include "data/pdf/pdf_objekte.h"
#include "data/seitentext/gleichnamige_schriften.h"

#include "plattform/ansicht_dokument.h"
#include "plattform/ansicht_engine.h"
#include "plattform/pdfium_bindungen.h"

#include <QMap>
#include <QSet>
#include <atomic>

namespace velmor::anmerkungen_schreiben {

namespace {

constexpr int pfadTyp = 2;  // FPDF_PAGEOBJ_PATH
// Form objects a view copy thins at most, and the inflated size of one.
constexpr qsizetype maxFormen = 10'000;
constexpr qint64 maxFormBytes = 16'777'216;

bool leerzeichen(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }
bool trenner(char c) { return leerzeichen(c) || QByteArrayView("()<>[]{}/%").contains(c); }

// The content with the operand of every line-width operator set to 0, and
// a width of 0 set first for paths that take the width they inherit.
// Strings, comments and inline image data are passed over as they stand.
QByteArray breitenNull(const QByteArray& inhalt) {
    QByteArray aus = "0 w\n";
    aus.reserve(inhalt.size() + 16);
    const qsizetype n = inhalt.size();
    qsizetype i = 0;
    // Where the last number token starts in `aus`, while it is the last token.
    qsizetype zahlAb = -1;
    while (i < n) {
        const char c = inhalt[i];
        if (leerzeichen(c)) {
            aus += c;
            ++i;
            continue;
        }
        qsizetype ende = i + 1;
        if (c == '%') {
            while (ende < n && inhalt[ende] != '\n' && inhalt[ende] != '\r')
                ++ende;
        } else if (c == '(') {
            int tiefe = 1;
            while (ende < n && tiefe > 0) {
                if (inhalt[ende] == '\\')
                    ++ende;
                else if (inhalt[ende] == '(')
                    ++tiefe;
                else if (inhalt[ende] == ')')
                    --tiefe;
                ++ende;
            }
        } else if (c == '<' && i + 1 < n && inhalt[i + 1] != '<') {
            while (ende < n && inhalt[ende] != '>')
                ++ende;
            ende = std::min(n, ende + 1);
        } else if (!trenner(c) || c == '/') {
            while (ende < n && !trenner(inhalt[ende]))
                ++ende;
        } else if ((c == '<' || c == '>') && i + 1 < n && inhalt[i + 1] == c) {
            ende = i + 2;
        }
        const QByteArrayView wort = QByteArrayView(inhalt).sliced(i, std::min(ende, n) - i);
        if (wort == "w" && zahlAb >= 0) {
            aus.truncate(zahlAb);
            aus += "0 w";
            zahlAb = -1;
        } else if (wort == "ID") {
            // Inline image data up to the "EI" that stands alone.
            qsizetype ei = ende;
            while (ei + 1 < n && !(inhalt[ei] == 'E' && inhalt[ei + 1] == 'I' && leerzeichen(inhalt[ei - 1]) &&
                                   (ei + 2 >= n || trenner(inhalt[ei + 2]))))
                ++ei;
            ende = std::min(n, ei + 2);
            aus += QByteArrayView(inhalt).sliced(i, ende - i);
            zahlAb = -1;
        } else {
            bool zahl = !wort.isEmpty();
            for (char z : wort)
                zahl = zahl && ((z >= '0' && z <= '9') || z == '.' || z == '-' || z == '+');
            zahlAb = zahl ? aus.size() : -1;
            aus += wort;
        }
        i = std::min(ende, n);
    }
    return aus;
}

// The form objects the pages draw, at any depth, each once: their streams
// written anew with thin lines, as one update of the file. The engine
// keeps a form's own content as it was read, whatever is changed in its
// objects, so it cannot do this itself.
QByteArray formenDuennSchreiben(const QByteArray& pdf) {
    const PdfObjekte objekte = PdfObjekte::text(pdf);
    QList<qint64> offen;
    QSet<qint64> gesehen;
    const auto formenVon = [&](const PdfDict& d) {
        const PdfWert* mittel = d.wert("/Resources");
        const std::shared_ptr<const PdfDict> r = mittel ? objekte.dict(*mittel) : nullptr;
        const PdfWert* x = r ? r->wert("/XObject") : nullptr;
        const std::shared_ptr<const PdfDict> liste = x ? objekte.dict(*x) : nullptr;
        if (!liste)
            return;
        for (const PdfDict::Eintrag& eintrag : *liste)
            if (const std::optional<PdfVerweis> v = eintrag.second.verweis();
                v && !gesehen.contains(v->nummer) && gesehen.size() < maxFormen) {
                gesehen.insert(v->nummer);
                offen.append(v->nummer);
            }
    };
    for (const qint64 seite : objekte.seitenNummern())
        if (const std::optional<PdfWert> w = objekte.objekt(seite); w && w->dict())
            formenVon(*w->dict());
    const PdfRoh roh(pdf);
    QMap<qint64, QByteArray> neu;
    for (qsizetype k = 0; k < offen.size(); ++k) {
        const qint64 nummer = offen[k];
        const std::optional<PdfWert> w = objekte.istStrom(nummer) ? objekte.objekt(nummer) : std::nullopt;
        const std::shared_ptr<const PdfDict> d = w ? w->dict() : nullptr;
        const PdfWert* art = d ? d->wert("/Subtype") : nullptr;
        if (!art || !art->istName("/Form"))
            continue;
        formenVon(*d);
        const std::optional<QByteArray> daten = objekte.stromDaten(nummer, maxFormBytes);
        const std::optional<QByteArray> text = roh.objekt(nummer);
        if (!daten || !text || !text->startsWith("<<"))
            continue;
        std::optional<QByteArray> dict = pdf_nachtrag::ohneSchluessel(*text, "/Length");
        for (const char* schluessel : {"/Filter", "/DecodeParms"})
            if (dict)
                dict = pdf_nachtrag::ohneSchluessel(*dict, schluessel);
        if (!dict)
            continue;
        const QByteArray inhalt = breitenNull(*daten);
        neu.insert(nummer, dict->chopped(2) + " /Length " + QByteArray::number(inhalt.size()) + " >>\nstream\n" +
                               inhalt + "\nendstream");
    }
    return neu.isEmpty() ? pdf : roh.nachtragen(neu);
}

// The copy only serves the display: a file whose forms cannot be written
// anew is shown with their lines as they are.
QByteArray formenDuenn(const QByteArray& pdf) {
    try {
        return formenDuennSchreiben(pdf);
    } catch (const std::exception&) {
        return pdf;
    }
}

}  // namespace

bool _linienDuenn(FPDF_PAGEOBJECT objekt) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    return objekt && pd.FPDFPageObj_GetType(objekt) == pfadTyp && pd.FPDFPageObj_SetStrokeWidth(objekt, 0.0f) != 0;
}

void _ansichtImHintergrund(FPDF_DOCUMENT dokument, int drehung, bool duenn) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    const int seiten = pd.FPDF_GetPageCount(dokument);
    for (int i = 0; i < seiten; ++i) {
        EngineSeite seite(dokument, i);
        if (!seite)
            continue;
        if (drehung != 0)
            pd.FPDFPage_SetRotation(seite.get(), (pd.FPDFPage_GetRotation(seite.get()) + drehung) % 4);
        // The engine writes a page's content naming each font by its base
        // name: on a page with two fonts of one name, text in the second
        // would be shown in the first's glyphs. Such a page keeps its lines.
        if (!duenn || _schriftNamenDoppelt(seite.get()))
            continue;
        bool geaendert = false;
        const int anzahl = pd.FPDFPage_CountObjects(seite.get());
        for (int k = 0; k < anzahl; ++k)
            geaendert = _linienDuenn(pd.FPDFPage_GetObject(seite.get(), k)) || geaendert;
        if (geaendert) {
            _textSchnittVormerken(dokument, seite.get(), i);
            pd.FPDFPage_GenerateContent(seite.get());
        }
    }
}

QFuture<QByteArray> ansichtUmformen(const QByteArray& daten, int drehung, bool duenn,
                                    std::function<std::optional<QString>()> kennwoerter) {
    const int viertel = ((drehung % 4) + 4) % 4;
    if (viertel == 0 && !duenn)
        return QtFuture::makeReadyFuture(daten);
    static std::atomic<qint64> zaehler{0};
    const QString name = QStringLiteral("ansicht:") + QString::number(++zaehler);
    return AnsichtDokument::mitTemporaerem(
        daten, name,
        [viertel, duenn](FPDF_DOCUMENT dokument) {
            _ansichtImHintergrund(dokument, viertel, duenn);
            const QByteArray kopie = text_schnitt::schnitteGesetzt(ansicht_engine::ohneSchutzSpeichern(dokument),
                                                                   _textSchnittSeiten(dokument));
            return duenn ? formenDuenn(kopie) : kopie;
        },
        std::move(kennwoerter));
}

}  // namespace velmor::anmerkungen_schreiben
