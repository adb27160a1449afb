// Carrying changes to material the system does not own back into a
// document being saved: annotations of other programs (removed, text
// changed, replied to, review state changed) and the document's embedded
// files, which the newly assembled document does not have yet.

#include "data/engine/anmerkungen_schreiben.h"

#include "kern/fehler.h"
#include "plattform/engine_arbeiter.h"

#include <QFuture>
#include <algorithm>
#include <cmath>

namespace velmor::anmerkungen_schreiben {

namespace {

bool nahe(const PdfRechteck& a, const PdfRechteck& b) {
    return std::fabs(a.links - b.links) < 0.5 && std::fabs(a.unten - b.unten) < 0.5 &&
           std::fabs(a.rechts - b.rechts) < 0.5 && std::fabs(a.oben - b.oben) < 0.5;
}

// The page's annotation of a foreign model entry among the first `anzahl`
// annotations, passing over those already taken: same subtype, and the
// same /NM, or, without a name, the same rectangle within half a point.
std::optional<std::pair<int, EngineAnmerkung>> suchen(FPDF_PAGE seite, int anzahl, const FremdeAnmerkung& f,
                                                      const PdfPunkt& ursprung, const QSet<int>& genommen) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    for (int i = 0; i < std::min(anzahl, pd.FPDFPage_GetAnnotCount(seite)); ++i) {
        if (genommen.contains(i))
            continue;
        EngineAnmerkung kandidat(seite, i);
        if (!kandidat || pd.FPDFAnnot_GetSubtype(kandidat.get()) != f.typ)
            continue;
        const bool passt = f.name.isEmpty()
                               ? nahe(_rechteckLesen(kandidat.get(), ursprung), f.rechteck)
                               : _textLesen(kandidat.get(), "NM").value_or(QString()) == f.name;
        if (passt)
            return std::make_pair(i, std::move(kandidat));
    }
    return std::nullopt;
}

// The annotations that go with a removed comment: its pop-up, and its
// replies and status notes with their pop-ups. Left behind, they would come
// back as comments of their own at the next open.
QList<int> mitEntfernen(FPDF_PAGE seite, FPDF_ANNOTATION kommentar, int index) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    QList<int> indizes = _antwortenVon(seite, index);
    if (EngineAnmerkung popup(pd.FPDFAnnot_GetLinkedAnnot(kommentar, "Popup")); popup) {
        const int k = pd.FPDFPage_GetAnnotIndex(seite, popup.get());
        if (k >= 0)
            indizes << k;
    }
    return indizes;
}

void seiteSchreiben(FPDF_PAGE seite, int k, const QList<FremdeAnmerkungPtr>& liste, bool mitAntworten) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    const PdfPunkt ursprung = _seitenUrsprung(seite);
    // Only annotations the page had before: the reply notes this pass
    // appends are never mistaken for a comment.
    const int vorhanden = pd.FPDFPage_GetAnnotCount(seite);
    const auto faellig = [mitAntworten](const FremdeAnmerkung& f) {
        return mitAntworten && (!f.eigeneAntworten.isEmpty() || f.statusGeaendert || f.antwortenGeaendert);
    };
    // The reply notes an earlier save wrote, where the page still holds
    // them (an update of the file): they give way to the model's list, so
    // that no save writes a reply twice. They are no comment to be found.
    QHash<int, QList<int>> alteAntworten;
    QSet<int> genommen;
    if (std::any_of(liste.cbegin(), liste.cend(), [&](const FremdeAnmerkungPtr& f) { return f && faellig(*f); })) {
        alteAntworten = _eigeneAntwortenAuf(seite);
        for (const QList<int>& notizen : std::as_const(alteAntworten))
            for (const int i : notizen)
                genommen.insert(i);
    }
    QSet<int> entfernen;
    for (qsizetype j = 0; j < liste.size(); ++j) {
        if (!liste[j])
            continue;
        const FremdeAnmerkung& f = *liste[j];
        const bool antwortenFaellig = faellig(f);
        if (!f.entfernt && !f.textGeaendert && !antwortenFaellig)
            continue;
        auto treffer = suchen(seite, vorhanden, f, ursprung, genommen);
        if (!treffer)
            continue;
        auto& [index, pdf] = *treffer;
        genommen.insert(index);
        if (f.entfernt) {
            entfernen.insert(index);
            for (int mit : mitEntfernen(seite, pdf.get(), index)) {
                entfernen.insert(mit);
                genommen.insert(mit);
            }
            continue;
        }
        if (f.textGeaendert)
            _textSetzen(pdf.get(), "Contents", f.text);
        if (antwortenFaellig) {
            for (const int alt : alteAntworten.value(index))
                entfernen.insert(alt);
            if (f.eigeneAntworten.isEmpty() && !f.statusGeaendert)
                continue;
            // The mark by which the reply-link pass finds this annotation;
            // that pass takes it off again. It must differ from what the
            // annotation holds, or an update would not write the annotation
            // again and the pass would not see it.
            QString id = QStringLiteral("f%1x%2").arg(k).arg(j);
            if (_textLesen(pdf.get(), "VelmorID") == id)
                id += QLatin1Char('n');
            _textSetzen(pdf.get(), "VelmorID", id);
            const PdfRechteck r = f.rechteck;
            _antwortenSchreiben(seite, {r.links + ursprung.x, r.unten + ursprung.y, r.rechts + ursprung.x, r.oben + ursprung.y},
                                id, f.eigeneAntworten,
                                f.statusGeaendert ? std::optional<KommentarStatus>(f.status) : std::nullopt,
                                f.eigeneAntworten.isEmpty() ? QString() : f.eigeneAntworten.last().autor);
        }
    }
    // Highest index first, so that no removal shifts one still to come.
    QList<int> absteigend(entfernen.cbegin(), entfernen.cend());
    std::sort(absteigend.begin(), absteigend.end(), std::greater<>());
    for (int index : absteigend)
        pd.FPDFPage_RemoveAnnot(seite, index);
}

}  // namespace

// ---- User-interface side --------------------------------------------------------

QFuture<void> fremdeInDokument(qint64 handle, const QMap<int, QList<FremdeAnmerkungPtr>>& fremde,
                               bool mitAntworten) {
    return EngineArbeiter::instanz().mitDokument(
        handle, [fremde, mitAntworten](FPDF_DOCUMENT d) { _fremdeImHintergrund(d, fremde, mitAntworten); });
}

QFuture<void> anhaengeInDokument(qint64 handle, const QList<AnhangPtr>& anhaenge) {
    QList<AnhangPtr> eigene;
    for (const AnhangPtr& anhang : anhaenge)
        if (anhang && !anhang->seite)
            eigene << anhang;
    if (eigene.isEmpty())
        return QtFuture::makeReadyFuture();
    return EngineArbeiter::instanz().mitDokument(
        handle, [eigene](FPDF_DOCUMENT d) { _anhaengeSchreibenImHintergrund(d, eigene); });
}

// ---- Worker side ------------------------------------------------------------------

void _fremdeImHintergrund(FPDF_DOCUMENT dokument, const QMap<int, QList<FremdeAnmerkungPtr>>& fremde,
                          bool mitAntworten) {
    _pdfiumLaden();
    for (auto it = fremde.cbegin(); it != fremde.cend(); ++it) {
        EngineSeite seite(dokument, it.key());
        if (seite)
            seiteSchreiben(seite.get(), it.key(), it.value(), mitAntworten);
    }
}

QString _freierName(const QString& name, QSet<QString>& belegt) {
    QString kandidat = name;
    // The counter goes before the extension: a point after the first
    // character starts one.
    const qsizetype punkt = name.lastIndexOf(u'.');
    for (int n = 2; belegt.contains(kandidat.toLower()); ++n) {
        const QString zusatz = QStringLiteral(" (%1)").arg(n);
        kandidat = punkt > 0 ? name.left(punkt) + zusatz + name.mid(punkt) : name + zusatz;
    }
    belegt.insert(kandidat.toLower());
    return kandidat;
}

void _anhaengeSchreibenImHintergrund(FPDF_DOCUMENT dokument, const QList<AnhangPtr>& anhaenge) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    QSet<QString> belegt;
    for (const AnhangPtr& anhang : anhaenge) {
        if (!anhang || anhang->seite)
            continue;
        // A file too large to be read at open is read now; one that cannot
        // be had fails the pass rather than be written empty.
        const std::optional<QByteArray> inhalt = _anhangInhaltImHintergrund(*anhang);
        if (!inhalt)
            throw ZustandsFehler(QStringLiteral("Der Anhang {0} ließ sich nicht übernehmen"), {anhang->name});
        const QString name = _freierName(anhang->name, belegt);
        EngineArena arena;
        FPDF_ATTACHMENT datei = pd.FPDFDoc_AddAttachment(dokument, _breitText(name, arena));
        if (!datei)
            continue;
        // The engine keeps its own copy of the bytes.
        pd.FPDFAttachment_SetFile(datei, dokument, inhalt->constData(), static_cast<unsigned long>(inhalt->size()));
        if (!anhang->beschreibung.isEmpty())
            pd.FPDFAttachment_SetStringValue(datei, "Desc", _breitText(anhang->beschreibung, arena));
    }
}

}  // namespace velmor::anmerkungen_schreiben
